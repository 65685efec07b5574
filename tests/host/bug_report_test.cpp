#include "crash/bug_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bug_report_fixture.h"

namespace kovra {
namespace {

using test::BugReportFileText;
using test::BugReportLines;
using test::FixtureReport;

TEST(BugReport, WholeReportAsTheWriterWritesIt) {
  const BugReportText text = ParseBugReport(BugReportFileText({FixtureReport()}));
  ASSERT_EQ(text.reports.size(), 1u);
  EXPECT_TRUE(text.not_understood.empty());
  const BugReport& r = text.reports[0];
  EXPECT_TRUE(r.complete);
  EXPECT_TRUE(r.not_understood.empty()) << r.not_understood.front();
  EXPECT_EQ(r.time_utc, "2026-12-11 18:20:05");
  EXPECT_EQ(r.build_id, "0123456789abcdef0123456789abcdef-1");
  EXPECT_EQ(r.ProgramModule(), "GetKovraInfo.exe");
  EXPECT_EQ(r.code, "0xC0000005 access violation");
  EXPECT_EQ(r.access, "writing address 0x00000010");
  EXPECT_EQ(r.exception_lines.size(), 4u);
  EXPECT_EQ(r.registers.size(), 2u);
  ASSERT_EQ(r.stacks.size(), 2u);
  EXPECT_TRUE(r.stacks[0].faulting);
  EXPECT_EQ(r.stacks[0].thread, "0x000004D2");
  EXPECT_EQ(r.stacks[0].frames.size(), 4u);
  EXPECT_FALSE(r.stacks[1].faulting);
  EXPECT_EQ(r.stacks[1].thread, "0x00000520");
  ASSERT_EQ(r.modules.size(), 3u);
  EXPECT_EQ(r.modules[1].base, 0x7C800000u);
  EXPECT_EQ(r.modules[1].time_stamp, "2008-04-14 00:12:09");
  EXPECT_EQ(r.modules[2].time_stamp, "unknown");
  EXPECT_EQ(r.modules[2].path, "C:\\Program Files\\Faulty Co\\faulty.dll");
  ASSERT_EQ(r.sections.size(), 3u);
  EXPECT_EQ(r.sections[0].title, "System");
  // A heading inside the process table's text is a line of that text.
  EXPECT_EQ(r.sections[1].title, "Processes");
  EXPECT_EQ(r.sections[1].lines.front(), "--- Processes (2) ---");
  EXPECT_EQ(r.sections[2].title, "Run log");
  EXPECT_EQ(r.ExceptionLine(), "0xC0000005 access violation at faulty.dll+0x14C9");
}

TEST(BugReport, FrameLines) {
  struct Case {
    const char* line;
    bool ok;
    unsigned index = 0;
    uint64_t address = 0;
    bool in_module = false;
    const char* module = "";
    uint32_t offset = 0;
    const char* export_name = "";
    uint32_t export_offset = 0;
    bool scanned = false;
  };
  const Case cases[] = {
      {"#00 0x6A3014C9 faulty.dll+0x14C9 DllGetClassObject+0x19", true, 0, 0x6A3014C9, true,
       "faulty.dll", 0x14C9, "DllGetClassObject", 0x19, false},
      {"#01 0x0040A1B2 GetKovraInfo.exe+0xA1B2", true, 1, 0x0040A1B2, true, "GetKovraInfo.exe",
       0xA1B2, "", 0, false},
      {"#02 0x0040B000 GetKovraInfo.exe+0xB000 (scanned)", true, 2, 0x0040B000, true,
       "GetKovraInfo.exe", 0xB000, "", 0, true},
      {"#03 0x12345678 ?", true, 3, 0x12345678, false, "", 0, "", 0, false},
      {"#04 0x12345678 ? (scanned)", true, 4, 0x12345678, false, "", 0, "", 0, true},
      {"#12 0x01001234 My Tool.dll+0x1234 Start+0x4 (scanned)", true, 12, 0x01001234, true,
       "My Tool.dll", 0x1234, "Start", 0x4, true},
      {"#05 0x0040a1b2 getkovrainfo.exe+0xa1b2", true, 5, 0x0040A1B2, true, "getkovrainfo.exe",
       0xA1B2, "", 0, false},
      {"#00 ...", false},
      {"#00 0x6A3014C9", false},
      {"#xx 0x6A3014C9 faulty.dll+0x14C9", false},
      {"00 0x6A3014C9 faulty.dll+0x14C9", false},
      {"#06 0x00007FF6A3014C90 Tool64.exe+0x14C90", true, 6, 0x00007FF6A3014C90, true, "Tool64.exe",
       0x14C90},
      {"#00 0x100007FF6A3014C90 Tool64.exe+0x14C90", false},
      {"#00 0x6A3014C9 faulty.dll+0x100000000", false},
      {"#00 0x6A3014C9 faulty.dll", false},
      {"#00 0x6A3014C9 faulty.dll+0xZZ", false},
      {"#00 0x6A3014C9 faulty.dll+0x14C9 DllGetClassObject", false},
      {"#00 0x6A3014C9 faulty.dll+0x14C9 two words+0x1", false},
  };
  for (const Case& c : cases) {
    BugFrame f;
    ASSERT_EQ(ParseBugFrame(c.line, f), c.ok) << c.line;
    if (!c.ok)
      continue;
    EXPECT_EQ(f.index, c.index) << c.line;
    EXPECT_EQ(f.address, c.address) << c.line;
    EXPECT_EQ(f.in_module, c.in_module) << c.line;
    EXPECT_EQ(f.module, c.module) << c.line;
    EXPECT_EQ(f.offset, c.offset) << c.line;
    EXPECT_EQ(f.export_name, c.export_name) << c.line;
    EXPECT_EQ(f.export_offset, c.export_offset) << c.line;
    EXPECT_EQ(f.scanned, c.scanned) << c.line;
  }
}

// Damaged and unusual text: what is still read, and what is named as not understood.
TEST(BugReport, DamagedText) {
  const std::string whole = BugReportFileText({FixtureReport()});
  struct Case {
    const char* name;
    std::function<std::string()> text;
    size_t reports;
    bool last_complete;
    size_t not_understood;  // in the last report
    size_t outside;         // lines outside every report
    size_t faulting_frames;
  };
  const Case cases[] = {
      {"empty", [] { return std::string(); }, 0, false, 0, 0, 0},
      {"binary", [] { return std::string("\x01\x02\xFF\x00zz\n\n", 7); }, 0, false, 0, 1, 0},
      {"cut in the middle of the stack", [&] { return whole.substr(0, whole.find("#02 ")); }, 1,
       false, 0, 0, 2},
      {"cut in the middle of a line", [&] { return whole.substr(0, whole.find("#02 ") + 9); }, 1,
       false, 1, 0, 2},
      {"LF line ends and a byte-order mark",
       [] {
         std::string text = "\xEF\xBB\xBF";
         for (const std::string& l : BugReportLines(FixtureReport()))
           text += l + "\n";
         return text;
       },
       1, true, 0, 0, 4},
      {"text before the first report", [&] { return "stray line\r\nanother\r\n\r\n" + whole; }, 1,
       true, 0, 2, 4},
      {"a frame out of shape",
       [] {
         FixtureReport r;
         std::vector<std::string> lines = BugReportLines(r);
         std::string text;
         for (const std::string& l : lines)
           text += (l.rfind("#01 ", 0) == 0 ? "#01 garbage" : l) + "\r\n";
         return text;
       },
       1, true, 1, 0, 3},
      {"an unknown header field and an unknown exception line",
       [&] {
         std::string text = whole;
         text.insert(text.find("Program:"), "Colour: blue\r\n");
         text.insert(text.find("Thread:"), "Mood: bad\r\n");
         return text;
       },
       1, true, 2, 0, 4},
      {"a new report before the end of the last one",
       [&] { return whole.substr(0, whole.find("--- Modules")) + whole; }, 2, true, 0, 0, 4},
      {"a report cut to fit",
       [] {
         FixtureReport r;
         r.cut = "[cut: Processes, Run log; the report passed 100000 bytes]";
         return BugReportFileText({r});
       },
       1, true, 0, 0, 4},
      {"two reports", [&] { return whole + whole; }, 2, true, 0, 0, 4},
      {"a line without an end",
       [] { return "=== GetKovraInfo bug report ===\r\n" + std::string(200000, 'x'); }, 1, false, 1,
       0, 0},
  };
  for (const Case& c : cases) {
    const BugReportText text = ParseBugReport(c.text());
    ASSERT_EQ(text.reports.size(), c.reports) << c.name;
    EXPECT_EQ(text.not_understood.size(), c.outside) << c.name;
    if (c.reports == 0)
      continue;
    const BugReport& r = text.reports.back();
    EXPECT_EQ(r.complete, c.last_complete) << c.name;
    EXPECT_EQ(r.not_understood.size(), c.not_understood) << c.name;
    EXPECT_EQ(r.stacks.empty() ? 0u : r.stacks[0].frames.size(), c.faulting_frames) << c.name;
    for (const std::string& n : r.not_understood)
      EXPECT_LE(n.size(), 140u) << c.name;
  }
}

TEST(BugReport, LineNumbersOfWhatWasNotUnderstood) {
  const BugReportText text =
      ParseBugReport("junk\r\n=== GetKovraInfo bug report ===\r\nVersion: 1\r\nnonsense\r\n");
  ASSERT_EQ(text.reports.size(), 1u);
  EXPECT_EQ(text.reports[0].first_line, 2u);
  EXPECT_EQ(text.not_understood, std::vector<std::string>{"line 1: junk"});
  EXPECT_EQ(text.reports[0].not_understood, std::vector<std::string>{"line 4: nonsense"});
}

TEST(BugReport, ExceptionLine) {
  struct Case {
    std::vector<std::string> exception;
    const char* line;
  };
  const Case cases[] = {
      {{"Code: 0xC0000005 access violation", "At: 0x6A3014C9 faulty.dll+0x14C9"},
       "0xC0000005 access violation at faulty.dll+0x14C9"},
      {{"Code: terminate", "Reason: a pure virtual call"}, "terminate: a pure virtual call"},
      {{"Code: 0xE06D7363 C++ exception: std::bad_alloc", "At: 0x7C812AFB kernel32.dll+0x12AFB"},
       "0xE06D7363 C++ exception: std::bad_alloc at kernel32.dll+0x12AFB"},
      {{"Code: 0xC00000FD stack overflow", "At: 0x12345678 ?"}, "0xC00000FD stack overflow at ?"},
      {{"At: 0x6A3014C9 faulty.dll+0x14C9"}, ""},
  };
  for (const Case& c : cases) {
    FixtureReport shape;
    shape.exception = c.exception;
    const BugReportText text = ParseBugReport(BugReportFileText({shape}));
    ASSERT_EQ(text.reports.size(), 1u);
    EXPECT_EQ(text.reports[0].ExceptionLine(), c.line);
  }
}

TEST(BugReport, RecognisedByItsFirstLine) {
  const std::pair<const char*, bool> cases[] = {
      {"=== GetKovraInfo bug report ===\r\nTime", true},
      {"\xEF\xBB\xBF=== GetKovraInfo bug report ===\n", true},
      {"\r\n\r\n=== GetKovraInfo bug report ===", true},
      {"PK\x03\x04", false},
      {"x=== GetKovraInfo bug report ===", false},
      {"", false},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(LooksLikeBugReport(text), want) << text;
}

}  // namespace
}  // namespace kovra
