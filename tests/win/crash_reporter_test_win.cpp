// The crash reporter in a process of its own: each way of failing ends the probe program with
// its exit code within the reporter's wait, and leaves bugreport.txt beside it with the
// exception, the faulting thread's stack through the probe's own code, the modules and the
// system, and a minidump whose directory holds the thread and module lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bug_report_text.h"
#include "test_support_win.h"

namespace kovra::win {
namespace {

struct CrashCase {
  const char* name;
  const char* argument;
  DWORD exit_code;
  const char* code_line;
  const char* also;  // a further line part of the newest report
  size_t reports;    // in the file: one, or two after a contained fault first
  bool planted;      // a hard link to a file elsewhere stands at bugreport.txt beforehand
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The stream types a minidump's directory lists.
bool HasStream(const std::string& dump, uint32_t type) {
  uint32_t streams = 0, directory = 0;
  if (dump.size() < 16)
    return false;
  std::memcpy(&streams, dump.data() + 8, 4);
  std::memcpy(&directory, dump.data() + 12, 4);
  for (uint32_t i = 0; i < streams && directory + 12 * (i + 1) <= dump.size(); ++i) {
    uint32_t stream = 0;
    std::memcpy(&stream, dump.data() + directory + 12 * i, 4);
    if (stream == type)
      return true;
  }
  return false;
}

TEST(CrashReporter, EachFailureLeavesAReportAndItsExitCode) {
  const bool fault_frames = sizeof(void*) == 4;
  const CrashCase cases[] = {
      {"main thread", "main", EXCEPTION_ACCESS_VIOLATION, "Code: 0xC0000005 access violation",
       "Access: writing address 0x00000010", 1, false},
      {"main thread, a link planted at the name", "main", EXCEPTION_ACCESS_VIOLATION,
       "Code: 0xC0000005 access violation", "Outcome: the program ended", 1, true},
      {"second thread", "thread", EXCEPTION_ACCESS_VIOLATION, "Code: 0xC0000005 access violation",
       "Access: writing address 0x00000010", 1, false},
      {"stack overflow", "overflow", EXCEPTION_STACK_OVERFLOW, "Code: 0xC00000FD stack overflow",
       "Outcome: the program ended", 1, false},
      {"two stack overflows", "overflows", EXCEPTION_STACK_OVERFLOW,
       "Code: 0xC00000FD stack overflow", "Outcome: the program ended",
       fault_frames ? size_t{2} : size_t{1}, false},
      {"fault while reporting", "section", EXCEPTION_ACCESS_VIOLATION,
       "Code: 0xC0000005 access violation", "--- Probe ---\r\nwritten by the probe\r\n", 1, false},
      {"unhandled C++ exception", "cxx", 0xE06D7363,
       "Code: 0xE06D7363 C++ exception: the probe's own error", "Outcome: the program ended", 1,
       false},
      {"std::terminate", "terminate", 3, "Code: terminate", "Reason: std::terminate was called", 1,
       false},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = ScratchFolder(ScratchState::kEmpty, "crash", c.argument);
    const std::string probe = folder + "crash_probe.exe";
    ASSERT_TRUE(
        ::CopyFileW(Widen(ExeFolder() + "crash_probe.exe").c_str(), Widen(probe).c_str(), FALSE));
    const std::string elsewhere = folder + "elsewhere.txt";
    if (c.planted) {
      WriteFileBytes(elsewhere, "kept");
      ASSERT_TRUE(::CreateHardLinkW(Widen(folder + "bugreport.txt").c_str(),
                                    Widen(elsewhere).c_str(), nullptr));
    }
    StartedProcess started =
        StartProgram(probe, "\"" + probe + "\" " + c.argument, ChildSettingFor(TempFolder()), {},
                     ChildStart::kHiddenConsoleSuspended);
    const DWORD began = ::GetTickCount();
    ::ResumeThread(started.thread.get());
    const DWORD waited = ::WaitForSingleObject(started.process.get(), 10000);
    std::printf("%s: %lu ms\n", c.name, static_cast<unsigned long>(::GetTickCount() - began));
    if (waited != WAIT_OBJECT_0) {
      ::TerminateProcess(started.process.get(), 1);
      ADD_FAILURE() << "still running after 10 s";
      continue;
    }
    DWORD exit_code = 0;
    ::GetExitCodeProcess(started.process.get(), &exit_code);
    EXPECT_EQ(exit_code, c.exit_code);

    ASSERT_TRUE(FileExists(folder + "bugreport.txt"));
    const std::string file = ReadFileBytes(folder + "bugreport.txt");
    EXPECT_LE(file.size(), kBugReportCap);
    EXPECT_EQ(Count(file, std::string(kBugReportBegin)), c.reports) << file.substr(0, 2000);
    EXPECT_TRUE(file.ends_with(std::string(kBugReportEnd) + "\r\n"));
    const std::string report = file.substr(file.rfind(kBugReportBegin));
    for (const char* line : {c.code_line, c.also, "--- Modules ---", "--- System ---\r\nWindows: ",
                             "\r\nCode pages: ANSI ", "\r\nBuild id: ", "\r\nThread: 0x"})
      EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report.substr(0, 3000);
    // The faulting thread's stack comes first and goes through the probe's own code.
    const size_t stack = report.find(" (faulting) ---\r\n");
    ASSERT_NE(stack, std::string::npos) << report.substr(0, 3000);
    const std::string frames = report.substr(stack, report.find("\r\n---", stack + 10) - stack);
    EXPECT_NE(frames.find(" crash_probe.exe+0x"), std::string::npos) << frames;
    EXPECT_NE(report.find("crash_probe.exe\r\n"), std::string::npos) << "no module line";
    if (c.planted) {
      EXPECT_EQ(ReadFileBytes(elsewhere), "kept");
    }
    if (std::string(c.argument) == "section") {
      EXPECT_EQ(report.find("--- Faulting ---"), std::string::npos);
    }
    if (std::string(c.argument) == "overflows" && fault_frames) {
      EXPECT_NE(file.find("Outcome: the step went on (in the first overflow)"), std::string::npos);
    }

    const std::string dump = ReadFileBytes(folder + "GetKovraInfo.dmp");
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    EXPECT_TRUE(HasStream(dump, 3)) << "thread list";
    EXPECT_TRUE(HasStream(dump, 4)) << "module list";
  }
}

}  // namespace
}  // namespace kovra::win
