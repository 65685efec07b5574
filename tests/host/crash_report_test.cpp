#include "crash/crash_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bug_report_fixture.h"
#include "archive/zip_reader.h"
#include "crash/pe_build_id.h"
#include "report_file.h"

namespace fs = std::filesystem;

namespace kovra {
namespace {

using test::BugReportFileText;
using test::FixtureReport;

BugReport ParsedFixture(const FixtureReport& shape) {
  BugReportText text = ParseBugReport(BugReportFileText({shape}));
  EXPECT_EQ(text.reports.size(), 1u);
  return text.reports.empty() ? BugReport() : text.reports[0];
}

TEST(CrashReport, OurFramesAndTheirAddresses) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<test::FixtureFrame> faulting;
    std::vector<uint64_t> addresses;
  };
  const Case cases[] = {
      {"return addresses less one, scanned ones too",
       "C:\\Users\\ann\\Downloads\\GetKovraInfo.exe",
       {{0x6A3014C9, "faulty.dll", 0x6A300000},
        {0x0040A1B2, "GetKovraInfo.exe", 0x00400000},
        {0x0040B000, "GetKovraInfo.exe", 0x00400000, "", 0, true}},
       {0x1000A1B1, 0x1000AFFF}},
      {"the faulting instruction itself",
       "C:\\GetKovraInfo.exe",
       {{0x0040A1B2, "GetKovraInfo.exe", 0x00400000}},
       {0x1000A1B2}},
      {"the module told by the Program line, in any case",
       "D:\\tools\\GETKOVRAINFO.EXE",
       {{0x0040A1B2, "GetKovraInfo.exe", 0x00400000}, {0x00401010, "Other.exe", 0x00400000}},
       {0x1000A1B2}},
      {"a renamed program",
       "C:\\GetKovraInfo (1).exe",
       {{0x0040A1B2, "GetKovraInfo (1).exe", 0x00400000},
        {0x0040A1B2, "GetKovraInfo.exe", 0x00400000}},
       {0x1000A1B2}},
      {"in no module", "C:\\GetKovraInfo.exe", {{0x12345678, ""}}, {}},
  };
  for (const Case& c : cases) {
    FixtureReport shape;
    shape.program = c.program;
    shape.faulting = c.faulting;
    shape.other.clear();
    std::vector<FrameRef> frames;
    EXPECT_EQ(OurFrameAddresses(ParsedFixture(shape), 0x10000000, frames), c.addresses) << c.name;
    EXPECT_EQ(frames.size(), c.addresses.size()) << c.name;
  }
}

TEST(CrashReport, PlacesBesideTheirFrames) {
  const BugReport report = ParsedFixture(FixtureReport());
  std::vector<FrameRef> frames;
  (void)OurFrameAddresses(report, 0x00400000, frames);
  ASSERT_EQ(frames.size(), 2u);
  const SourcePlaces places = {
      {{"kovra::Inner()", "src/app/a.cpp:10"}, {"kovra::Outer(int)", "src/app/a.cpp:20"}},
      {{"", ""}}};
  const std::string text = CrashReportText(report, 1, 1, "the symbols", frames, places);
  EXPECT_NE(text.find("Symbols: the symbols\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  #00 0x6A3014C9 faulty.dll+0x14C9 DllGetClassObject+0x19\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  #01 0x0040A1B2 GetKovraInfo.exe+0xA1B2  kovra::Inner() src/app/a.cpp:10\n"
                      "      inlined into kovra::Outer(int) src/app/a.cpp:20\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  #02 0x0040B000 GetKovraInfo.exe+0xB000 (scanned)  ??\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  #03 0x12345678 ?\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stack of thread 0x00000520:\n  #00 0x7C90E514 ntdll.dll+0xE514 "
                      "KiFastSystemCallRet+0x0\n"),
            std::string::npos)
      << text;
}

// A debug file that is missing, of another build, or not a program: said in one line, and the
// frames stay module+offset.
TEST(CrashReport, NoDebugFileOfTheBuild) {
  const fs::path dir =
      fs::temp_directory_path() / ("crash_report_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "junk");
  fs::create_directories(dir / "empty");
  std::ofstream(dir / "junk" / kDebugFileName) << "not a program";
  struct Case {
    const char* name;
    std::string build_id;
    std::string folder;
    const char* said;
  };
  const Case cases[] = {
      {"no debug file", "0123456789abcdef0123456789abcdef-1", (dir / "empty").string(),
       "no debug file ("},
      {"not a program", "0123456789abcdef0123456789abcdef-1", (dir / "junk").string(),
       "not a Windows program"},
      {"no build id in the report", "unknown", (dir / "junk").string(),
       "the report names no build id"},
  };
  for (const Case& c : cases) {
    FixtureReport shape;
    shape.build_id = c.build_id;
    const std::string text = CrashText(ParseBugReport(BugReportFileText({shape})), {c.folder});
    const size_t symbols = text.find("Symbols: ");
    ASSERT_NE(symbols, std::string::npos) << c.name;
    const std::string line = text.substr(symbols, text.find('\n', symbols) - symbols);
    EXPECT_NE(line.find(c.said), std::string::npos) << c.name << ": " << line;
    EXPECT_NE(line.find("our frames as module+offset"), std::string::npos) << c.name;
    EXPECT_NE(text.find("#01 0x0040A1B2 GetKovraInfo.exe+0xA1B2\n"), std::string::npos) << c.name;
  }
  fs::remove_all(dir);
}

// Damaged PE headers give a reason, never a build id.
TEST(CrashReport, DamagedProgramHeaders) {
  std::string dos(64, '\0');
  dos[0] = 'M';
  dos[1] = 'Z';
  dos[0x3C] = 0x40;
  std::string pe = dos + std::string("PE\0\0", 4) + std::string(20, '\0');
  pe[0x40 + 4 + 16] = static_cast<char>(224);  // optional header size
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello, this is not a program at all; it only has enough bytes to look at"},
      {"a DOS header only", dos},
      {"a PE header without its optional header", pe},
      {"an unknown optional header", pe + std::string("\x0C\x01", 2)},
  };
  for (const auto& [name, data] : cases) {
    MemoryInput input(data);
    std::string error;
    EXPECT_FALSE(ReadPeBuildId(input, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

}  // namespace
}  // namespace kovra
