#include "check/report_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/report_file_names.h"
#include "base/run_log.h"
#include "base/text.h"
#include "index/index_query.h"
#include "index/report_index.h"
#include "index/sqlite_db.h"
#include "report_file.h"
#include "report_scan.h"
#include "tables/record_file.h"

namespace kovra {

namespace {

// A rule's statement may take this many SQLite virtual-machine steps (progress callbacks of
// kProgressSteps each); a runaway statement (a recursive CTE without end) is stopped there.
constexpr int kProgressSteps = 1000;
constexpr long kMaxProgressCalls = 200000;  // 200 million steps

// The page cache of the check database, KiB; beyond it the database spills to a temporary file.
constexpr int kCacheKiB = 32 * 1024;

constexpr char kCheckSchema[] =
    "CREATE TABLE files (at_file TEXT, at_line INTEGER, path TEXT, name TEXT,"
    " size_bytes INTEGER);"
    "CREATE TABLE read_problems (at_file TEXT, at_line INTEGER, problem TEXT);"
    "CREATE TABLE run_log (at_file TEXT, at_line INTEGER, at_ms INTEGER, ms INTEGER,"
    " kind TEXT, name TEXT, outcome TEXT, count INTEGER, detail TEXT);";

// Whether the rows of a table name the report file they come from (column "file").
bool NamesItsFile(const TableDefinition& t) {
  return t.source == SourceFile::kRegistryExports || t.id == TableId::kUnparsed;
}

// The step of the run that writes each table (the run log names it "stage N/step").
const char* StepOf(TableId table) {
  switch (table) {
    case TableId::kSystem:
      return "stage 2/os summary";
    case TableId::kProducts:
      return "stage 2/product summary";
    case TableId::kProcesses:
    case TableId::kResources:
      return "stage 2/process table";
    case TableId::kServices:
      return "stage 2/services and drivers";
    case TableId::kHelpers:
      return "stage 2/browser helpers";
    case TableId::kAutostart:
      return "stage 3/autoruns";
    case TableId::kSecurity:
    case TableId::kFirewall:
      return "stage 4/security state";
    case TableId::kInventory:
      return "stage 4/product files";
    case TableId::kUninstall:
      return "stage 4/uninstall keys";
    case TableId::kServicesRegistry:
      return "stage 4/services tree";
    case TableId::kTasks:
      return "stage 5/scheduled tasks";
    case TableId::kUpdaterFacts:
    case TableId::kDigests:
    case TableId::kRegistryExports:
      return "stage 6/updater";
    case TableId::kStoreAppLog:
      return "store apps/store apps";
    case TableId::kUnparsed:
      break;
  }
  return "";
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "1.10.2" against "1.9": by numbers, part by part; a missing part is 0.
int CompareVersions(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    long x = 0, y = 0;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9')
      x = x * 10 + (a[i++] - '0');
    while (j < b.size() && b[j] >= '0' && b[j] <= '9')
      y = y * 10 + (b[j++] - '0');
    if (x != y)
      return x < y ? -1 : 1;
    while (i < a.size() && (a[i] < '0' || a[i] > '9'))
      ++i;
    while (j < b.size() && (b[j] < '0' || b[j] > '9'))
      ++j;
  }
  return 0;
}

int ProgressLimit(void* calls) {
  return ++*static_cast<long*>(calls) > kMaxProgressCalls ? 1 : 0;
}

}  // namespace

struct CheckDatabase::Impl {
  SqliteDb db;
  std::vector<SqliteStatement> insert;  // by TableId
  SqliteStatement add_file, add_problem, add_run;
  std::unique_ptr<SqlBatch> sql;
  std::map<std::string, std::string> files;             // lower-case file name: stored name
  std::map<std::string, std::string> damaged;           // lower-case file name: problem
  std::set<SourceFile> sources;                         // sources with at least one file
  std::vector<RunEntry> run;                            // the run log's entries
  bool run_log = false;                                 // a run log with its run line
  std::map<std::string, std::string> error_log_failed;  // "stage 4": the marker line
};

CheckDatabase::CheckDatabase() : impl_(std::make_unique<Impl>()) {}
CheckDatabase::~CheckDatabase() = default;

bool CheckDatabase::Open(std::string& error) {
  Impl& m = *impl_;
  // A private temporary database: held in memory, like ":memory:", while it fits in the page
  // cache, and spilled to a temporary file beyond it, so that a report of any size is checked
  // within a bounded memory.
  // One thread uses it (a decoder's of `index`): no locking on each call.
  if (!OpenSqlite("", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, m.db,
                  error))
    return false;
  sqlite3* db = m.db.get();
  const std::string cache = "PRAGMA cache_size = -" + std::to_string(kCacheKiB) + ";";
  if (!ExecSql(db, cache.c_str(), error))
    return false;
  // The report's tables alone: no other database attached by a rule.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  std::string schema = std::string("BEGIN;") + kCheckSchema;
  for (const TableDefinition& t : Tables()) {
    // The index's columns and at_file, made at once: no index on report_id (of no use for one
    // report) and no ALTER TABLE, each of which would parse the whole schema again, for every
    // report `index` checks.
    schema += "CREATE TABLE " + QuoteName(t.name) + " (";
    for (const IndexColumn& c : IndexColumns(t))
      schema += QuoteName(c.name) + " " + c.type + ", ";
    // The report file of each row: its table's one source file as the column's default (no
    // UPDATE over every row), or, for the tables whose rows name their file, set in Finish.
    std::string file = NamesItsFile(t) ? std::string() : SourceFileName(t.source);
    for (size_t at = file.find('\''); at != std::string::npos; at = file.find('\'', at + 2))
      file.insert(at, 1, '\'');
    schema += "at_file TEXT" + (file.empty() ? std::string() : " DEFAULT '" + file + "'") + ");";
  }
  if (!ExecSql(db, schema.c_str(), error))
    return false;
  for (const TableDefinition& t : Tables()) {
    m.insert.push_back(PrepareSql(db, IndexInsertSql(t), error));
    if (!m.insert.back())
      return false;
  }
  m.add_file = PrepareSql(db, "INSERT INTO files VALUES (?1, NULL, ?2, ?1, ?3)", error);
  m.add_problem = PrepareSql(db, "INSERT INTO read_problems VALUES (?, NULL, ?)", error);
  m.add_run = PrepareSql(db, "INSERT INTO run_log VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", error);
  if (!m.add_file || !m.add_problem || !m.add_run)
    return false;
  m.sql = std::make_unique<SqlBatch>(db);
  return true;
}

void CheckDatabase::AddRecord(const Record& record) {
  Impl& m = *impl_;
  InsertRecord(*m.sql, m.insert.at(static_cast<size_t>(record.table)).get(), 1, record);
}

void CheckDatabase::AddFile(const std::string& stored_name, uint64_t size) {
  Impl& m = *impl_;
  const std::string name = BaseName(stored_name);
  m.files[AsciiLowerCase(name)] = stored_name;
  SourceFile source;
  if (SourceOfEntry(stored_name, source))
    m.sources.insert(source);
  sqlite3_stmt* s = m.add_file.get();
  if (m.sql->Bound(BindText(s, 1, name)) && m.sql->Bound(BindText(s, 2, stored_name)) &&
      m.sql->Bound(BindInt64(s, 3, static_cast<int64_t>(size))))
    m.sql->Step(s);
}

void CheckDatabase::AddReadProblem(const std::string& file, const std::string& problem) {
  Impl& m = *impl_;
  const std::string name = BaseName(file);
  m.damaged[AsciiLowerCase(name)] = problem;
  sqlite3_stmt* s = m.add_problem.get();
  if (m.sql->Bound(BindText(s, 1, name)) && m.sql->Bound(BindText(s, 2, problem)))
    m.sql->Step(s);
}

void CheckDatabase::AddRunLog(const std::vector<std::string>& lines) {
  Impl& m = *impl_;
  sqlite3_stmt* s = m.add_run.get();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<RunEntry> e = ParseRunLogLine(lines[i]);
    if (!e)
      continue;
    m.run_log = m.run_log || e->kind == RunEntryKind::kRun;
    m.run.push_back(*e);
    int at = 1;
    SqlBatch& sql = *m.sql;
    if (sql.Bound(BindText(s, at++, report_files::kRunLog)) &&
        sql.Bound(BindInt64(s, at++, static_cast<int64_t>(i + 1))) &&
        sql.Bound(BindInt64(s, at++, e->at_ms)) && sql.Bound(BindInt64(s, at++, e->ms)) &&
        sql.Bound(BindText(s, at++, RunEntryKindText(e->kind))) &&
        sql.Bound(BindText(s, at++, e->name)) &&
        sql.Bound(BindText(s, at++, RunOutcomeText(e->outcome))) &&
        sql.Bound(BindInt64(s, at++, e->count)) && sql.Bound(BindText(s, at++, e->detail)))
      sql.Step(s);
  }
}

