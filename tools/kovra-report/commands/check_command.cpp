// The command that runs the triage rules on one report (native reader only: the rules run on
// SQLite, which the Windows reader is built without).
#include <cstdio>

#include "commands/check_command.h"

#include "archive/zip_reader.h"
#include "commands/command_table.h"
#include "report_file.h"

#ifdef KOVRA_REPORT_INDEX
#include "check/findings_text.h"
#include "check/index_findings.h"
#include "check/report_check.h"
#endif

namespace kovra {

namespace {

#ifdef KOVRA_REPORT_INDEX
Exit WriteOut(const std::string& out) {
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return Fail("cannot write the findings");
  return Exit::kDone;
}

// check --index DB [--rerun [--rules DIR]]: the findings across the index, per rule.
Exit CheckIndex(const Invocation& in, const std::string& db) {
  std::string error;
  if (in.Has("--rerun")) {
    std::vector<std::string> folders, problems;
    if (const std::optional<std::string> folder = in.Value("--rules"))
      folders.push_back(*folder);
    const std::vector<Rule> rules = LoadRules(folders, problems);
    for (const std::string& p : problems)
      Fail(p + " (the other rules run)");
    RerunResult rerun;
    if (!RerunIndexFindings(db, rules, rerun, error))
      return Fail(error);
    for (const std::string& s : rerun.skipped)
      Fail(s);
    std::printf("findings refreshed for %zu report(s), %zu kept as they were\n", rerun.refreshed,
                rerun.skipped.size());
  } else if (in.Has("--rules")) {
    return Fail("check --index takes --rules DIR only with --rerun");
  }
  std::string out;
  if (!IndexFindingsText(db, out, error))
    return Fail(error);
  return WriteOut(TerminalSafe(out, true));
}

Exit Check(const Invocation& in) {
  const std::optional<std::string> index = in.Value("--index");
  if (index.has_value() != in.arguments.empty())
    return Fail("check takes one REPORT, or --index DB");
  if (index) {
    for (const char* option : {"--json", "--min-severity", "--fail-on"}) {
      if (in.Has(option))
        return Fail(std::string(option) + " goes with REPORT, not with --index");
    }
    return CheckIndex(in, *index);
  }
  if (in.Has("--rerun"))
    return Fail("--rerun goes with --index DB");
  Severity min = Severity::kInfo, fail_on = Severity::kWarning;
  for (const auto& [option, level] : {std::pair{"--min-severity", &min}, {"--fail-on", &fail_on}}) {
    if (const std::optional<std::string> value = in.Value(option)) {
      const std::optional<Severity> parsed = ParseSeverity(*value);
      if (!parsed)
        return Fail(std::string(option) + " takes critical, warning or info, not " + *value);
      *level = *parsed;
    }
  }
  std::vector<std::string> folders;
  if (const std::optional<std::string> folder = in.Value("--rules"))
    folders.push_back(*folder);
  CheckResult result;
  std::string error;
  if (!CheckReportFile(in.arguments[0], folders, result, error))
    return Fail(error);
  const std::string out =
      in.Has("--json") ? FindingsJson(result, min) : TerminalSafe(FindingsText(result, min), true);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return Fail("cannot write the findings");
  if (!result.problems.empty())
    return Fail(std::to_string(result.problems.size()) +
                " rule(s) could not run; the findings above are of the others");
  return CountAtLeast(result, fail_on) > 0 ? Exit::kFound : Exit::kDone;
}
#else
Exit Check(const Invocation&) {
  return Fail("check is not in this build (no SQLite); use the Linux build of kovra-report");
}
#endif

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"check",
       "REPORT [--json] [--rules DIR] [--min-severity LEVEL] [--fail-on LEVEL] | --index DB "
       "[--rerun [--rules DIR]]",
       "the known problems of one report, most severe first, with their evidence and advice "
       "(built-in rules and those of DIR); exit 1 when one at or above --fail-on (default "
       "warning) is found. With --index: per rule, the reports of the index that hit it and "
       "their machines, newest first; --rerun first runs the current rules again on them",
       0,
       1,
       {{"--json", nullptr},
        {"--index", "DB"},
        {"--rerun", nullptr},
        {"--rules", "DIR"},
        {"--min-severity", "LEVEL"},
        {"--fail-on", "LEVEL"}},
       Check},
  };
  return commands;
}

}  // namespace

std::span<const Command> CheckCommands() {
  return Commands();
}

std::optional<CheckResult> BuiltInFindings(const std::string& path, std::string& error) {
#ifdef KOVRA_REPORT_INDEX
  CheckResult result;
  if (!CheckReportFile(path, {}, result, error))
    return std::nullopt;
  return result;
#else
  (void)path;
  error = "check is not in this build";
  return std::nullopt;
#endif
}

#ifdef KOVRA_REPORT_INDEX
struct FindingsPass::Impl {
  CheckDatabase db;
  bool opened = false;
  std::string error;
};

FindingsPass::FindingsPass() : impl_(std::make_unique<Impl>()) {
  impl_->opened = impl_->db.Open(impl_->error);
}

void FindingsPass::Add(const Record& record) {
  if (impl_->opened)
    impl_->db.AddRecord(record);
}

std::optional<CheckResult> FindingsPass::Finish(const ZipReader& zip, std::string& error) {
  if (!impl_->opened) {
    error = impl_->error;
    return std::nullopt;
  }
  LoadFilesAndLogs(zip, impl_->db);
  if (!impl_->db.Finish(error))
    return std::nullopt;
  std::vector<std::string> problems;
  const std::vector<Rule> rules = LoadRules({}, problems);
  CheckResult result = impl_->db.Run(rules);
  result.problems.insert(result.problems.begin(), problems.begin(), problems.end());
  return result;
}
#else
struct FindingsPass::Impl {};
FindingsPass::FindingsPass() : impl_(std::make_unique<Impl>()) {}
void FindingsPass::Add(const Record&) {}
std::optional<CheckResult> FindingsPass::Finish(const ZipReader&, std::string& error) {
  error = "check is not in this build";
  return std::nullopt;
}
#endif
FindingsPass::~FindingsPass() = default;

std::string SummaryFindings(const std::optional<CheckResult>& result, bool json) {
#ifdef KOVRA_REPORT_INDEX
  if (!result)
    return std::string();
  return json ? FindingsSummaryJson(*result) : FindingsSummaryText(*result);
#else
  (void)result, (void)json;
  return std::string();
#endif
}

std::string SummaryFindings(const std::string& path, bool json) {
  std::string error;
  return SummaryFindings(BuiltInFindings(path, error), json);
}

}  // namespace kovra
