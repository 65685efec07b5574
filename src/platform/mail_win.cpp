#include "platform/mail_win.h"

#include <mapi.h>

#include <string_view>
#include <vector>

#include "platform/files_win.h"
#include "platform/mail_link.h"
#include "platform/optional_function_win.h"
#include "platform/planted_names_win.h"
#include "platform/structured_fault_win.h"
#include "platform/user_shell_win.h"
#include "platform/win_text_win.h"

namespace kovra::win {

namespace {

// The report's first bytes that the mailto: body can hold at most.
constexpr size_t kBodySourceBytes = 8192;

// `path` in the ANSI code page Simple MAPI takes; its short form when the long one has
// characters that page lacks; empty when neither can be given.
std::string AnsiPath(const std::wstring& path) {
  const auto convert = [](const std::wstring& wide) -> std::string {
    BOOL lossy = FALSE;
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                        nullptr, &lossy);
    if (n <= 0 || lossy)
      return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, out.data(), n, nullptr,
                          nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
  };
  if (std::string ansi = convert(path); !ansi.empty())
    return ansi;
  wchar_t short_path[MAX_PATH + 1] = {};
  const DWORD n = ::GetShortPathNameW(path.c_str(), short_path, MAX_PATH);
  if (n == 0 || n > MAX_PATH)
    return {};
  return convert(short_path);
}

std::string AnsiText(const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// The message through the system's Simple MAPI; false when no client takes it.
bool SendThroughMapi(HWND owner, const std::wstring& file, const std::string& subject) {
  const auto send = SystemFunction<LPMAPISENDMAIL>(L"mapi32.dll", "MAPISendMail");
  if (send == nullptr)
    return false;
  std::string path = AnsiPath(file);
  if (path.empty())
    return false;
  std::wstring name_wide = file.substr(file.find_last_of(L"\\/") + 1);
  std::string name = AnsiPath(name_wide);
  std::string subject_ansi = AnsiText(subject);
  MapiFileDesc attachment{};
  attachment.nPosition = static_cast<ULONG>(-1);
  attachment.lpszPathName = path.data();
  attachment.lpszFileName = name.empty() ? nullptr : name.data();
  MapiMessage message{};
  message.lpszSubject = subject_ansi.data();
  message.nFileCount = 1;
  message.lpFiles = &attachment;
  // The client's DLL runs in this process: a fault inside it counts as no client.
  ULONG result = MAPI_E_FAILURE;
  try {
    result = CallForeign("sending mail through Simple MAPI", [&] {
      return send(0, reinterpret_cast<ULONG_PTR>(owner), &message, MAPI_DIALOG | MAPI_LOGON_UI, 0);
    });
  } catch (const StructuredFault&) {
    return false;
  }
  // A user who closed the client's dialog has seen it: that is no reason for a second way.
  return result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT;
}

// The file's first bytes, for the mailto: body; empty when it cannot be read.
std::string FirstBytes(const std::wstring& file) {
  const UniqueHandle handle = OpenPlainFileForReading(
      file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!handle)
    return {};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.get(), &size))
    return {};
  std::string bytes(static_cast<size_t>(std::min<LONGLONG>(size.QuadPart, kBodySourceBytes)), '\0');
  if (!ReadFileAt(handle.get(), 0, bytes.data(), bytes.size()))
    return {};
  return bytes;
}

}  // namespace

MailHandOver MailFile(HWND owner, const std::wstring& file, const std::string& subject) {
  if (SendThroughMapi(owner, file, subject))
    return MailHandOver::kAttached;
  std::string first;
  try {
    first = FirstBytes(file);
  } catch (const std::exception&) {
    // A file that is a link is not read; the link goes without its lines.
  }
  const std::string link = MailtoLink(subject, first);
  return OpenAddress(link) == UserShellOpen::kFailed ? MailHandOver::kFailed
                                                     : MailHandOver::kMailtoLink;
}

}  // namespace kovra::win