void CheckDatabase::AddErrorLog(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const size_t at = line.find("!!Error:");
    const size_t end = at == std::string::npos ? at : line.find("!!", at + 8);
    if (end != std::string::npos && end > at + 8)
      impl_->error_log_failed["stage " + line.substr(at + 8, end - at - 8)] = line;
  }
}

bool CheckDatabase::Finish(std::string& error) {
  Impl& m = *impl_;
  sqlite3* db = m.db.get();
  if (m.sql->ok()) {
    // Each row's report file: the one file of its table's source, or the file it names.
    SqlBatch& sql = *m.sql;
    for (const TableDefinition& t : Tables()) {
      if (!NamesItsFile(t))
        continue;  // the column's default
      std::string prepare_error;
      SqliteStatement s =
          PrepareSql(db, "UPDATE " + QuoteName(t.name) + " SET at_file = \"file\"", prepare_error);
      if (!s) {
        error = prepare_error;
        return false;
      }
      sql.Step(s.get());
    }
  }
  if (!m.sql->ok()) {
    error = "the report's tables could not be loaded: " + m.sql->error();
    return false;
  }
  return ExecSql(db, "COMMIT", error);
}

bool CheckDatabase::Reuse(std::string& error) {
  Impl& m = *impl_;
  sqlite3* db = m.db.get();
  // A report given up half-way left its transaction open.
  if (!sqlite3_get_autocommit(db) && !ExecSql(db, "ROLLBACK", error))
    return false;
  m.files.clear(), m.damaged.clear(), m.sources.clear(), m.run.clear();
  m.error_log_failed.clear();
  m.run_log = false;
  std::string empty = "BEGIN;DELETE FROM files;DELETE FROM read_problems;DELETE FROM run_log;";
  for (const TableDefinition& t : Tables())
    empty += "DELETE FROM " + QuoteName(t.name) + ";";
  if (!ExecSql(db, empty.c_str(), error))
    return false;
  m.sql = std::make_unique<SqlBatch>(db);
  return true;
}

