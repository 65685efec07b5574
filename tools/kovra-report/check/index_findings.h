// The triage rules across an index of many reports: run on each report as `index` adds it,
// their findings kept in the index's "findings" table, counted per rule, and run again on the
// stored reports when the rules change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "check/findings.h"
#include "check/rule_file.h"
#include "index/report_decoder.h"

namespace kovra {

// The findings of one report as the index keeps them (evidence as "FILE:LINE: col=value" lines).
[[nodiscard]] std::vector<StoredFinding> StoredFindings(const CheckResult& result);

// A check per report over `rules`, fed the records as the index's decoder reads them.
[[nodiscard]] ReportCheckFactory RulesCheck(std::shared_ptr<const std::vector<Rule>> rules);

// Per rule (most severe first, then most reports): how many reports hit it and which
// machines, the machine of the newest report first.
[[nodiscard]] bool IndexFindingsText(const std::string& db_path, std::string& out,
                                     std::string& error);

// What running the rules again on an index's reports did.
struct RerunResult {
  size_t refreshed = 0;              // reports whose findings were replaced
  std::vector<std::string> skipped;  // "report N (PATH): why" for those kept as they were
};

// Runs `rules` again on every report of the index from the path it was added from (the same
// file by MD5) and replaces its stored findings; a report whose file is gone or changed keeps
// its findings and is named.
[[nodiscard]] bool RerunIndexFindings(const std::string& db_path, const std::vector<Rule>& rules,
                                      RerunResult& result, std::string& error);

}  // namespace kovra
