// The bug report's numbers and times as its lines give them, and the file's cap: a report cut
// section by section from its end, the oldest reports dropped whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/bug_report_text.h"

namespace kovra {
namespace {

std::string Built(void (*build)(FixedText&)) {
  char block[128];
  FixedText text(block, sizeof block);
  build(text);
  return std::string(text.View());
}

TEST(BugReportText, NumbersAndTimes) {
  struct Case {
    void (*build)(FixedText&);
    const char* expected;
  };
  const Case cases[] = {
      {[](FixedText& t) { t.AddHex(0xC0000005); }, "0xC0000005"},
      {[](FixedText& t) { t.AddHex(0x10); }, "0x00000010"},
      {[](FixedText& t) { t.AddHex(0x14C9, 1); }, "0x14C9"},
      {[](FixedText& t) { t.AddHex(0, 1); }, "0x0"},
      {[](FixedText& t) { t.AddHex(0x123456789ABCDEF0ull, 16); }, "0x123456789ABCDEF0"},
      {[](FixedText& t) { t.AddDecimal(0); }, "0"},
      {[](FixedText& t) { t.AddDecimal(4294967296ull); }, "4294967296"},
      {[](FixedText& t) { t.AddUnixTime(0); }, "1970-01-01 00:00:00"},
      {[](FixedText& t) { t.AddUnixTime(1208132529); }, "2008-04-14 00:22:09"},
      {[](FixedText& t) { t.AddUnixTime(951782400); }, "2000-02-29 00:00:00"},
      {[](FixedText& t) { t.AddUnixTime(4294967295u); }, "2106-02-07 06:28:15"},
      {[](FixedText& t) { t.AddSectionLine("System"); }, "--- System ---\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Built(c.build), c.expected);
}

TEST(BugReportText, WhatDoesNotFitIsDroppedAndSaid) {
  char block[8];
  FixedText text(block, sizeof block);
  text.Add("0123456");
  EXPECT_FALSE(text.Full());
  text.AddHex(0xABCD);
  EXPECT_TRUE(text.Full());
  EXPECT_EQ(text.View(), "01234560");
  text.Truncate(3);
  EXPECT_EQ(text.View(), "012");
}

// A report whose sections have the given sizes of filler.
std::string Report(const std::string& mark, std::initializer_list<size_t> sizes) {
  std::string report = std::string(kBugReportBegin) + "\r\nVersion: " + mark + "\r\n";
  const char* titles[] = {"Exception", "Registers", "Modules", "System", "Processes", "Run log"};
  size_t i = 0;
  for (const size_t size : sizes)
    report += "--- " + std::string(titles[i++]) + " ---\r\n" + std::string(size, 'x') + "\r\n";
  return report + std::string(kBugReportEnd) + "\r\n";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST(BugReportText, OneReportFitsTheCap) {
  struct Case {
    const char* name;
    std::string report;
    size_t cap;
    const char* cut;  // the cut line's titles, or nullptr for a report kept whole
    const char* last_kept;
  };
  const Case cases[] = {
      {"fits", Report("a", {10, 10}), 1000, nullptr, "Registers"},
      {"last section", Report("a", {100, 100, 100, 2000}), 1000, "System", "Modules"},
      {"two from the end", Report("a", {100, 100, 700, 100}), 900, "Modules, System", "Registers"},
      {"the header only", Report("a", {2000}), 300, "Exception", nullptr},
      {"the first section large", Report("a", {2000, 10, 10, 10, 10, 10}), 500,
       "Exception, Registers, Modules, System, Processes, Run log", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fitted = FitBugReport(c.report, c.cap);
    EXPECT_LE(fitted.size(), c.cap);
    EXPECT_TRUE(fitted.starts_with(kBugReportBegin));
    EXPECT_TRUE(fitted.ends_with(std::string(kBugReportEnd) + "\r\n"));
    if (c.cut == nullptr) {
      EXPECT_EQ(fitted, c.report);
    } else {
      EXPECT_NE(fitted.find(std::string("[cut: ") + c.cut +
                            "; the report passed 100000 bytes]\r\n" + std::string(kBugReportEnd)),
                std::string::npos)
          << fitted.substr(0, 300);
    }
    if (c.last_kept != nullptr) {
      EXPECT_NE(fitted.find(std::string("--- ") + c.last_kept + " ---"), std::string::npos);
    }
  }
  // A header alone larger than the cap still ends as a report does.
  const std::string huge = std::string(kBugReportBegin) + "\r\n" + std::string(500, 'h') +
                           "\r\n--- Exception ---\r\n" + std::string(kBugReportEnd) + "\r\n";
  const std::string fitted = FitBugReport(huge, 200);
  EXPECT_EQ(fitted.size(), 200u);
  EXPECT_TRUE(fitted.ends_with(std::string(kBugReportEnd) + "\r\n"));
}

TEST(BugReportText, AppendsDropTheOldestReportsWhole) {
  struct Case {
    const char* name;
    std::string existing;
    std::string report;
    size_t cap;
    size_t reports;  // in the file afterwards
  };
  const std::string small = Report("old", {100});
  const Case cases[] = {
      {"first", "", Report("new", {100}), 1000, 1},
      {"room for both", small, Report("new", {100}), 1000, 2},
      {"the oldest goes", small + small + small, Report("new", {300}), 700, 2},
      {"all go", small + small, Report("new", {900}), 1000, 1},
      {"text before the first report goes first", "stray\r\n" + small, Report("new", {100}),
       small.size() + Report("new", {100}).size(), 2},
      {"a large new report cut, the old one kept beside it", small, Report("new", {100, 5000}),
       1000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = AppendBugReport(c.existing, c.report, c.cap);
    EXPECT_LE(file.size(), c.cap);
    EXPECT_EQ(Count(file, std::string(kBugReportBegin)), c.reports);
    EXPECT_TRUE(file.starts_with(kBugReportBegin));
    EXPECT_NE(file.find("Version: new"), std::string::npos);
  }
}

TEST(BugReportText, FiftyAppendsStayUnderTheCapAndTheNewestIsWhole) {
  std::string file;
  std::string newest;
  for (int i = 0; i < 50; ++i) {
    newest = Report("run " + std::to_string(i), {1000, 500, 4000, 300, 3000 + 97 * size_t(i), 200});
    file = AppendBugReport(file, newest);
    ASSERT_LE(file.size(), kBugReportCap) << i;
  }
  EXPECT_TRUE(file.ends_with(newest));
  EXPECT_TRUE(file.starts_with(kBugReportBegin));
  EXPECT_GT(Count(file, std::string(kBugReportBegin)), 1u);
}

}  // namespace
}  // namespace kovra