std::optional<std::string> CheckDatabase::Unavailable(const std::string& need) const {
  const Impl& m = *impl_;
  auto file_state = [&](const std::string& file) -> std::optional<std::string> {
    const std::string key = AsciiLowerCase(file);
    if (!m.files.count(key))
      return file + " is not in the report";
    const auto damaged = m.damaged.find(key);
    if (damaged != m.damaged.end())
      return file + " could not be read to its end: " + damaged->second;
    return std::nullopt;
  };
  if (need == "files" || need == "read_problems")
    return std::nullopt;
  if (need == "run_log")
    return file_state(report_files::kRunLog);
  const TableDefinition* table = FindTable(need);
  if (table == nullptr)
    return file_state(need);
  if (table->source == SourceFile::kRegistryExports) {
    if (!m.sources.count(SourceFile::kRegistryExports))
      return std::string("no registry export files are in the report (") + need + ")";
  } else if (std::optional<std::string> missing = file_state(SourceFileName(table->source))) {
    return *missing + " (" + need + ")";
  }
  const std::string step = StepOf(table->id);
  if (step.empty())
    return std::nullopt;
  const std::string stage = step.substr(0, step.find('/'));
  if (m.run_log) {
    const RunEntry* stage_entry = nullptr;
    for (const RunEntry& e : m.run) {
      if (e.kind == RunEntryKind::kStep && e.name == step)
        return e.outcome == RunOutcome::kFailed
                   ? std::optional<std::string>("the step " + step + " failed: " + e.detail + " (" +
                                                need + ")")
                   : std::nullopt;
      if (e.kind == RunEntryKind::kStage && e.name == stage)
        stage_entry = &e;
    }
    if (stage_entry != nullptr && stage_entry->outcome == RunOutcome::kFailed)
      return stage + " failed before " + step + " ran: " + stage_entry->detail + " (" + need + ")";
    return std::nullopt;
  }
  const auto failed = m.error_log_failed.find(stage);
  if (failed != m.error_log_failed.end())
    return stage + " failed (" + failed->second + " in " + report_files::kErrorLog +
           "), and without " + report_files::kRunLog + " it cannot be told whether " + need +
           " is whole";
  return std::nullopt;
}

