// The index of many reports in one SQLite database, for questions that span reports.
//
// Schema: a table "reports" (one row per report: file name, MD5 of the file, computer, user,
// OS, tool version, report date, failed stages), a table "failed_stages" (one row per failed
// stage with its reason) and one table per reader table (report_records.h Tables(), same name),
// whose columns are "report_id" (reports.id), "at_line" (the record's line in its source file)
// and the table's fields: text as TEXT, numbers as INTEGER or REAL, flags as 0/1, unknown
// values as NULL, and each date as "YYYY-MM-DD hh:mm:ss" with the printed text beside it in
// "<field>_text". Every report is added in one transaction: a damaged or interrupted one leaves
// nothing behind, and the same file (by MD5) is added once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/report_decoder.h"
#include "report_records.h"

struct sqlite3_stmt;

namespace kovra {

class SqlBatch;

enum class AddOutcome { kAdded, kKnown, kFailed };

struct AddResult {
  AddOutcome outcome = AddOutcome::kFailed;
  int64_t report_id = 0;    // its row in reports (kAdded, kKnown)
  uint64_t records = 0;     // records added
  std::string error;        // why it could not be added (kFailed)
  std::string check_error;  // added, but the rules could not run on it (kAdded)
  size_t findings = 0;      // of the rules (kAdded)
};

// A report of the index with the path it was added from (for running the rules again).
struct IndexedReport {
  int64_t id = 0;
  std::string path;  // empty when the index has none for it
  std::string md5;
};

class ReportIndex {
 public:
  ReportIndex();
  ~ReportIndex();
  // Opens the index for adding, creating it and its tables when they are not there; false with
  // a reason (not an index of this reader, unreadable, read-only).
  [[nodiscard]] bool Open(const std::string& path, std::string& error);
  // Adds one report file; every record or nothing.
  [[nodiscard]] AddResult Add(const std::string& report_path);
  // Adds report files in the order given: they are read and decoded on up to `decoders`
  // threads while this thread inserts, one report at a time. `added(i, result)` is called for
  // each, in order, on this thread.
  void AddAll(const std::vector<std::string>& report_paths, unsigned decoders,
              const std::function<void(size_t, const AddResult&)>& added);
  // The rules run on each report added from now on, their findings kept in "findings".
  void SetCheck(ReportCheckFactory check);

  // Every report with the path it was added from, by id.
  [[nodiscard]] bool Reports(std::vector<IndexedReport>& reports, std::string& error);
  // Replaces the stored findings of one report, in one transaction; false with a reason.
  [[nodiscard]] bool ReplaceFindings(int64_t report_id, const std::vector<StoredFinding>& findings,
                                     std::string& error);

 private:
  AddResult Insert(const std::string& report_path, class ReportChannel& channel);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The name and SQL type of every column of a reader table in the index, in order.
struct IndexColumn {
  std::string name;
  const char* type;
};
[[nodiscard]] std::vector<IndexColumn> IndexColumns(const TableDefinition& table);

// The statements that make a reader table as the index has it (with its index on report_id)
// and add one record to it; the one-report database of `check` is made and filled by them too.
[[nodiscard]] std::string IndexTableSql(const TableDefinition& table);
[[nodiscard]] std::string IndexInsertSql(const TableDefinition& table);
// Binds a record (under `report_id`) to a statement of IndexInsertSql for its table and runs
// it; the first failure is kept by `sql`.
void InsertRecord(SqlBatch& sql, sqlite3_stmt* statement, int64_t report_id, const Record& record);

// The questions of the README and --help with their SQL, checked by the tests.
struct IndexExample {
  const char* question;
  const char* sql;
};
const std::vector<IndexExample>& IndexExamples();

}  // namespace kovra
