#include "platform/bug_report_text.h"

#include <algorithm>
#include <vector>

namespace kovra {

void FixedText::Add(std::string_view text) {
  const size_t room = capacity_ - size_;
  const size_t taken = std::min(room, text.size());
  std::copy_n(text.data(), taken, data_ + size_);
  size_ += taken;
  if (taken < text.size())
    full_ = true;
}

void FixedText::AddHex(uint64_t value, int digits) {
  char text[2 + 16];
  int length = 0;
  for (uint64_t rest = value; rest != 0 || length < digits; rest >>= 4) {
    text[sizeof text - 1 - length] = "0123456789ABCDEF"[rest & 0xF];
    if (++length == 16)
      break;
  }
  text[sizeof text - 2 - length] = '0';
  text[sizeof text - 1 - length] = 'x';
  Add(std::string_view(text + sizeof text - 2 - length, length + 2));
}

void FixedText::AddDecimal(uint64_t value) {
  char text[20];
  int length = 0;
  do {
    text[sizeof text - 1 - length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Add(std::string_view(text + sizeof text - length, length));
}

void FixedText::AddTwoDigits(unsigned value) {
  if (value < 10)
    Add('0');
  AddDecimal(value);
}

void FixedText::AddDateTime(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second) {
  AddDecimal(year);
  Add('-');
  AddTwoDigits(month);
  Add('-');
  AddTwoDigits(day);
  Add(' ');
  AddTwoDigits(hour);
  Add(':');
  AddTwoDigits(minute);
  Add(':');
  AddTwoDigits(second);
}

void FixedText::AddUnixTime(uint32_t seconds) {
  // Days to a civil date (the proleptic Gregorian calendar), counted from 0000-03-01.
  const int64_t days = seconds / 86400 + 719468;
  const int64_t era = days / 146097;
  const int64_t of_era = days - era * 146097;
  const int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
  const int64_t day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const unsigned month =
      static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const unsigned year = static_cast<unsigned>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  const uint32_t in_day = seconds % 86400;
  AddDateTime(year, month, day, in_day / 3600, in_day / 60 % 60, in_day % 60);
}

void FixedText::AddSectionLine(std::string_view title) {
  Add("--- ");
  Add(title);
  Add(" ---");
  EndLine();
}

void FixedText::Truncate(size_t size) {
  if (size < size_)
    size_ = size;
}

namespace {

// Where each line that starts with `prefix` begins.
std::vector<size_t> LineStartsWith(std::string_view text, std::string_view prefix) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with(prefix))
      starts.push_back(at);
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      break;
    at = end + 1;
  }
  return starts;
}

std::string CutLine(const std::vector<std::string_view>& titles) {
  std::string line = "[cut: ";
  for (size_t i = 0; i < titles.size(); ++i) {
    if (i > 0)
      line += ", ";
    line += titles[i];
  }
  line += "; the report passed " + std::to_string(kBugReportCap) + " bytes]";
  line += kLineEnd;
  return line;
}

}  // namespace

std::string FitBugReport(std::string_view report, size_t cap) {
  if (report.size() <= cap)
    return std::string(report);
  const std::string end_line = std::string(kBugReportEnd) + std::string(kLineEnd);
  std::string_view body = report;
  if (const size_t end = report.rfind(kBugReportEnd); end != std::string_view::npos)
    body = report.substr(0, end);
  // starts[i]: where section i begins; starts[0] ends the header, the last one the body.
  std::vector<size_t> starts = LineStartsWith(body, "--- ");
  const size_t sections = starts.size();
  if (starts.empty() || starts[0] != 0)
    starts.insert(starts.begin(), 0);
  starts.push_back(body.size());
  const size_t first = starts.size() - 1 - sections;  // index of the first section's start
  std::vector<std::string_view> dropped;
  for (size_t kept = sections; kept-- > 0;) {
    const std::string_view title_line = body.substr(starts[first + kept]);
    const size_t close = title_line.find(" ---", 4);
    dropped.insert(dropped.begin(),
                   title_line.substr(4, close == std::string_view::npos ? 0 : close - 4));
    const std::string cut = CutLine(dropped);
    const size_t head = starts[first + kept];
    if (head + cut.size() + end_line.size() <= cap)
      return std::string(body.substr(0, head)) + cut + end_line;
  }
  // Even the header alone is too long: as much of it as fits.
  const std::string cut = CutLine(dropped);
  const size_t room = cap > cut.size() + end_line.size() ? cap - cut.size() - end_line.size() : 0;
  return (std::string(body.substr(0, std::min(room, starts[first]))) + cut + end_line)
      .substr(0, cap);
}

std::string AppendBugReport(std::string_view existing, std::string_view report, size_t cap) {
  const std::string fitted = FitBugReport(report, cap);
  if (existing.size() + fitted.size() <= cap)
    return std::string(existing) + fitted;
  const size_t need = existing.size() + fitted.size() - cap;
  // The first report start at or beyond `need` bytes: everything before it goes.
  for (const size_t start : LineStartsWith(existing, kBugReportBegin)) {
    if (start >= need)
      return std::string(existing.substr(start)) + fitted;
  }
  return fitted;
}

}  // namespace kovra
