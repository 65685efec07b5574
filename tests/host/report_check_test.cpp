// The triage rules against reports made by the writers' own renderers: every rule of the rules
// folder fires on a machine that has its problem and stays quiet on one that has not; a clean
// machine gives nothing above info; a broken rule is named and the others still run; a report
// without the run log, or with a failed stage, says "not checked" for the rules it cannot feed.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "base/report_file_names.h"
#include "base/run_log.h"
#include "base/string_list.h"
#include "check/report_check.h"
#include "collectors/product/product_summary.h"
#include "collectors/product/updater.h"
#include "collectors/system/autoruns.h"
#include "collectors/system/os_summary.h"
#include "collectors/system/process_table.h"
#include "collectors/system/security_state.h"
#include "collectors/system/services.h"
#include "report_records.h"

namespace fs = std::filesystem;

namespace kovra {
namespace {

constexpr uint64_t kMiB = 1ull << 20;

// The facts of one machine, rendered into a report by the collectors' functions.
struct Machine {
  OsSummaryFacts os;
  std::vector<std::array<std::string, 4>> products;  // name, display version, file version, size
  std::string atoms = "Atom:67, RWM:60, Max(10):msctls_hotkey32, Max(8):OleDde";
  std::string desktop_heap =
      "%SystemRoot%\\system32\\csrss.exe ObjectDirectory=\\Windows SharedSection=1024,20480,768";
  std::vector<ServiceRow> services;
  std::vector<std::pair<std::string, std::string>> helpers;
  std::vector<std::pair<std::string, std::string>> run;        // Run values
  std::vector<std::pair<std::string, std::string>> antivirus;  // name, productState
  bool firewall_on = true, firewall_manager = true;
  std::vector<std::string> digests;
  std::vector<RunEntry> run_log;
  std::set<std::string> files;
  std::map<std::string, std::string> damaged;
};

Machine CleanMachine() {
  Machine m;
  m.os.display_name = "Windows 10 x64", m.os.major = 10, m.os.build = 19045;
  m.os.has_computer_name = true, m.os.computer_name = "PC-7", m.os.wow64 = true;
  m.os.memory[0] = 8192 * kMiB, m.os.memory[1] = 4096 * kMiB;
  m.os.memory[5] = 12288 * kMiB, m.os.memory[6] = 6144 * kMiB;
  m.os.system_drive = "C:", m.os.has_disk = true;
  m.os.disk_total = 500107862016, m.os.disk_free_to_caller = 200ll << 30;
  m.os.session_user = "Alice", m.os.process_user = "Alice", m.os.integrity_rid = 0x3000;
  m.products = {{"ZTN", "8.1.0.22", "8.1.0.22", "2333850"}};
  const std::string md5 = std::string(32, 'a');
  m.services = {
      {"Zentrix Tune Service 8", 0x10, 4, 0, 2,
       "\"C:\\Program Files\\Zentrix Tune 8\\ZentrixTuneService8.exe\"",
       ServiceFileFactsText("8.1.0.22", md5)},
      {"Disk", 0x1, 4, 0, 0, "\\SystemRoot\\System32\\drivers\\disk.sys",
       ServiceFileFactsText("10.0.19041.1", md5)},
  };
  m.helpers = {{"Helper Object", "C:\\Program Files\\Helper\\helper.dll"}};
  m.run = {{"SecurityHealth", "%windir%\\system32\\SecurityHealthSystray.exe"}};
  m.antivirus = {{"Windows Defender", "397568"}};
  const std::string folder = "C:\\Program Files\\Kovra\\Nimbrel Fetch\\";
  m.digests = {DigestLine(folder + "NimbrelFetch.exe", md5),
               DigestLine(folder + "Database\\nbFetch.dbd", md5),
               DigestLine(folder + "Update\\Update.ini", md5)};
  auto entry = [](RunEntryKind kind, const char* name, int64_t ms) {
    return RunEntry{0, ms, kind, name, RunOutcome::kOk, 1, ""};
  };
  m.run_log = {entry(RunEntryKind::kRun, "run", 12000),
               entry(RunEntryKind::kStage, "stage 2", 9000)};
  for (const char* step : {"os summary", "product summary", "process table", "services and drivers",
                           "browser helpers"})
    m.run_log.push_back(entry(RunEntryKind::kStep, (std::string("stage 2/") + step).c_str(), 900));
  m.run_log.push_back(entry(RunEntryKind::kStage, "stage 4", 3000));
  m.run_log.push_back(entry(RunEntryKind::kStep, "stage 4/security state", 100));
  namespace files = report_files;
  m.files = {files::kMainInfo, files::kErrorLog, files::kRunLog,    files::kUninstall,
             files::kServices, files::kDigests,  files::kSystemInfo};
  return m;
}

std::string MainInfoText(const Machine& m) {
  StringList info{"Version:1.0.0.0", "Date:12/9/2026 9:46:03 PM"};
  AppendList(info, RenderOsSummary(m.os));
  StringList products{StarRule()};
  for (const auto& p : m.products)
    AddProductBlock(products, p[0], p[1], std::stoull(p[3]), p[2]);
  AppendList(info, products);
  info.push_back(StarRule());
  const std::string vm = VirtualMemoryText(1ull << 30, 2ull << 30, 1ull << 30, 4ull << 30,
                                           100ull << 30, 500ull << 30, ".");
  info.push_back(ProcessTableText({}, ".", vm, m.atoms, m.desktop_heap));
  info.push_back(StarRule());
  for (const ServiceRow& r : m.services)
    info.push_back(ServiceRowText(r));
  info.push_back(StarRule());
  info.insert(info.end(), {"", "===== BHOs =====", ""});
  for (const auto& [name, server] : m.helpers)
    info.push_back(BrowserHelperLine(name, server));
  AutorunsBlock autoruns;
  autoruns.Section("---------- Run ----------");
  for (const auto& [name, data] : m.run)
    autoruns.Add(RunValueLine(name, data));
  AppendList(info, autoruns.Take());
  info.push_back(StarRule());
  info.push_back("[AntiVirusProduct]");
  for (const auto& [name, state] : m.antivirus)
    AppendList(info, SecurityProductGroup(name, state));
  info.insert(info.end(),
              {"", "[AntiSpywareProduct]", "", "[FirewallProduct]", "", "[Windows FireWall]"});
  AppendList(info,
             FirewallStateLines(m.firewall_on, m.firewall_on, m.firewall_on, m.firewall_manager));
  std::string text;
  for (const std::string& line : info)
    text += line + "\r\n";
  return text;
}

// The machine's report loaded as `check` loads one.
std::unique_ptr<CheckDatabase> Load(const Machine& m) {
  auto db = std::make_unique<CheckDatabase>();
  std::string error;
  EXPECT_TRUE(db->Open(error)) << error;
  for (const std::string& f : m.files)
    db->AddFile("Users/anna/AppData/Local/Temp/GetInfoDir/" + f, 100);
  auto add = [&](SourceFile source, const std::string& text) {
    for (const Record& r : ParseText(source, text))
      db->AddRecord(r);
  };
  if (m.files.count(report_files::kMainInfo))
    add(SourceFile::kMainInfo, MainInfoText(m));
  if (m.files.count(report_files::kDigests)) {
    std::string text;
    for (const std::string& line : m.digests)
      text += line + "\r\n";
    add(SourceFile::kDigests, text);
  }
  if (m.files.count(report_files::kRunLog)) {
    const StringList lines = RunLogLines(m.run_log);
    db->AddRunLog(std::vector<std::string>(lines.begin(), lines.end()));
  }
  for (const auto& [file, problem] : m.damaged)
    db->AddReadProblem(file, problem);
  EXPECT_TRUE(db->Finish(error)) << error;
  return db;
}

std::vector<Rule> RulesFolder() {
  std::vector<std::string> problems;
  std::vector<Rule> rules = LoadRules({}, problems);
  EXPECT_EQ(problems, std::vector<std::string>{});
  return rules;
}

const Rule* RuleOf(const std::vector<Rule>& rules, const std::string& id) {
  for (const Rule& r : rules) {
    if (r.id == id)
      return &r;
  }
  return nullptr;
}

using Change = std::function<void(Machine&)>;

struct RuleCase {
  const char* rule;
  bool fires;
  const char* what;
  Change change;
};

ServiceRow& ProductService(Machine& m) {
  return m.services[0];
}

const RuleCase kRuleCases[] = {
    {"product-service-stopped", true, "stopped", [](Machine& m) { ProductService(m).state = 1; }},
    {"product-service-stopped", true, "disabled",
     [](Machine& m) { ProductService(m).start_type = 4; }},
    {"product-service-stopped", false, "running", [](Machine&) {}},
    {"product-service-missing", true, "no service",
     [](Machine& m) { m.services.erase(m.services.begin()); }},
    {"product-service-missing", false, "registered", [](Machine&) {}},
    {"product-versions-differ", true, "differ", [](Machine& m) { m.products[0][2] = "8.0.0.1"; }},
    {"product-versions-differ", false, "same", [](Machine&) {}},
    {"product-file-missing", true, "Unknown",
     [](Machine& m) { m.products[0][2] = "Unknown", m.products[0][3] = "0"; }},
    {"product-file-missing", false, "there", [](Machine&) {}},
    {"updater-files-missing", true, "no database",
     [](Machine& m) { m.digests.erase(m.digests.begin() + 1); }},
    {"updater-files-missing", false, "whole", [](Machine&) {}},
    {"antivirus-several-enabled", true, "two",
     [](Machine& m) {
       m.antivirus.push_back({"Other AV", "266240"});
     }},
    {"antivirus-several-enabled", false, "one enabled, one off",
     [](Machine& m) {
       m.antivirus.push_back({"Other AV", "393232"});
     }},
    {"antivirus-none-enabled", true, "none registered", [](Machine& m) { m.antivirus.clear(); }},
    {"antivirus-none-enabled", true, "only a disabled one",
     [](Machine& m) {
       m.antivirus = {{"Old AV", "393232"}};
     }},
    {"antivirus-none-enabled", false, "one enabled", [](Machine&) {}},
    {"antivirus-out-of-date", true, "enabled, old signatures",
     [](Machine& m) {
       m.antivirus = {{"Old AV", "397584"}};
     }},
    {"antivirus-out-of-date", false, "current", [](Machine&) {}},
    {"firewall-off", true, "off", [](Machine& m) { m.firewall_on = false; }},
    {"firewall-off", false, "on", [](Machine&) {}},
    {"firewall-off", false, "state unknown",
     [](Machine& m) { m.firewall_on = false, m.firewall_manager = false; }},
    {"firewall-unknown", true, "no manager", [](Machine& m) { m.firewall_manager = false; }},
    {"firewall-unknown", false, "manager", [](Machine&) {}},
    {"autostart-from-temp", true, "temp",
     [](Machine& m) {
       m.run.push_back({"Upd", "C:\\Users\\anna\\AppData\\Local\\Temp\\u.exe"});
     }},
    {"autostart-from-temp", true, "downloads",
     [](Machine& m) {
       m.run.push_back({"Setup", "C:\\Users\\anna\\Downloads\\setup.exe /s"});
     }},
    {"autostart-from-temp", false, "program files",
     [](Machine& m) {
       m.run.push_back({"Tool", "C:\\Program Files\\Tool\\tool.exe"});
     }},
    {"autostart-from-profile", true, "appdata",
     [](Machine& m) {
       m.run.push_back({"Chat", "C:\\Users\\anna\\AppData\\Roaming\\c.exe"});
     }},
    {"autostart-from-profile", false, "temp is the other rule's",
     [](Machine& m) {
       m.run.push_back({"Upd", "C:\\Users\\anna\\AppData\\Local\\Temp\\u.exe"});
     }},
    {"helper-without-server", true, "no class",
     [](Machine& m) {
       m.helpers.push_back({"", "C:\\x\\gone.dll"});
     }},
    {"helper-without-server", false, "complete", [](Machine&) {}},
    {"driver-without-version", true, "vendor folder",
     [](Machine& m) {
       m.services.push_back({"Odd", 0x1, 4, 0, 1, "D:\\Vendor\\odd.sys",
                             ServiceFileFactsText("", std::string(32, 'b'))});
     }},
    {"driver-without-version", false, "versioned", [](Machine&) {}},
    {"system-drive-full", true, "below 1 GB",
     [](Machine& m) { m.os.disk_free_to_caller = 512ll << 20; }},
    {"system-drive-full", true, "below 5 %",
     [](Machine& m) { m.os.disk_free_to_caller = 20ll << 30; }},
    {"system-drive-full", false, "enough", [](Machine&) {}},
    {"page-file-low", true, "5 % free", [](Machine& m) { m.os.memory[6] = 600 * kMiB; }},
    {"page-file-low", false, "half free", [](Machine&) {}},
    {"memory-low", true, "2 % free", [](Machine& m) { m.os.memory[1] = 160 * kMiB; }},
    {"memory-low", false, "half free", [](Machine&) {}},
    {"atoms-near-limit", true, "atoms",
     [](Machine& m) { m.atoms = "Atom:15000, RWM:60, Max(14000):Leaky, Max(8):OleDde"; }},
    {"atoms-near-limit", true, "registered names",
     [](Machine& m) { m.atoms = "Atom:100, RWM:14500, Max(10):msctls_hotkey32, Max(8):OleDde"; }},
    {"atoms-near-limit", false, "few", [](Machine&) {}},
    {"desktop-heap-low", true, "64-bit below its default",
     [](Machine& m) { m.desktop_heap = "csrss.exe SharedSection=1024,3072,512"; }},
    {"desktop-heap-low", true, "32-bit below its default",
     [](Machine& m) {
       m.os.wow64 = false, m.desktop_heap = "csrss.exe SharedSection=1024,2048,512";
     }},
    {"desktop-heap-low", false, "32-bit default",
     [](Machine& m) {
       m.os.wow64 = false, m.desktop_heap = "csrss.exe SharedSection=1024,3072,512";
     }},
    {"desktop-heap-low", false, "64-bit default", [](Machine&) {}},
    {"stage-failed", true, "stage 4",
     [](Machine& m) {
       m.run_log[7].outcome = RunOutcome::kFailed, m.run_log[7].detail = "Access denied";
     }},
    {"stage-failed", false, "all ok", [](Machine&) {}},
    {"step-slow", true, "31 s", [](Machine& m) { m.run_log[5].ms = 31000; }},
    {"step-slow", false, "quick", [](Machine&) {}},
    {"collector-noted-failures", true, "a held file",
     [](Machine& m) {
       m.run_log.push_back({9500, 0, RunEntryKind::kNote, "stage 4/product logs",
                            RunOutcome::kSkipped, 3, "ztn.log: held by another program"});
     }},
    {"collector-noted-failures", false, "none", [](Machine&) {}},
    {"report-files-missing", true, "no services.txt",
     [](Machine& m) { m.files.erase(report_files::kServices); }},
    {"report-files-missing", false, "all there", [](Machine&) {}},
    {"report-files-damaged", true, "cut",
     [](Machine& m) { m.damaged[report_files::kUninstall] = "uninstall.txt: CRC mismatch"; }},
    {"report-files-damaged", false, "whole", [](Machine&) {}},
    {"tool-bug-report", true, "bugreport.txt", [](Machine& m) { m.files.insert("bugreport.txt"); }},
    {"tool-bug-report", true, "GetInfoBugReport.txt",
     [](Machine& m) { m.files.insert("GetInfoBugReport.txt"); }},
    {"tool-bug-report", false, "none", [](Machine&) {}},
    {"windows-unsupported", true, "Vista",
     [](Machine& m) { m.os.major = 6, m.os.minor = 0, m.os.display_name = "Windows Vista"; }},
    {"windows-unsupported", true, "XP",
     [](Machine& m) { m.os.major = 5, m.os.minor = 1, m.os.display_name = "Windows XP"; }},
    {"windows-unsupported", false, "Windows 7",
     [](Machine& m) { m.os.major = 6, m.os.minor = 1, m.os.display_name = "Windows 7"; }},
};

TEST(ReportCheck, EveryRuleFiresOnItsProblemAndNotWithoutIt) {
  const std::vector<Rule> rules = RulesFolder();
  ASSERT_GE(rules.size(), 20u);
  std::map<std::string, std::set<bool>> covered;
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + c.what);
    const Rule* rule = RuleOf(rules, c.rule);
    ASSERT_NE(rule, nullptr) << "no rule of this id in the rules folder";
    covered[c.rule].insert(c.fires);
    Machine m = CleanMachine();
    c.change(m);
    const CheckResult result = Load(m)->Run({*rule});
    EXPECT_EQ(result.problems, std::vector<std::string>{});
    EXPECT_TRUE(result.not_checked.empty()) << result.not_checked.front().reason;
    ASSERT_EQ(result.findings.size(), c.fires ? 1u : 0u);
    if (c.fires) {
      const Finding& f = result.findings[0];
      EXPECT_EQ(f.rule_id, c.rule);
      EXPECT_EQ(f.severity, rule->severity);
      ASSERT_FALSE(f.evidence.empty());
      EXPECT_FALSE(f.evidence[0].file.empty());
    }
  }
  // A rule without a case where it fires and one where it does not fails here.
  for (const Rule& r : rules)
    EXPECT_EQ(covered[r.id], (std::set<bool>{false, true})) << r.id << " lacks a case";
}

