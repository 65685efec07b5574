#include "platform/mail_link.h"

#include <vector>

namespace kovra {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The encoded text of `line`, cut to at most `room` characters without splitting an escape or
// a UTF-8 sequence.
std::string EncodedWithin(std::string_view line, size_t room) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    // One whole UTF-8 sequence: its lead byte and the continuation bytes after it.
    size_t end = i + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
      ++end;
    const std::string piece = PercentEncoded(line.substr(i, end - i));
    if (out.size() + piece.size() > room)
      break;
    out += piece;
    i = end;
  }
  return out;
}

}  // namespace

std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string MailtoLink(std::string_view subject, std::string_view report, size_t max_length) {
  std::string link = "mailto:?subject=" + PercentEncoded(subject) + "&body=";
  const std::string kLineBreak = PercentEncoded("\r\n");
  const std::string kCut = PercentEncoded("...");
  std::vector<std::string_view> lines;
  while (lines.size() < kMailtoBodyLines && !report.empty()) {
    const size_t lf = report.find('\n');
    std::string_view line = report.substr(0, lf);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    report = lf == std::string_view::npos ? std::string_view() : report.substr(lf + 1);
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string separator = n == 0 ? "" : kLineBreak;
    const std::string whole = PercentEncoded(lines[n]);
    if (link.size() + separator.size() + whole.size() <= max_length) {
      link += separator + whole;
      continue;
    }
    // The rest does not fit: as much of this line as leaves room for the cut mark.
    if (link.size() + separator.size() + kCut.size() <= max_length) {
      link += separator;
      link += EncodedWithin(lines[n], max_length - link.size() - kCut.size());
      link += kCut;
    }
    return link;
  }
  return link;
}

}  // namespace kovra
