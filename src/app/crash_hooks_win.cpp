#include "app/crash_hooks_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "base/report_file_names.h"
#include "base/text.h"
#include "platform/crash_reporter_win.h"
#include "platform/errors_win.h"
#include "platform/files_win.h"
#include "platform/handles_win.h"
#include "platform/planted_names_win.h"
#include "platform/win_text_win.h"
#include "ui/crash_dialog_win.h"

namespace kovra::win {

// The crash reporter shows the error dialog after it wrote a bug report (platform cannot see ui).
void RegisterCrashDialog() {
  SetCrashDialog(&ShowCrashDialog);
}

std::optional<std::wstring> CurrentBugReportPath() {
  return BugReportPath();
}

void CopyBugReportInto(const std::string& staging_folder, RunLog& log) {
  const std::optional<std::wstring> source = CurrentBugReportPath();
  if (!source)
    return;
  // The reporter may be appending to it from another thread: every sharing is allowed, and the
  // size read first is what is copied.
  const UniqueHandle file = OpenPlainFileForReading(
      *source, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file) {
    const DWORD error = ::GetLastError();
    if (IsAbsentCode(error))
      return;  // removed since it was named: there is none
    ThrowSystemError(error, "cannot open the bug report", Narrow(*source));
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size))
    ThrowLastError("cannot read the bug report's size", Narrow(*source));
  const uint64_t total = static_cast<uint64_t>(size.QuadPart);
  const uint64_t kept = std::min<uint64_t>(total, kCarriedBugReportBytes);
  std::string bytes(static_cast<size_t>(kept), '\0');
  if (kept > 0 && !ReadFileAt(file.get(), total - kept, bytes.data(), bytes.size()))
    throw std::runtime_error(Narrow(*source) + ": cannot be read");
  if (kept < total) {
    log.LimitReached(Narrow(*source), StrPrintf("%lu bytes", static_cast<unsigned long>(kept)),
                     "the newest part");
  }
  WriteFileBytes(staging_folder + report_files::kBugReport, bytes);
}

}  // namespace kovra::win