TEST(ReportCheck, ACleanMachineGivesNothingAboveInfo) {
  const CheckResult result = Load(CleanMachine())->Run(RulesFolder());
  EXPECT_EQ(result.problems, std::vector<std::string>{});
  EXPECT_EQ(CountAtLeast(result, Severity::kWarning), 0u)
      << (result.findings.empty() ? "" : result.findings[0].rule_id);
  // Every rule can be judged on this report.
  for (const NotChecked& n : result.not_checked)
    ADD_FAILURE() << n.rule_id << ": " << n.reason;
}

// Rules the test writes; the folder's name is in every message.
TEST(ReportCheck, ABrokenRuleIsNamedWithItsLineAndTheOthersRun) {
  const std::string good =
      "-- id: good\n-- severity: info\n-- title: t\n-- advice: a\n-- needs: system\n"
      "SELECT at_file AS file, at_line AS line FROM system\n";
  const struct {
    const char* name;
    std::string text;
    std::string problem;  // its start
  } kCases[] = {
      {"bad-sql.sql",
       "-- id: bad-sql\n-- severity: info\n-- title: t\n-- advice: a\n-- needs: system\n\n"
       "SELECT at_file AS file,\n  at_line AS line\nFROM systm\n",
       "mine/bad-sql.sql:7: bad-sql: no such table: systm"},
      {"no-line.sql",
       "-- id: no-line\n-- severity: info\n-- title: t\n-- advice: a\n-- needs: system\n"
       "SELECT at_file AS file FROM system\n",
       "mine/no-line.sql:6: no-line: the statement gives no column \"line\""},
      {"writes.sql",
       "-- id: writes\n-- severity: info\n-- title: t\n-- advice: a\n-- needs: system\n"
       "DELETE FROM system\n",
       "mine/writes.sql:6: writes: only reading is allowed"},
      {"two.sql",
       "-- id: two\n-- severity: info\n-- title: t\n-- advice: a\n-- needs: system\n"
       "SELECT 1 AS file, 2 AS line; SELECT 3\n",
       "mine/two.sql:6: two: one statement at a time"},
      {"unbound.sql",
       "-- id: unbound\n-- severity: info\n-- title: t\n-- advice: a\n-- needs: system\n"
       "SELECT at_file AS file, at_line AS line FROM system WHERE memory_mb < :limit\n",
       "mine/unbound.sql:6: unbound: the parameter :limit is no threshold"},
      {"severe.sql",
       "-- id: severe\n-- severity: urgent\n-- title: t\n-- advice: a\n-- needs: system\nSELECT "
       "1\n",
       "mine/severe.sql:2: severity is critical, warning or info"},
      {"no-advice.sql",
       "-- id: no-advice\n-- severity: info\n-- title: t\n-- needs: system\nSELECT 1\n",
       "mine/no-advice.sql:1: the header \"advice\" is missing"},
      {"typo.sql",
       "-- id: typo\n-- severity: info\n-- title: t\n-- advise: a\n-- needs: system\nSELECT 1\n",
       "mine/typo.sql:4: no header \"advise\""},
      {"renamed.sql",
       "-- id: other\n-- severity: info\n-- title: t\n-- advice: a\n-- needs: system\nSELECT 1\n",
       "mine/renamed.sql:1: the rule other is in a file of another name"},
      {"good.sql", good, "mine/good.sql:1: the id good is taken by first/good.sql"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Rule> rules;
    std::vector<std::string> problems;
    AddRules({{"first/good.sql", good}, {std::string("mine/") + c.name, c.text}}, rules, problems);
    const CheckResult result = Load(CleanMachine())->Run(rules);
    problems.insert(problems.end(), result.problems.begin(), result.problems.end());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].substr(0, c.problem.size()), c.problem) << problems[0];
    // The good rule ran all the same.
    ASSERT_FALSE(result.findings.empty());
    EXPECT_EQ(result.findings[0].rule_id, "good");
  }
}

