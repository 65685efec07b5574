// The text of the tool's own bug report (bugreport.txt): its fixed lines, a text builder that
// works in memory reserved beforehand (the crash reporter may not allocate while it describes a
// fault), and the rule that keeps the file under its cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovra {

// The file never passes this many bytes.
inline constexpr size_t kBugReportCap = 100000;
inline constexpr std::string_view kBugReportFileName = "bugreport.txt";
inline constexpr std::string_view kBugReportDumpName = "GetKovraInfo.dmp";
inline constexpr std::string_view kBugReportBegin = "=== GetKovraInfo bug report ===";
inline constexpr std::string_view kBugReportEnd = "=== end of bug report ===";
inline constexpr std::string_view kLineEnd = "\r\n";

// The section titles, in the order a report holds them ("--- <title> ---").
inline constexpr std::string_view kExceptionSection = "Exception";
inline constexpr std::string_view kRegistersSection = "Registers";
inline constexpr std::string_view kModulesSection = "Modules";
inline constexpr std::string_view kSystemSection = "System";
inline constexpr std::string_view kProcessesSection = "Processes";
inline constexpr std::string_view kRunLogSection = "Run log";

// The "Outcome:" texts.
inline constexpr std::string_view kOutcomeEnded = "the program ended";
inline constexpr std::string_view kOutcomeWentOnPrefix = "the step went on (in ";

// Text built in a fixed block of memory: nothing is allocated, and what does not fit is
// dropped (full() says so), so a report always ends within its block.
class FixedText {
 public:
  FixedText(char* data, size_t capacity) : data_(data), capacity_(capacity) {}

  void Add(std::string_view text);
  void Add(char c) { Add(std::string_view(&c, 1)); }
  // "0x" and `digits` uppercase hex digits (more when the value needs them).
  void AddHex(uint64_t value, int digits = 8);
  void AddDecimal(uint64_t value);
  // The number with at least two digits ("07").
  void AddTwoDigits(unsigned value);
  // "yyyy-mm-dd hh:mm:ss".
  void AddDateTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                   unsigned second);
  // The same for a count of seconds since 1970-01-01 00:00:00 UTC (a PE time stamp).
  void AddUnixTime(uint32_t seconds);
  // "--- <title> ---" and the line end.
  void AddSectionLine(std::string_view title);
  void EndLine() { Add(kLineEnd); }
  // Ends the text at `size` bytes (no effect when it is shorter).
  void Truncate(size_t size);

  std::string_view View() const { return {data_, size_}; }
  size_t Size() const { return size_; }
  bool Full() const { return full_; }

 private:
  char* data_;
  size_t capacity_;
  size_t size_ = 0;
  bool full_ = false;
};

// One report cut to at most `cap` bytes: whole sections dropped from the end, then the line
// "[cut: <titles>; the report passed 100000 bytes]" before the end line. A report that fits is
// returned unchanged.
std::string FitBugReport(std::string_view report, size_t cap = kBugReportCap);

// The file after appending `report` to what it held: the report fitted to the cap, then the
// oldest reports dropped whole until the file fits (text before the first report counts as the
// oldest).
std::string AppendBugReport(std::string_view existing, std::string_view report,
                            size_t cap = kBugReportCap);

}  // namespace kovra
