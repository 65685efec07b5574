#include "check/index_findings.h"

#include <map>
#include <utility>

#include "archive/zip_reader.h"
#include "base/text.h"
#include "check/report_check.h"
#include "index/report_index.h"
#include "index/sqlite_db.h"
#include "report_file.h"

namespace kovra {

namespace {

// Machines named per rule in `check --index`; the rest are counted.
constexpr size_t kMachinesShown = 10;

std::string ColumnText(sqlite3_stmt* s, int i) {
  const unsigned char* text = sqlite3_column_text(s, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The records of one report go into its own database as the decoder reads them; the entry
// list and logs at the end, then the rules run.
class RulesOnRecords : public ReportCheck {
 public:
  explicit RulesOnRecords(std::shared_ptr<const std::vector<Rule>> rules)
      : rules_(std::move(rules)) {}
  void Begin() override {
    // The database is made once per decoding thread and emptied for each next report.
    ready_ = opened_ ? db_.Reuse(error_) : (opened_ = db_.Open(error_));
  }
  void Add(const Record& record) override {
    if (ready_)
      db_.AddRecord(record);
  }
  bool Finish(const ZipReader& zip, std::vector<StoredFinding>& findings,
              std::string& error) override {
    if (!ready_) {
      error = error_;
      return false;
    }
    LoadFilesAndLogs(zip, db_);
    if (!db_.Finish(error))
      return false;
    const CheckResult result = db_.Run(*rules_);
    findings = StoredFindings(result);
    if (!result.problems.empty()) {
      error = result.problems.front();
      return false;
    }
    return true;
  }

 private:
  std::shared_ptr<const std::vector<Rule>> rules_;
  CheckDatabase db_;
  bool opened_ = false, ready_ = false;
  std::string error_;
};

}  // namespace

std::vector<StoredFinding> StoredFindings(const CheckResult& result) {
  std::vector<StoredFinding> stored;
  for (const Finding& f : result.findings) {
    StoredFinding s{
        f.rule_id, SeverityName(f.severity), f.title, {}, static_cast<int64_t>(f.evidence_rows)};
    for (const Evidence& e : f.evidence) {
      std::string line = e.file.empty() ? "(the report)"
                         : e.line > 0   ? e.file + ":" + std::to_string(e.line)
                                        : e.file;
      const char* separator = ": ";
      for (const auto& [name, value] : e.columns) {
        line += separator + name + "=" + value;
        separator = ", ";
      }
      s.evidence += line + "\n";
    }
    stored.push_back(std::move(s));
  }
  return stored;
}

ReportCheckFactory RulesCheck(std::shared_ptr<const std::vector<Rule>> rules) {
  return [rules = std::move(rules)] { return std::make_unique<RulesOnRecords>(rules); };
}

bool IndexFindingsText(const std::string& db_path, std::string& out, std::string& error) {
  SqliteDb db;
  if (!OpenSqlite(db_path, SQLITE_OPEN_READONLY, db, error))
    return false;
  SqliteStatement rules = PrepareSql(
      db.get(),
      "SELECT rule, severity, MAX(title), COUNT(DISTINCT report_id) AS hits FROM findings "
      "GROUP BY rule, severity ORDER BY CASE severity WHEN 'critical' THEN 0 "
      "WHEN 'warning' THEN 1 ELSE 2 END, hits DESC, rule",
      error);
  SqliteStatement machines = PrepareSql(
      db.get(),
      // date_text is that of the row holding MAX(r.date): the newest report of the machine.
      "SELECT f.rule, COALESCE(r.computer, '(unknown)') AS machine, r.date_text, "
      "MAX(r.date) AS newest FROM findings f JOIN reports r ON r.id = f.report_id "
      "GROUP BY f.rule, machine ORDER BY f.rule, newest DESC, machine",
      error);
  if (!rules || !machines) {
    error = db_path + ": " + error + " (an index made before the rules: run check --index " +
            db_path + " --rerun)";
    return false;
  }
  // {machine, newest report's date} per rule, newest first.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_rule;
  int rc;
  while ((rc = sqlite3_step(machines.get())) == SQLITE_ROW)
    by_rule[ColumnText(machines.get(), 0)].emplace_back(ColumnText(machines.get(), 1),
                                                        ColumnText(machines.get(), 2));
  if (rc != SQLITE_DONE) {
    error = db_path + ": " + sqlite3_errmsg(db.get());
    return false;
  }
  size_t shown = 0;
  while ((rc = sqlite3_step(rules.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = rules.get();
    const std::string rule = ColumnText(s, 0);
    const auto& list = by_rule[rule];
    out += StrPrintf("%-8s  %s: %s\n  %lld report(s) on %zu machine(s):", ColumnText(s, 1).c_str(),
                     rule.c_str(), ColumnText(s, 2).c_str(),
                     static_cast<long long>(sqlite3_column_int64(s, 3)), list.size());
    for (size_t i = 0; i < list.size() && i < kMachinesShown; ++i) {
      out += (i == 0 ? " " : ", ") + list[i].first;
      if (!list[i].second.empty())
        out += " (" + list[i].second + ")";
    }
    if (list.size() > kMachinesShown)
      out += StrPrintf(" and %zu more", list.size() - kMachinesShown);
    out += "\n";
    ++shown;
  }
  if (rc != SQLITE_DONE) {
    error = db_path + ": " + sqlite3_errmsg(db.get());
    return false;
  }
  if (shown == 0)
    out += "No findings in the index.\n";
  return true;
}

bool RerunIndexFindings(const std::string& db_path, const std::vector<Rule>& rules,
                        RerunResult& result, std::string& error) {
  // An index that is there (opening it for writing would make an empty one).
  SqliteDb existing;
  if (!OpenSqlite(db_path, SQLITE_OPEN_READONLY, existing, error))
    return false;
  existing.reset();
  ReportIndex index;
  std::vector<IndexedReport> reports;
  if (!index.Open(db_path, error) || !index.Reports(reports, error))
    return false;
  for (const IndexedReport& r : reports) {
    const std::string name = "report " + std::to_string(r.id) + " (" +
                             (r.path.empty() ? std::string("no path kept") : r.path) + ")";
    auto skip = [&](const std::string& why) { result.skipped.push_back(name + ": " + why); };
    if (r.path.empty()) {
      skip("added by a reader that kept no path; its findings are kept as they were");
      continue;
    }
    std::string md5, why;
    if (!FileMd5(r.path, md5, why)) {
      skip(why + "; its findings are kept as they were");
      continue;
    }
    if (md5 != r.md5) {
      skip("the file there is another report now; its findings are kept as they were");
      continue;
    }
    Report report;
    ZipReader zip;
    CheckDatabase db;
    if (!report.Open(r.path, why) || !zip.Open(report.archive(), why) || !db.Open(why) ||
        !LoadReport(zip, db, why)) {
      skip(why);
      continue;
    }
    const CheckResult checked = db.Run(rules);
    if (!index.ReplaceFindings(r.id, StoredFindings(checked), why)) {
      error = db_path + ": " + why;
      return false;
    }
    ++result.refreshed;
  }
  return true;
}

}  // namespace kovra
