#include "app/crash_sections_win.h"

#include <atomic>

#include "base/text.h"
#include "collectors/product/product_files_win.h"
#include "collectors/system/process_table_win.h"
#include "platform/bug_report_text.h"
#include "platform/crash_reporter_win.h"
#include "platform/elapsed_clock_win.h"
#include "platform/files_win.h"
#include "platform/path_frame_win.h"

namespace kovra::win {
namespace {

// The worker's run log while the worker runs. The sections are written while every other
// thread is suspended, so the log does not change under the reader; a log caught in the middle
// of a change can make the reading fault, which ends the report after its earlier sections.
std::atomic<const RunLog*> g_run_log{nullptr};

void WriteProcesses(void*, std::string& out) {
  TickRunClock clock;
  RunLog log(clock);
  out = CollectProcessTable(log, AtomCount::kLeftOut);
}

void WriteRunLog(void*, std::string& out) {
  const RunLog* log = g_run_log.load();
  if (log == nullptr) {
    out = "(no run so far)";
    return;
  }
  for (const std::string& line : RunLogLines(log->Entries()))
    out.append(line).append(kLineEnd);
}

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
    folder += '\\';
  return folder;
}

}  // namespace

void RegisterCrashSections() {
  RegisterBugReportSection(kProcessesSection.data(), &WriteProcesses, nullptr);
  RegisterBugReportSection(kRunLogSection.data(), &WriteRunLog, nullptr);
}

bool IsProductInstallFolder(const std::string& folder) {
  const TAppFrame frame;
  const DiscoveredProduct product = DiscoverProductFolder(frame);
  return !product.folder.empty() &&
         SameTextAscii(WithBackslash(FullPathName(product.folder)), WithBackslash(folder));
}

CrashRunLogScope::CrashRunLogScope(const RunLog& log) {
  g_run_log.store(&log);
}

CrashRunLogScope::~CrashRunLogScope() {
  g_run_log.store(nullptr);
}

}  // namespace kovra::win
