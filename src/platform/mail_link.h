// The mailto: link that hands a bug report to the user's mail program when no Simple MAPI client
// takes it: the subject and the report's first lines, percent-encoded, within a length that
// mail programs and the shell pass on whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kovra {

// Longest link made: shells and mail programs cut longer command lines and addresses.
inline constexpr size_t kMaxMailtoLength = 2000;
// Lines of the report the body takes at most.
inline constexpr size_t kMailtoBodyLines = 20;

// UTF-8 text percent-encoded for a URI's query: every byte but letters, digits and "-._~".
std::string PercentEncoded(std::string_view text);

// "mailto:?subject=<subject>&body=<lines>": the first kMailtoBodyLines lines of `report` (CR LF
// between them), ended early so that the link stays within `max_length`; a line that does not
// fit whole is cut at a character boundary, and "..." added where the body was cut.
std::string MailtoLink(std::string_view subject, std::string_view report,
                       size_t max_length = kMaxMailtoLength);

}  // namespace kovra
