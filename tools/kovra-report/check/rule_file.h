// A triage rule as a file: header lines, then one SELECT over the report's tables.
//
//   -- id: firewall-off
//   -- severity: critical | warning | info
//   -- title: The firewall is off for the current profile
//   -- advice: What it means and what to do; lines indented by two or more blanks after
//   --   the dashes continue it (title too).
//   -- needs: firewall                 tables and files (GetInfoRun.txt), or "nothing"
//   -- applies: any                    or "product ZTN", "tool >= 1.2", comma-separated
//   -- threshold: min_free_mb = 1024   each one bound to the statement as :min_free_mb
//   SELECT at_file AS file, at_line AS line, ... FROM firewall WHERE ...
//
// The statement's rows are the evidence; its columns "file" and "line" say where each row is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/findings.h"

namespace kovra {

// What a rule applies to: a product of the report, or the version of the tool that wrote it.
struct RuleScope {
  enum class Kind { kProduct, kToolAtLeast };
  Kind kind;
  std::string value;  // the product's name, or the lowest tool version ("1.2")
};

struct Rule {
  std::string id;
  Severity severity = Severity::kInfo;
  std::string title;
  std::string advice;
  std::vector<std::string> needs;                          // table or file names
  std::vector<RuleScope> applies;                          // empty: every report
  std::vector<std::pair<std::string, double>> thresholds;  // {name, value}
  std::string sql;
  std::string file;     // where the rule came from ("rules/firewall-off.sql")
  size_t sql_line = 0;  // the line of the file where the statement starts
};

// Parses one rule file; nullopt with "FILE:LINE: reason" in `error`. `file` names it in
// messages; a file name other than "<id>.sql" is refused, so that a rule is found by its id.
[[nodiscard]] std::optional<Rule> ParseRule(std::string_view text, const std::string& file,
                                            std::string& error);

// The rules built into the reader (rules/*.sql, embedded when it is built), then those of
// `folders` in name order. A rule that does not parse, and a second rule with an id already
// taken, is left out with its reason in `problems`; the others are kept.
[[nodiscard]] std::vector<Rule> LoadRules(const std::vector<std::string>& folders,
                                          std::vector<std::string>& problems);

// The built-in rule files as {file name, text}.
[[nodiscard]] const std::vector<std::pair<std::string, std::string>>& BuiltInRuleFiles();

// Adds the rules of {file, text} pairs to `rules` as LoadRules does (parse, refuse a taken id).
void AddRules(const std::vector<std::pair<std::string, std::string>>& files,
              std::vector<Rule>& rules, std::vector<std::string>& problems);

}  // namespace kovra