TEST(ReportCheck, AFolderOfRulesAddsToTheBuiltInOnesAndItsBrokenFileIsNamed) {
  const fs::path folder = fs::temp_directory_path() / "kovra_check_rules_test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "mine.sql") << "-- id: mine\n-- severity: warning\n-- title: t\n"
                                        "-- advice: a\n-- needs: nothing\n"
                                        "SELECT name AS file, NULL AS line FROM files\n";
  std::ofstream(folder / "broken.sql") << "-- id: broken\nSELECT\n";
  std::ofstream(folder / "firewall-off.sql") << "-- id: firewall-off\n-- severity: info\n"
                                                "-- title: t\n-- advice: a\n-- needs: nothing\n"
                                                "SELECT 1 AS file, 1 AS line\n";
  std::vector<std::string> problems;
  const std::vector<Rule> rules = LoadRules({folder.string()}, problems);
  fs::remove_all(folder);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("broken.sql:"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("firewall-off.sql:1: the id firewall-off is taken by "
                             "rules/firewall-off.sql"),
            std::string::npos)
      << problems[1];
  ASSERT_NE(RuleOf(rules, "mine"), nullptr);
  EXPECT_EQ(RuleOf(rules, "firewall-off")->severity, Severity::kCritical);
  EXPECT_EQ(rules.size(), BuiltInRuleFiles().size() + 1);
}