bool CheckDatabase::Applies(const Rule& rule) const {
  if (rule.applies.empty())
    return true;
  sqlite3* db = impl_->db.get();
  std::string error;
  for (const RuleScope& scope : rule.applies) {
    if (scope.kind == RuleScope::Kind::kProduct) {
      SqliteStatement s = PrepareSql(db, "SELECT 1 FROM products WHERE name = ?", error);
      if (s && BindText(s.get(), 1, scope.value) && sqlite3_step(s.get()) == SQLITE_ROW)
        return true;
    } else {
      SqliteStatement s = PrepareSql(db, "SELECT tool_version FROM system", error);
      while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
        const unsigned char* v = sqlite3_column_text(s.get(), 0);
        if (v != nullptr && CompareVersions(reinterpret_cast<const char*>(v), scope.value) >= 0)
          return true;
      }
    }
  }
  return false;
}

CheckResult CheckDatabase::Run(const std::vector<Rule>& rules) const {
  CheckResult result;
  sqlite3* db = impl_->db.get();
  for (const Rule& rule : rules) {
    ++result.rules;
    if (!Applies(rule)) {
      result.not_applied.push_back(rule.id);
      continue;
    }
    std::optional<std::string> reason;
    for (const std::string& need : rule.needs) {
      if ((reason = Unavailable(need)))
        break;
    }
    if (reason) {
      result.not_checked.push_back({rule.id, rule.severity, rule.title, *reason});
      continue;
    }
    auto problem = [&](const std::string& what, int offset = -1) {
      // The line of the statement SQLite points at, else the line where it starts.
      size_t line = rule.sql_line;
      for (int i = 0; i < offset && static_cast<size_t>(i) < rule.sql.size(); ++i)
        line += rule.sql[static_cast<size_t>(i)] == '\n';
      result.problems.push_back(rule.file + ":" + std::to_string(line) + ": " + rule.id + ": " +
                                what);
    };
    std::string error;
    SqliteStatement statement = PrepareReadOnly(db, rule.sql, error);
    if (!statement) {
#if SQLITE_VERSION_NUMBER >= 3038000
      problem(error, sqlite3_error_offset(db));
#else
      problem(error);
#endif
      continue;
    }
    sqlite3_stmt* s = statement.get();
    bool bound = true;
    for (int i = 1; bound && i <= sqlite3_bind_parameter_count(s); ++i) {
      const char* name = sqlite3_bind_parameter_name(s, i);
      const std::string wanted = name != nullptr && name[0] != '\0' ? name + 1 : "";
      const auto threshold = std::find_if(rule.thresholds.begin(), rule.thresholds.end(),
                                          [&](const auto& t) { return t.first == wanted; });
      if (threshold == rule.thresholds.end()) {
        problem(std::string("the parameter ") + (name ? name : "?") +
                " is no threshold of the rule (-- threshold: NAME = NUMBER)");
        bound = false;
      } else if (!BindDouble(s, i, threshold->second)) {
        problem(sqlite3_errmsg(db));
        bound = false;
      }
    }
    if (!bound)
      continue;
    int file_column = -1, line_column = -1;
    const int columns = sqlite3_column_count(s);
    for (int i = 0; i < columns; ++i) {
      const std::string name = sqlite3_column_name(s, i);
      file_column = name == "file" && file_column < 0 ? i : file_column;
      line_column = name == "line" && line_column < 0 ? i : line_column;
    }
    if (file_column < 0 || line_column < 0) {
      problem("the statement gives no column \"" + std::string(file_column < 0 ? "file" : "line") +
              "\" (the report file and line of each row)");
      continue;
    }
    Finding finding{rule.id, rule.severity, rule.title, rule.advice, {}, 0};
    long progress_calls = 0;
    sqlite3_progress_handler(db, kProgressSteps, ProgressLimit, &progress_calls);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (++finding.evidence_rows > kMaxEvidence)
        continue;
      Evidence e;
      for (int i = 0; i < columns; ++i) {
        const unsigned char* text = sqlite3_column_text(s, i);
        const std::string value = text ? reinterpret_cast<const char*>(text) : "";
        if (i == file_column)
          e.file = value;
        else if (i == line_column)
          e.line = sqlite3_column_int64(s, i);
        else
          e.columns.emplace_back(sqlite3_column_name(s, i), value);
      }
      finding.evidence.push_back(std::move(e));
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (rc != SQLITE_DONE) {
      problem(rc == SQLITE_INTERRUPT ? "stopped: the statement ran too long" : sqlite3_errmsg(db));
      continue;
    }
    if (finding.evidence_rows == 0)
      ++result.clear;
    else
      result.findings.push_back(std::move(finding));
  }
  std::stable_sort(
      result.findings.begin(), result.findings.end(), [](const Finding& a, const Finding& b) {
        return a.severity != b.severity ? a.severity > b.severity : a.rule_id < b.rule_id;
      });
  std::stable_sort(result.not_checked.begin(), result.not_checked.end(),
                   [](const NotChecked& a, const NotChecked& b) { return a.rule_id < b.rule_id; });
  return result;
}

