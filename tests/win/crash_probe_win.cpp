// A program that fails on purpose in each way the crash reporter must survive; the case is its
// argument. It installs the reporter as the tool does but registers no dialog, so every case
// ends with a bug report beside it and the exit code the reporter gives, and nothing waits.
#include <windows.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/crash_reporter_win.h"
#include "platform/handles_win.h"
#include "platform/structured_fault_win.h"

namespace {

// An address no page is mapped at, read through a variable the compiler cannot see.
volatile uintptr_t g_unmapped = 0x10;

__attribute__((noinline)) void WriteUnmapped() {
  *reinterpret_cast<volatile int*>(g_unmapped) = 1;
}

// Deeper until the stack runs out (the limit is never reached).
__attribute__((noinline)) int Recurse(int depth) {
  volatile char room[1024];
  room[0] = static_cast<char>(depth);
  if (depth > (1 << 30))
    return room[0];
  return Recurse(depth + 1) + room[0];
}

DWORD WINAPI FaultingThread(void*) {
  WriteUnmapped();
  return 0;
}

void ProbeSection(void*, std::string& out) {
  out = "written by the probe";
}

void FaultingSection(void*, std::string&) {
  WriteUnmapped();
}

}  // namespace

int main(int argc, char** argv) {
  kovra::win::InstallCrashReporter(nullptr);
  kovra::win::RegisterBugReportSection("Probe", &ProbeSection, nullptr);
  const std::string_view kind = argc > 1 ? argv[1] : "";
  if (kind == "main") {
    WriteUnmapped();
  } else if (kind == "thread") {
    kovra::win::UniqueHandle thread(
        ::CreateThread(nullptr, 0, &FaultingThread, nullptr, 0, nullptr));
    ::WaitForSingleObject(thread.get(), INFINITE);
  } else if (kind == "overflow") {
    Recurse(0);
  } else if (kind == "overflows") {
    try {
      kovra::win::CallForeign("the first overflow", [] { Recurse(0); });
    } catch (const kovra::win::StructuredFault&) {
      // Contained: the second one below reaches nobody.
    }
    Recurse(0);
  } else if (kind == "section") {
    kovra::win::RegisterBugReportSection("Faulting", &FaultingSection, nullptr);
    WriteUnmapped();
  } else if (kind == "cxx") {
    throw std::runtime_error("the probe's own error");
  } else if (kind == "terminate") {
    std::terminate();
  }
  return 2;
}
