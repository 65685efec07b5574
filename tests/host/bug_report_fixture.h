// Bug report text shaped as the crash reporter writes it (CRLF line ends, sections in their
// order), made line by line in this one place so that the tests can take the writer's own line
// makers instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

namespace kovra::test {

struct FixtureFrame {
  uint32_t address = 0;
  std::string module = std::string();  // empty: in no module
  uint32_t base = 0;
  std::string export_name = std::string();
  uint32_t export_offset = 0;
  bool scanned = false;
};

struct FixtureReport {
  std::string build_id = "0123456789abcdef0123456789abcdef-1";
  std::string program = "C:\\Users\\ann\\Downloads\\GetKovraInfo.exe";
  std::vector<std::string> exception = {"Code: 0xC0000005 access violation",
                                        "At: 0x6A3014C9 faulty.dll+0x14C9",
                                        "Access: writing address 0x00000010", "Thread: 0x000004D2"};
  std::vector<FixtureFrame> faulting = {
      {0x6A3014C9, "faulty.dll", 0x6A300000, "DllGetClassObject", 0x19},
      {0x0040A1B2, "GetKovraInfo.exe", 0x00400000},
      {0x0040B000, "GetKovraInfo.exe", 0x00400000, "", 0, true},
      {0x12345678, ""}};
  std::vector<FixtureFrame> other = {{0x7C90E514, "ntdll.dll", 0x7C900000, "KiFastSystemCallRet"}};
  std::vector<std::string> run_log = {"18:20:01 stage 4: the security state"};
  std::string cut;  // the cut line, when the report was cut to fit
  bool end = true;  // its end line
};

inline std::string FrameLine(unsigned index, const FixtureFrame& f) {
  std::string s = StrPrintf("#%02u 0x%08X ", index, f.address);
  s += f.module.empty() ? std::string("?") : f.module + StrPrintf("+0x%X", f.address - f.base);
  if (!f.export_name.empty())
    s += " " + f.export_name + StrPrintf("+0x%X", f.export_offset);
  if (f.scanned)
    s += " (scanned)";
  return s;
}

inline std::vector<std::string> BugReportLines(const FixtureReport& r) {
  std::vector<std::string> l = {"=== GetKovraInfo bug report ===", "Time UTC: 2026-12-11 18:20:05",
                                "Time local: 2026-12-11 19:20:05", "Version: 3.1.0.12",
                                "Build id: " + r.build_id,         "Program: " + r.program,
                                "Outcome: the program ended",      "--- Exception ---"};
  l.insert(l.end(), r.exception.begin(), r.exception.end());
  l.push_back("--- Registers ---");
  l.push_back(
      "EAX=0x00000000 EBX=0x7FFDF000 ECX=0x00000001 EDX=0x00000000 ESI=0x00000000 "
      "EDI=0x00000000");
  l.push_back("EIP=0x6A3014C9 ESP=0x0022FE10 EBP=0x0022FE28 EFLAGS=0x00010246");
  l.push_back("--- Stack of thread 0x000004D2 (faulting) ---");
  for (size_t i = 0; i < r.faulting.size(); ++i)
    l.push_back(FrameLine(static_cast<unsigned>(i), r.faulting[i]));
  l.push_back("--- Stack of thread 0x00000520 ---");
  for (size_t i = 0; i < r.other.size(); ++i)
    l.push_back(FrameLine(static_cast<unsigned>(i), r.other[i]));
  l.push_back("--- Modules ---");
  l.push_back("0x00400000 0x0018A000 3.1.0.12 2026-12-11 10:00:00 " + r.program);
  l.push_back(
      "0x7C800000 0x000F6000 5.1.2600.5512 2008-04-14 00:12:09 "
      "C:\\WINDOWS\\system32\\kernel32.dll");
  l.push_back("0x6A300000 0x00010000 unknown unknown C:\\Program Files\\Faulty Co\\faulty.dll");
  l.push_back("--- System ---");
  l.push_back("Windows: 6.1.7601 Service Pack 1, 64-bit Windows, 32-bit process");
  l.push_back("Code pages: ANSI 1252, OEM 850");
  if (r.cut.empty()) {
    l.push_back("--- Processes ---");
    l.push_back("--- Processes (2) ---");
    l.push_back("   4 System");
    l.push_back("--- Run log ---");
    l.insert(l.end(), r.run_log.begin(), r.run_log.end());
  } else {
    l.push_back(r.cut);
  }
  if (r.end)
    l.push_back("=== end of bug report ===");
  return l;
}

inline std::string BugReportFileText(const std::vector<FixtureReport>& reports) {
  std::string text;
  for (const FixtureReport& r : reports) {
    for (const std::string& line : BugReportLines(r))
      text += line + "\r\n";
  }
  return text;
}

}  // namespace kovra::test
