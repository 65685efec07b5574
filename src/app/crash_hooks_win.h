// The application's ties to the crash reporter of the platform layer: the error dialog it shows
// after an unhandled exception, and the bug report file the run carries in its report.
#pragma once

#include <optional>
#include <string>

#include "base/run_log.h"

namespace kovra::win {

// Gives the crash reporter the error dialog (ShowCrashDialog) to show after it wrote a report.
void RegisterCrashDialog();

// The tool's own bug report file when one exists now.
std::optional<std::wstring> CurrentBugReportPath();

// The most of a bug report that a report carries; the reporter keeps its file below it, so only
// a file that grew by other means is cut (its newest part kept).
inline constexpr size_t kCarriedBugReportBytes = 100000;

// Copies the tool's own bug report, when there is one, into the staging folder as
// GetInfoBugReport.txt; nothing when there is none. Throws with the reason when the copy fails.
// A file larger than kCarriedBugReportBytes is cut to its newest part, noted in `log`.
void CopyBugReportInto(const std::string& staging_folder, RunLog& log);

}  // namespace kovra::win