TEST(ReportCheck, WhatTheReportCannotFeedIsNotCheckedWithItsReason) {
  const std::vector<Rule> rules = RulesFolder();
  const struct {
    const char* what;
    Change change;
    std::vector<std::string> not_checked;
    const char* reason;  // part of every reason
  } kCases[] = {
      {"an old report without the run log",
       [](Machine& m) { m.files.erase(report_files::kRunLog); },
       {"collector-noted-failures", "stage-failed", "step-slow"},
       "GetInfoRun.txt is not in the report"},
      {"the security step failed",
       [](Machine& m) {
         m.run_log[8].outcome = RunOutcome::kFailed, m.run_log[8].detail = "WMI hangs";
       },
       {"antivirus-none-enabled", "antivirus-out-of-date", "antivirus-several-enabled",
        "firewall-off", "firewall-unknown"},
       "the step stage 4/security state failed: WMI hangs"},
      {"stage 2 failed before the services were listed",
       [](Machine& m) {
         m.run_log.erase(m.run_log.begin() + 5, m.run_log.begin() + 7);
         m.run_log[1].outcome = RunOutcome::kFailed, m.run_log[1].detail = "Invalid data type";
       },
       {"driver-without-version", "helper-without-server", "product-service-missing",
        "product-service-stopped"},
       "stage 2 failed before stage 2/"},
      {"no updater digests",
       [](Machine& m) { m.files.erase(report_files::kDigests); },
       {"updater-files-missing"},
       "NFMD5.txt is not in the report"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Machine m = CleanMachine();
    c.change(m);
    const CheckResult result = Load(m)->Run(rules);
    std::vector<std::string> ids;
    for (const NotChecked& n : result.not_checked) {
      ids.push_back(n.rule_id);
      EXPECT_NE(n.reason.find(c.reason), std::string::npos) << n.rule_id << ": " << n.reason;
      for (const Finding& f : result.findings)
        EXPECT_NE(f.rule_id, n.rule_id);
    }
    EXPECT_EQ(ids, c.not_checked);
  }
}

}  // namespace
}  // namespace kovra
