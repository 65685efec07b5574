// The built-in triage rules on one report, for the commands that show findings beside other
// things (summary, view).
#pragma once

#include <optional>
#include <string>

#include "check/findings.h"

namespace kovra {

// The findings of the built-in rules on the report at `path`; nullopt with the reason when
// they cannot be had (the report cannot be read, or this build has no SQLite).
[[nodiscard]] std::optional<CheckResult> BuiltInFindings(const std::string& path,
                                                         std::string& error);

// The findings for `summary`: its lines of text, or its "findings" member for --json (counts
// by severity, the critical titles); empty where the findings cannot be had.
[[nodiscard]] std::string SummaryFindings(const std::string& path, bool json);

}  // namespace kovra
