#include "commands/crash_command.h"

#include <cstdio>
#include <filesystem>

#include "base/report_file_names.h"
#include "commands/open_report.h"
#include "crash/crash_report.h"
#include "report_scan.h"

namespace fs = std::filesystem;

namespace kovra {

namespace {

// A bug report file holds at most 100000 bytes; a larger one (an older writer's, or a file
// that only looks like one) is still read up to this.
constexpr uint64_t kMaxBugReportFile = 64u << 20;

// The whole file; false with a reason.
bool ReadWhole(const std::string& path, std::string& bytes, std::string& error) {
  FileInput input;
  if (!input.Open(path, error))
    return false;
  if (input.Size() > kMaxBugReportFile) {
    error = path + " is larger than a bug report can be";
    return false;
  }
  bytes.resize(static_cast<size_t>(input.Size()));
  if (!bytes.empty() && !input.ReadAt(0, bytes.data(), bytes.size())) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// The bug report text a report carries; false with a reason when it is not a report or holds
// none.
bool CarriedBugReport(const std::string& path, std::string& text, std::string& error) {
  OpenReport report;
  if (!report.Open(path, error))
    return false;
  const ZipEntry* entry = report.Find(report_files::kBugReport, error);
  if (entry == nullptr) {
    error = path + " is a report without " + report_files::kBugReport;
    return false;
  }
  std::vector<std::string> lines;
  if (!ReadEntryLines(report.zip, *entry, 65001, lines, error))
    return false;
  for (const std::string& line : lines)
    text += line + "\n";
  return true;
}

// Where the debug file is looked for: DIR, else beside FILE and then the current folder.
std::vector<std::string> SymbolFolders(const Invocation& in) {
  if (const std::optional<std::string> dir = in.Value("--symbols"))
    return {*dir};
  const std::u8string parent = fs::u8path(in.arguments[0]).parent_path().u8string();
  const std::string beside(parent.begin(), parent.end());
  std::error_code ec;
  if (beside.empty() || fs::equivalent(fs::u8path(beside), fs::current_path(), ec))
    return {"."};
  return {beside, "."};
}

}  // namespace

Exit Crash(const Invocation& in) {
  const std::string& path = in.arguments[0];
  std::string bytes, error;
  if (!ReadWhole(path, bytes, error))
    return Fail(error);
  // A bug report file starts with a report's first line; anything else is opened as a report
  // (container or archive), and what is neither is searched for reports as text.
  std::string text;
  std::string report_error;
  if (LooksLikeBugReport(bytes) || !CarriedBugReport(path, text, report_error))
    text = std::move(bytes);
  const BugReportText reports = ParseBugReport(text);
  if (reports.reports.empty())
    return Fail("no bug report in " + path +
                (report_error.empty() ? std::string() : " (" + report_error + ")"));
  const std::string out = TerminalSafe(CrashText(reports, SymbolFolders(in)), true);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
    return Fail("cannot write the output");
  return Exit::kDone;
}

}  // namespace kovra
