#include "check/rule_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "check/embedded_rules.h"
#include "report_records.h"

namespace fs = std::filesystem;

namespace kovra {

namespace {

// The rule files' own tables beside the reader's (report_check.h).
constexpr const char* kCheckTables[] = {"files", "read_problems", "run_log"};

std::string Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos)
    return std::string();
  const size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in{std::string(text)};
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (!item.empty())
      items.push_back(item);
  }
  return items;
}

bool ValidId(const std::string& id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A need is a reader table, a table of the check database, or a report file ("NAME.txt").
bool ValidNeed(const std::string& need) {
  if (FindTable(need) != nullptr)
    return true;
  for (const char* t : kCheckTables) {
    if (need == t)
      return true;
  }
  return need.find('.') != std::string::npos;
}

std::string BaseName(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

std::optional<Rule> ParseRule(std::string_view text, const std::string& file, std::string& error) {
  Rule rule;
  rule.file = file;
  std::set<std::string> seen;
  std::string* continued = nullptr;  // the header a continuation line adds to
  size_t line_number = 0;
  size_t at = 0;
  auto fail = [&](size_t line, const std::string& reason) {
    error = file + ":" + std::to_string(line) + ": " + reason;
    return std::nullopt;
  };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view raw = text.substr(at, end - at);
    ++line_number;
    const std::string line = Trim(raw);
    if (line.empty()) {
      continued = nullptr;
      at = end + 1;
      continue;
    }
    if (line.rfind("--", 0) != 0) {
      // The statement: the rest of the file.
      rule.sql = std::string(text.substr(at));
      rule.sql_line = line_number;
      break;
    }
    at = end + 1;
    const std::string_view body = std::string_view(line).substr(2);
    // "--   more text" continues the header before it.
    if (body.size() > 2 && body.substr(0, 2) == "  " && continued != nullptr) {
      *continued += " " + Trim(body);
      continue;
    }
    const std::string content = Trim(body);
    const size_t colon = content.find(':');
    const std::string key = colon == std::string::npos ? std::string() : content.substr(0, colon);
    const bool is_key = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
    continued = nullptr;
    if (!is_key)
      continue;  // a comment of the rule's author
    const std::string value = Trim(std::string_view(content).substr(colon + 1));
    if (key != "threshold" && !seen.insert(key).second)
      return fail(line_number, "\"" + key + "\" is given twice");
    if (key == "id") {
      if (!ValidId(value))
        return fail(line_number,
                    "the id \"" + value + "\" is not lower-case letters, digits and -");
      rule.id = value;
    } else if (key == "severity") {
      const std::optional<Severity> s = ParseSeverity(value);
      if (!s)
        return fail(line_number, "severity is critical, warning or info, not \"" + value + "\"");
      rule.severity = *s;
    } else if (key == "title") {
      rule.title = value;
      continued = &rule.title;
    } else if (key == "advice") {
      rule.advice = value;
      continued = &rule.advice;
    } else if (key == "needs") {
      if (value != "nothing") {
        rule.needs = SplitList(value);
        for (const std::string& need : rule.needs) {
          if (!ValidNeed(need))
            return fail(line_number, "needs names no table or file: \"" + need + "\"");
        }
      }
    } else if (key == "applies") {
      for (const std::string& term : SplitList(value)) {
        if (term == "any")
          continue;
        if (term.rfind("product ", 0) == 0) {
          rule.applies.push_back({RuleScope::Kind::kProduct, Trim(term.substr(8))});
        } else if (term.rfind("tool >=", 0) == 0) {
          rule.applies.push_back({RuleScope::Kind::kToolAtLeast, Trim(term.substr(7))});
        } else {
          return fail(line_number,
                      "applies takes \"any\", \"product NAME\" or \"tool >= VERSION\", not \"" +
                          term + "\"");
        }
      }
    } else if (key == "threshold") {
      const size_t equals = value.find('=');
      const std::string name = Trim(value.substr(0, equals == std::string::npos ? 0 : equals));
      const std::string number =
          equals == std::string::npos ? std::string() : Trim(value.substr(equals + 1));
      errno = 0;
      char* stop = nullptr;
      const double n = std::strtod(number.c_str(), &stop);
      const bool named = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
      });
      if (!named || number.empty() || errno != 0 || *stop != '\0')
        return fail(line_number, "a threshold is \"name = number\", not \"" + value + "\"");
      for (const auto& [known, ignored] : rule.thresholds) {
        if (known == name)
          return fail(line_number, "the threshold " + name + " is given twice");
      }
      rule.thresholds.emplace_back(name, n);
    } else {
      return fail(line_number, "no header \"" + key +
                                   "\" (id, severity, title, advice, needs, applies, threshold)");
    }
  }
  for (const char* required : {"id", "severity", "title", "advice", "needs"}) {
    if (!seen.count(required))
      return fail(1, std::string("the header \"") + required + "\" is missing");
  }
  if (Trim(rule.sql).empty())
    return fail(line_number, "no SELECT after the header lines");
  if (BaseName(file) != rule.id + ".sql")
    return fail(
        1, "the rule " + rule.id + " is in a file of another name (" + rule.id + ".sql expected)");
  return rule;
}

const std::vector<std::pair<std::string, std::string>>& BuiltInRuleFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<std::pair<std::string, std::string>> list;
    for (const EmbeddedRule& r : kEmbeddedRules)
      list.emplace_back(std::string("rules/") + r.name, r.text);
    return list;
  }();
  return files;
}

void AddRules(const std::vector<std::pair<std::string, std::string>>& files,
              std::vector<Rule>& rules, std::vector<std::string>& problems) {
  for (const auto& [file, text] : files) {
    std::string error;
    std::optional<Rule> rule = ParseRule(text, file, error);
    if (!rule) {
      problems.push_back(error);
      continue;
    }
    const auto taken =
        std::find_if(rules.begin(), rules.end(), [&](const Rule& r) { return r.id == rule->id; });
    if (taken != rules.end()) {
      problems.push_back(file + ":1: the id " + rule->id + " is taken by " + taken->file +
                         "; this rule is not run");
      continue;
    }
    rules.push_back(std::move(*rule));
  }
}

std::vector<Rule> LoadRules(const std::vector<std::string>& folders,
                            std::vector<std::string>& problems) {
  std::vector<Rule> rules;
  AddRules(BuiltInRuleFiles(), rules, problems);
  for (const std::string& folder : folders) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(folder), ec), last; !ec && it != last;
         it.increment(ec)) {
      if (it->path().extension() == ".sql") {
        const std::u8string name = it->path().u8string();
        names.emplace_back(name.begin(), name.end());
      }
    }
    if (ec) {
      problems.push_back(folder + ": cannot list the rules: " + ec.message());
      continue;
    }
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : names) {
      std::ifstream in(fs::u8path(name), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      if (!in && !in.eof()) {
        problems.push_back(name + ":1: cannot be read");
        continue;
      }
      files.emplace_back(name, text.str());
    }
    AddRules(files, rules, problems);
  }
  return rules;
}

}  // namespace kovra
