// The rules run on one report: its tables loaded into a private SQLite database held in
// memory (spilled to a temporary file only when a report outgrows the page cache), with the
// same tables and columns as the index plus "at_file", the report file of each row; each
// rule's statement runs under the read-only guard of `query`.
//
// Besides the reader's tables the database holds:
//   files(at_file, at_line, path, name, size_bytes)   every entry of the archive
//   read_problems(at_file, at_line, problem)          a file that could not be read to its end
//   run_log(at_file, at_line, at_ms, ms, kind, name, outcome, count, detail)   GetInfoRun.txt
// A rule that needs a table or file the report lacks, or whose stage failed, is "not checked"
// with the reason, never passed as clear.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "check/findings.h"
#include "check/rule_file.h"
#include "report_records.h"

namespace kovra {

class CheckDatabase {
 public:
  CheckDatabase();
  ~CheckDatabase();
  CheckDatabase(const CheckDatabase&) = delete;
  CheckDatabase& operator=(const CheckDatabase&) = delete;

  // Creates the empty tables; false with SQLite's reason.
  [[nodiscard]] bool Open(std::string& error);
  // What the report holds, in any order, before Finish.
  void AddRecord(const Record& record);
  void AddFile(const std::string& stored_name, uint64_t size);
  // A file that could not be read to its end (records before the damage are kept).
  void AddReadProblem(const std::string& file, const std::string& problem);
  // The run log's lines (GetInfoRun.txt), and the error log's (GetInfoLog.txt), as text lines.
  void AddRunLog(const std::vector<std::string>& lines);
  void AddErrorLog(const std::vector<std::string>& lines);
  // Ends the loading; false with the first SQLite failure.
  [[nodiscard]] bool Finish(std::string& error);
  // Empties the tables for the next report, its schema and statements kept (making them is most
  // of the cost of a small report); false with SQLite's reason.
  [[nodiscard]] bool Reuse(std::string& error);

  // Why a rule needing `need` (a table or a file) cannot be judged on this report; nullopt
  // when it can.
  [[nodiscard]] std::optional<std::string> Unavailable(const std::string& need) const;
  // Whether the rule applies to this report (its products, the tool's version).
  [[nodiscard]] bool Applies(const Rule& rule) const;

  // Runs every rule; the findings most severe first.
  [[nodiscard]] CheckResult Run(const std::vector<Rule>& rules) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Loads every table of a report's archive into `db` (a damaged file is recorded and the other
// files still read) with its entry list, run log and error log, and finishes it.
[[nodiscard]] bool LoadReport(const ZipReader& zip, CheckDatabase& db, std::string& error);

// The archive's entry list, run log and error log into `db` (the tables' records come
// separately, as `index` reads them once for both).
void LoadFilesAndLogs(const ZipReader& zip, CheckDatabase& db);

// Every rule of LoadRules(`rule_folders`) on the report at `path`; false with a reason when
// the report cannot be opened or the database not made. Problems of the rules are in the
// result, not failures.
[[nodiscard]] bool CheckReportFile(const std::string& path,
                                   const std::vector<std::string>& rule_folders,
                                   CheckResult& result, std::string& error);

}  // namespace kovra
