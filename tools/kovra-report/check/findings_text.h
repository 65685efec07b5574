// The findings of `check` as text for the terminal and as JSON, and their short form for
// `summary`.
#pragma once

#include <string>

#include "check/findings.h"

namespace kovra {

// Every finding at or above `min` (most severe first, each with its evidence and advice), then
// the rules not checked and the rules that could not run.
[[nodiscard]] std::string FindingsText(const CheckResult& result, Severity min);
// The same as one JSON object: {"findings": [...], "not_checked": [...], "problems": [...],
// "counts": {...}}.
[[nodiscard]] std::string FindingsJson(const CheckResult& result, Severity min);

// "Findings:     1 critical, 2 warning, 0 info (3 not checked)" and the critical titles.
[[nodiscard]] std::string FindingsSummaryText(const CheckResult& result);
// {"critical": 1, "warning": 2, "info": 0, "not_checked": 3, "critical_titles": [...]}
[[nodiscard]] std::string FindingsSummaryJson(const CheckResult& result);

}  // namespace kovra
