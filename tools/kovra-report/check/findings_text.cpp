#include "check/findings_text.h"

#include "base/text.h"
#include "report_text.h"

namespace kovra {

namespace {

constexpr Severity kLevels[] = {Severity::kCritical, Severity::kWarning, Severity::kInfo};

size_t CountOf(const CheckResult& result, Severity level) {
  size_t n = 0;
  for (const Finding& f : result.findings)
    n += f.severity == level;
  return n;
}

std::string Where(const Evidence& e) {
  if (e.file.empty())
    return "(the report)";
  return e.line > 0 ? e.file + ":" + std::to_string(e.line) : e.file;
}

std::string Counts(const CheckResult& result) {
  return StrPrintf("%zu critical, %zu warning, %zu info", CountOf(result, Severity::kCritical),
                   CountOf(result, Severity::kWarning), CountOf(result, Severity::kInfo));
}

}  // namespace

std::string FindingsText(const CheckResult& result, Severity min) {
  std::string s;
  size_t shown = 0;
  for (const Finding& f : result.findings) {
    if (f.severity < min)
      continue;
    ++shown;
    s += StrPrintf("%-8s  %s  %s\n", SeverityName(f.severity), f.rule_id.c_str(), f.title.c_str());
    for (const Evidence& e : f.evidence) {
      s += "    " + Where(e);
      for (const auto& [name, value] : e.columns)
        s += "  " + name + "=" + value;
      s += "\n";
    }
    if (f.evidence_rows > f.evidence.size())
      s += StrPrintf("    ... %zu rows in all\n", f.evidence_rows);
    s += "  advice: " + f.advice + "\n\n";
  }
  if (shown == 0)
    s += std::string("No findings at ") + SeverityName(min) + " or above.\n\n";
  for (const NotChecked& n : result.not_checked) {
    if (n.severity >= min)
      s += "not checked  " + n.rule_id + " (" + SeverityName(n.severity) + "): " + n.reason + "\n";
  }
  for (const std::string& p : result.problems)
    s += "rule problem  " + p + "\n";
  s += StrPrintf(
      "%zu rules: %s; %zu clear, %zu not checked, %zu not for this report, %zu could "
      "not run\n",
      result.rules, Counts(result).c_str(), result.clear, result.not_checked.size(),
      result.not_applied.size(), result.problems.size());
  return s;
}

std::string FindingsJson(const CheckResult& result, Severity min) {
  std::string s = "{\n  \"findings\": [";
  bool first = true;
  for (const Finding& f : result.findings) {
    if (f.severity < min)
      continue;
    s += first ? "\n    {" : ",\n    {";
    first = false;
    s += "\"rule\": " + JsonString(f.rule_id) +
         ", \"severity\": " + JsonString(SeverityName(f.severity)) +
         ", \"title\": " + JsonString(f.title) + ", \"advice\": " + JsonString(f.advice) +
         StrPrintf(", \"evidence_rows\": %zu, \"evidence\": [", f.evidence_rows);
    for (size_t i = 0; i < f.evidence.size(); ++i) {
      const Evidence& e = f.evidence[i];
      s += (i ? ", " : "") + std::string("{\"file\": ") + JsonString(e.file) +
           ", \"line\": " + (e.line > 0 ? std::to_string(e.line) : std::string("null")) +
           ", \"columns\": {";
      for (size_t c = 0; c < e.columns.size(); ++c)
        s += (c ? ", " : "") + JsonString(e.columns[c].first) + ": " +
             JsonString(e.columns[c].second);
      s += "}}";
    }
    s += "]}";
  }
  s += first ? "],\n" : "\n  ],\n";
  s += "  \"not_checked\": [";
  for (size_t i = 0; i < result.not_checked.size(); ++i) {
    const NotChecked& n = result.not_checked[i];
    s += (i ? ", " : "") + std::string("{\"rule\": ") + JsonString(n.rule_id) +
         ", \"severity\": " + JsonString(SeverityName(n.severity)) +
         ", \"title\": " + JsonString(n.title) + ", \"reason\": " + JsonString(n.reason) + "}";
  }
  s += "],\n  \"problems\": [";
  for (size_t i = 0; i < result.problems.size(); ++i)
    s += (i ? ", " : "") + JsonString(result.problems[i]);
  s += "],\n  \"counts\": " + FindingsSummaryJson(result) + "\n}\n";
  return s;
}

std::string FindingsSummaryText(const CheckResult& result) {
  std::string s = "Findings:     " + Counts(result);
  if (!result.not_checked.empty())
    s += StrPrintf(" (%zu not checked)", result.not_checked.size());
  s += "\n";
  for (const Finding& f : result.findings) {
    if (f.severity == Severity::kCritical)
      s += "              " + f.title + "\n";
  }
  return s;
}

std::string FindingsSummaryJson(const CheckResult& result) {
  std::string s = "{";
  for (const Severity level : kLevels)
    s += StrPrintf("\"%s\": %zu, ", SeverityName(level), CountOf(result, level));
  s += StrPrintf("\"not_checked\": %zu, \"critical_titles\": [", result.not_checked.size());
  bool first = true;
  for (const Finding& f : result.findings) {
    if (f.severity == Severity::kCritical) {
      s += (first ? "" : ", ") + JsonString(f.title);
      first = false;
    }
  }
  return s + "]}";
}

}  // namespace kovra
