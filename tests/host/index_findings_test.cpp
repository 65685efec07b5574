// The rules across an index: what `index` stores for a report is what `check` finds in it,
// `check --index` counts reports per rule, and a rerun replaces the findings with the current
// rules' or keeps them (named) when the report file is gone or changed.
#include "check/index_findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "check/report_check.h"
#include "index/report_index.h"
#include "index/sqlite_db.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

const std::string kReports = std::string(KOVRA_SOURCE_DIR) + "/tests/host/reports/";
const char* const kFixtures[] = {"machine.log", "machine_with_products.log",
                                 "machine_with_run_entry.log"};

class IndexFindings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kovra_index_findings_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = (dir_ / "index.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The fixtures copied to the test's folder and indexed with the built-in rules.
  void IndexFixtures() {
    ReportIndex index;
    std::string error;
    ASSERT_TRUE(index.Open(db_, error)) << error;
    std::vector<std::string> problems;
    index.SetCheck(RulesCheck(std::make_shared<const std::vector<Rule>>(LoadRules({}, problems))));
    ASSERT_TRUE(problems.empty());
    for (const char* name : kFixtures) {
      fs::copy_file(kReports + name, dir_ / name);
      const AddResult added = index.Add((dir_ / name).string());
      ASSERT_EQ(added.outcome, AddOutcome::kAdded) << added.error;
      EXPECT_EQ(added.check_error, "") << name;
    }
  }

  // "rule severity rows\nevidence" per stored finding of a report, by rule.
  std::string Stored(const std::string& file) {
    SqliteDb db;
    std::string error, out;
    EXPECT_TRUE(OpenSqlite(db_, SQLITE_OPEN_READONLY, db, error)) << error;
    SqliteStatement s = PrepareSql(db.get(),
                                   "SELECT f.rule, f.severity, f.evidence_rows, f.evidence FROM "
                                   "findings f JOIN reports r ON r.id = f.report_id WHERE r.file "
                                   "= ? ORDER BY f.rule",
                                   error);
    EXPECT_TRUE(s && BindText(s.get(), 1, file)) << error;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      for (int i = 0; i < 4; ++i)
        out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), i))) +
               (i == 3 ? "" : " ");
    }
    return out;
  }

  fs::path dir_;
  std::string db_;
};

// What `check` finds on one report, in the form Stored gives.
std::string Checked(const std::string& path, const std::vector<std::string>& folders = {}) {
  CheckResult result;
  std::string error, out;
  EXPECT_TRUE(CheckReportFile(path, folders, result, error)) << error;
  std::vector<StoredFinding> stored = StoredFindings(result);
  std::sort(stored.begin(), stored.end(),
            [](const StoredFinding& a, const StoredFinding& b) { return a.rule < b.rule; });
  for (const StoredFinding& f : stored)
    out += f.rule + " " + f.severity + " " + std::to_string(f.evidence_rows) + " " + f.evidence;
  return out;
}

TEST_F(IndexFindings, TheIndexKeepsWhatCheckFindsInEachReport) {
  IndexFixtures();
  for (const char* name : kFixtures) {
    // The records went to the rules once, as the index read them: the same findings as check's
    // own reading, evidence lines included.
    EXPECT_EQ(Stored(name), Checked((dir_ / name).string())) << name;
  }
  std::string text, error;
  ASSERT_TRUE(IndexFindingsText(db_, text, error)) << error;
  EXPECT_EQ(text.find("No findings"), std::string::npos) << text;
}

TEST_F(IndexFindings, RerunReplacesTheFindingsOrKeepsThemWhenTheFileIsGoneOrChanged) {
  IndexFixtures();
  const fs::path rules = dir_ / "rules";
  fs::create_directories(rules);
  std::ofstream(rules / "every-report.sql") << "-- id: every-report\n-- severity: info\n"
                                               "-- title: Every report\n-- advice: a\n"
                                               "-- needs: nothing\n"
                                               "SELECT name AS file, NULL AS line FROM files\n";
  const std::string gone_before = Stored(kFixtures[1]), changed_before = Stored(kFixtures[2]);
  fs::remove(dir_ / kFixtures[1]);                             // gone
  fs::copy_file(kReports + kFixtures[0], dir_ / kFixtures[2],  // another report there
                fs::copy_options::overwrite_existing);
  std::vector<std::string> problems;
  const std::vector<Rule> current = LoadRules({rules.string()}, problems);
  RerunResult rerun;
  std::string error;
  ASSERT_TRUE(RerunIndexFindings(db_, current, rerun, error)) << error;
  EXPECT_EQ(rerun.refreshed, 1u);
  ASSERT_EQ(rerun.skipped.size(), 2u);

  const struct {
    const char* file;
    std::string want;  // its stored findings after the rerun
    const char* skipped;
  } kCases[] = {
      {kFixtures[0], Checked((dir_ / kFixtures[0]).string(), {rules.string()}), nullptr},
      {kFixtures[1], gone_before, "cannot read"},
      {kFixtures[2], changed_before, "another report now"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Stored(c.file), c.want) << c.file;
    if (c.skipped == nullptr)
      continue;
    const bool named = std::any_of(rerun.skipped.begin(), rerun.skipped.end(), [&](auto& s) {
      return s.find(c.file) != std::string::npos && s.find(c.skipped) != std::string::npos;
    });
    EXPECT_TRUE(named) << c.file;
  }
  EXPECT_NE(Stored(kFixtures[0]).find("every-report info"), std::string::npos);
  std::string text;
  ASSERT_TRUE(IndexFindingsText(db_, text, error)) << error;
  EXPECT_NE(text.find("info      every-report: Every report\n  1 report(s) on 1 machine(s): "),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kovra
