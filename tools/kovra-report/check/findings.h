// What `check` finds in one report, as every output shows it (the text, JSON, the summary and
// the page's findings panel): portable types, no SQLite behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra {

// In order of weight: a finding at or above a level counts for that level.
enum class Severity { kInfo = 0, kWarning = 1, kCritical = 2 };

[[nodiscard]] inline const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kCritical:
      return "critical";
    case Severity::kWarning:
      return "warning";
    case Severity::kInfo:
      break;
  }
  return "info";
}

// "critical", "warning" or "info"; nullopt for anything else.
[[nodiscard]] inline std::optional<Severity> ParseSeverity(std::string_view text) {
  for (const Severity s : {Severity::kInfo, Severity::kWarning, Severity::kCritical}) {
    if (text == SeverityName(s))
      return s;
  }
  return std::nullopt;
}

// One row that made a rule fire: where it is in the report and what the rule selected.
struct Evidence {
  std::string file;  // the report file ("Kovra_Debug_Info.txt"); empty when not one file
  int64_t line = 0;  // its line in that file (1-based); 0 when the row has no line
  std::vector<std::pair<std::string, std::string>> columns;  // the other columns, in order
};

struct Finding {
  std::string rule_id;
  Severity severity = Severity::kInfo;
  std::string title;
  std::string advice;
  std::vector<Evidence> evidence;  // the first kMaxEvidence rows
  size_t evidence_rows = 0;        // all rows the rule gave
};

// A rule that could not be judged on this report, and why (a file absent, a stage failed).
struct NotChecked {
  std::string rule_id;
  Severity severity = Severity::kInfo;
  std::string title;
  std::string reason;
};

struct CheckResult {
  std::vector<Finding> findings;         // most severe first, then by rule id
  std::vector<NotChecked> not_checked;   // by rule id
  std::vector<std::string> problems;     // "FILE:LINE: reason" of rules that did not parse or run
  std::vector<std::string> not_applied;  // ids of rules for other products or versions
  size_t rules = 0;                      // rules considered
  size_t clear = 0;                      // rules that ran and found nothing
};

// Evidence rows kept per finding; the count says how many there were.
inline constexpr size_t kMaxEvidence = 50;

// Findings at or above `level`.
[[nodiscard]] inline size_t CountAtLeast(const CheckResult& result, Severity level) {
  size_t n = 0;
  for (const Finding& f : result.findings)
    n += f.severity >= level;
  return n;
}

}  // namespace kovra