bool LoadReport(const ZipReader& zip, CheckDatabase& db, std::string& error) {
  // Source by source, so that a damaged file leaves the others readable.
  for (const SourceFile source :
       {SourceFile::kMainInfo, SourceFile::kUninstall, SourceFile::kServicesTree,
        SourceFile::kRegistryExports, SourceFile::kTasks, SourceFile::kDigests,
        SourceFile::kInfoVersion, SourceFile::kStoreAppLog}) {
    std::string read_error;
    if (!ForEachRecordOf(
            zip, source, [&](const Record& r) { db.AddRecord(r); }, read_error)) {
      // "<stored name>: <reason>"
      const size_t colon = read_error.find(": ");
      db.AddReadProblem(
          colon == std::string::npos ? SourceFileName(source) : read_error.substr(0, colon),
          read_error);
    }
  }
  LoadFilesAndLogs(zip, db);
  return db.Finish(error);
}

void LoadFilesAndLogs(const ZipReader& zip, CheckDatabase& db) {
  for (const ZipEntry& e : zip.entries())
    db.AddFile(EntryNameUtf8(e), e.uncompressed_size);
  for (const ZipEntry& e : zip.entries()) {
    const std::string name = BaseName(EntryNameUtf8(e));
    const bool run_log = name == report_files::kRunLog;
    if (!run_log && name != report_files::kErrorLog)
      continue;
    std::vector<std::string> lines;
    std::string read_error;
    if (!ReadEntryLines(zip, e, 1252, lines, read_error))
      db.AddReadProblem(name, read_error);
    else if (run_log)
      db.AddRunLog(lines);
    else
      db.AddErrorLog(lines);
  }
}

bool CheckReportFile(const std::string& path, const std::vector<std::string>& rule_folders,
                     CheckResult& result, std::string& error) {
  Report report;
  ZipReader zip;
  if (!report.Open(path, error))
    return false;
  if (!zip.Open(report.archive(), error)) {
    error = path + ": " + error;
    return false;
  }
  CheckDatabase db;
  if (!db.Open(error) || !LoadReport(zip, db, error))
    return false;
  std::vector<std::string> problems;
  const std::vector<Rule> rules = LoadRules(rule_folders, problems);
  result = db.Run(rules);
  result.problems.insert(result.problems.begin(), problems.begin(), problems.end());
  return true;
}

}  // namespace kovra
