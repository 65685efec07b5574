// The built-in triage rules on one report, for the commands that show findings beside other
// things (summary, view).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "check/findings.h"
#include "report_records.h"

namespace kovra {

class ZipReader;

// The findings of the built-in rules on the report at `path`; nullopt with the reason when
// they cannot be had (the report cannot be read, or this build has no SQLite).
[[nodiscard]] std::optional<CheckResult> BuiltInFindings(const std::string& path,
                                                         std::string& error);

// The built-in rules fed the records of a pass a command makes over the whole report anyway
// (view), so that the report is not read a second time for them; in a build without SQLite
// it holds nothing and finds nothing.
class FindingsPass {
 public:
  FindingsPass();
  ~FindingsPass();
  FindingsPass(const FindingsPass&) = delete;
  FindingsPass& operator=(const FindingsPass&) = delete;
  void Add(const Record& record);
  // After every record of the report at `path` was added: the findings, with the archive's
  // entry list and logs; nullopt with the reason.
  [[nodiscard]] std::optional<CheckResult> Finish(const ZipReader& zip, std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The findings for `summary`: its lines of text, or its "findings" member for --json (counts
// by severity, the critical titles); empty where the findings cannot be had.
[[nodiscard]] std::string SummaryFindings(const std::string& path, bool json);
// The same of findings already had (nullopt: empty).
[[nodiscard]] std::string SummaryFindings(const std::optional<CheckResult>& result, bool json);

}  // namespace kovra
