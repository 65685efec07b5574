// Hands a file to the user's mail program: through Simple MAPI with the file attached and the
// program's own dialog, where the user picks the recipient; where no MAPI client answers,
// through a mailto: link with the subject and the file's first lines.
#pragma once

#include <windows.h>

#include <string>

namespace kovra::win {

// How the mail went to the user's mail program.
enum class MailHandOver {
  kAttached,    // a MAPI client took the message with the file attached (or the user cancelled it)
  kMailtoLink,  // no MAPI client: a mailto: link was opened; the file is to be attached by hand
  kFailed,      // neither: nothing was opened
};

// `subject` and `file` as the message carries them; `owner` is the window the mail program's
// dialog belongs to. Waits while the MAPI client's dialog is open.
[[nodiscard]] MailHandOver MailFile(HWND owner, const std::wstring& file,
                                    const std::string& subject);

}  // namespace kovra::win
