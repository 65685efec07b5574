// The tool's bug report as text (bugreport.txt beside the program, GetInfoBugReport.txt inside a
// report): reports appended one after another, each a header, the exception, the registers,
// every thread's stack, the modules and the sections after them. The parser takes what it can
// from damaged text (a report cut short, a line out of shape, text between reports) and names
// each line it did not understand; it never throws on any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bug_report_text.h"  // the writer's fixed lines (kBugReportBegin, ...)

namespace kovra {

// One line of a stack: "#NN 0xADDRESS module+0xOFFSET[ export+0xN][ (scanned)]", or
// "#NN 0xADDRESS ?" for an address in no module.
struct BugFrame {
  unsigned index = 0;
  uint64_t address = 0;
  bool in_module = false;   // false: the address is in no module ("?")
  std::string module;       // the module's base file name
  uint32_t offset = 0;      // address - module base
  std::string export_name;  // the nearest exported name; empty when none
  uint32_t export_offset = 0;
  bool scanned = false;  // found by scanning the stack after the frame-pointer chain ended
};

struct BugStack {
  std::string thread;  // "0x000004D2"
  bool faulting = false;
  std::vector<BugFrame> frames;
};

// A line of the Modules section: base, size, file version, PE time stamp (UTC), full path.
struct BugModule {
  uint64_t base = 0;
  uint32_t size = 0;
  std::string version, time_stamp, path;
};

// A section kept as its lines (System, Processes, Run log, and any the parser does not know).
struct BugSection {
  std::string title;
  std::vector<std::string> lines;
};

struct BugReport {
  size_t first_line = 0;  // the line number (from 1) of its "===" line
  // The header.
  std::string time_utc, time_local, version, build_id, program, outcome;
  // The exception: "Code:" as written ("0xC0000005 access violation", "terminate"), the reason
  // after std::terminate, "At:", "Access:" and "Thread:".
  std::string code, reason, at, access, thread;
  std::vector<std::string> exception_lines;  // the section's lines as they are, in order
  std::vector<std::string> registers;
  std::vector<BugStack> stacks;
  std::vector<BugModule> modules;
  std::vector<BugSection> sections;         // the other sections, in order
  std::string cut;                          // the "[cut: ...]" line of a report cut to fit
  bool complete = false;                    // its end line was seen
  std::vector<std::string> not_understood;  // "line N: text" of each line out of shape

  // The base file name of the Program: line (the module our own frames are in).
  [[nodiscard]] std::string ProgramModule() const;
  // The exception in one line: "0xC0000005 access violation at faulty.dll+0x14C9" (the "At:"
  // line's module+offset), "terminate: <reason>"; empty when the report has no exception.
  [[nodiscard]] std::string ExceptionLine() const;
};

struct BugReportText {
  std::vector<BugReport> reports;           // in file order: the newest last
  std::vector<std::string> not_understood;  // lines outside every report
};

// Parses the text (UTF-8, a byte-order mark passed over; CR LF or LF line ends).
[[nodiscard]] BugReportText ParseBugReport(std::string_view text);

// Whether the text starts like a bug report (its first line, after a byte-order mark and
// blank lines, is a report's first line).
[[nodiscard]] bool LooksLikeBugReport(std::string_view text);

// One stack line parsed; false when it is out of shape.
[[nodiscard]] bool ParseBugFrame(std::string_view line, BugFrame& frame);

}  // namespace kovra
