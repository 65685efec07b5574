#include "crash/bug_report.h"

#include <algorithm>
#include <cstdint>

#include "report_text.h"
#include "tables/field_text.h"

namespace kovra {

namespace {

// A line longer than this is cut (a damaged file with no line ends cannot fill the memory).
constexpr size_t kMaxLine = 64 * 1024;
// A line out of shape is quoted up to this many bytes.
constexpr size_t kQuoted = 120;

// The parts of a report in the order they are written; a section heading starts its part
// only after the ones before it, so that a free text (the process table, the run log) may hold
// lines that look like a heading.
enum class Part {
  kHeader,
  kException,
  kRegisters,
  kStacks,
  kModules,
  kSystem,
  kProcesses,
  kRunLog,
  kOther
};

constexpr char kStackTitle[] = "Stack of thread ";
constexpr char kFaulting[] = " (faulting)";
constexpr char kScanned[] = " (scanned)";

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// "0x" and 1 to 16 hex digits, the whole text (the 64-bit build writes addresses of 16).
bool ParseHex(std::string_view text, uint64_t& value) {
  if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
    return false;
  uint64_t v = 0;
  for (const char c : text.substr(2)) {
    const int d = HexDigit(c);
    if (d < 0)
      return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  value = v;
  return true;
}

// The same within 32 bits (offsets in a module, sizes).
bool ParseHex32(std::string_view text, uint32_t& value) {
  uint64_t v = 0;
  if (!ParseHex(text, v) || v > UINT32_MAX)
    return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool ParseDecimal(std::string_view text, unsigned& value) {
  if (text.empty() || text.size() > 6)
    return false;
  unsigned v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  value = v;
  return true;
}

// The text up to the first blank, and the rest after it.
std::string_view Word(std::string_view& rest) {
  const size_t blank = rest.find(' ');
  const std::string_view word = rest.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  return word;
}

// "name+0xN" split at its last "+0x"; false when the offset is out of shape.
bool SplitNameOffset(std::string_view text, std::string& name, uint32_t& offset) {
  const size_t plus = text.rfind("+0x");
  if (plus == std::string_view::npos || plus == 0 || !ParseHex32(text.substr(plus + 1), offset))
    return false;
  name = std::string(text.substr(0, plus));
  return true;
}

// "--- Title ---" gives the title.
bool SectionTitle(std::string_view line, std::string& title) {
  if (line.size() < 8 || !StartsWith(line, "--- ") || !EndsWith(line, " ---"))
    return false;
  title = std::string(line.substr(4, line.size() - 8));
  return true;
}

Part PartOf(const std::string& title) {
  if (title == "Exception")
    return Part::kException;
  if (title == "Registers")
    return Part::kRegisters;
  if (StartsWith(title, kStackTitle))
    return Part::kStacks;
  if (title == "Modules")
    return Part::kModules;
  if (title == "System")
    return Part::kSystem;
  if (title == "Processes")
    return Part::kProcesses;
  if (title == "Run log")
    return Part::kRunLog;
  return Part::kOther;
}

bool ParseModule(std::string_view line, BugModule& module) {
  std::string_view rest = line;
  if (!ParseHex(Word(rest), module.base) || !ParseHex32(Word(rest), module.size))
    return false;
  module.version = std::string(Word(rest));
  const std::string_view date = Word(rest);
  if (date == "unknown") {
    module.time_stamp = "unknown";
  } else {
    const std::string_view time = Word(rest);
    if (date.size() != 10 || time.size() != 8)
      return false;
    module.time_stamp = std::string(date) + " " + std::string(time);
  }
  module.path = std::string(rest);
  return !module.version.empty() && !module.path.empty();
}

// "EAX=0x00000000 EBX=..." : every word a register name and a hex value.
bool RegisterLine(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    const std::string_view word = Word(rest);
    const size_t equals = word.find('=');
    uint64_t value = 0;
    if (equals == 0 || equals == std::string_view::npos ||
        !ParseHex(word.substr(equals + 1), value))
      return false;
  }
  return !line.empty();
}

class Parser {
 public:
  void Line(std::string_view line) {
    ++number_;
    if (line == kBugReportBegin) {
      Begin();
      return;
    }
    if (!open_) {
      if (!line.empty())
        NotUnderstood(text_.not_understood, line);
      return;
    }
    if (line == kBugReportEnd) {
      Current().complete = true;
      open_ = false;
      return;
    }
    if (StartsWith(line, "[cut: ") && EndsWith(line, "]")) {
      Current().cut = std::string(line);
      return;
    }
    std::string title;
    if (SectionTitle(line, title) && Starts(title))
      return;
    Content(line);
  }

  BugReportText Finish() { return std::move(text_); }

 private:
  BugReport& Current() { return text_.reports.back(); }

  void NotUnderstood(std::vector<std::string>& list, std::string_view line) {
    std::string quoted(line.substr(0, kQuoted));
    if (line.size() > kQuoted)
      quoted += "...";
    list.push_back("line " + std::to_string(number_) + ": " + quoted);
  }

  void Begin() {
    text_.reports.emplace_back();
    Current().first_line = number_;
    open_ = true;
    part_ = rank_ = Part::kHeader;
  }

  // A heading starts its part when that part comes later than the current one (a stack after a
  // stack too); in a free text an earlier or unknown heading is a line of that text.
  bool Starts(const std::string& title) {
    const Part part = PartOf(title);
    const bool free_text = part_ == Part::kProcesses || part_ == Part::kRunLog;
    const bool later = part > rank_ || (part == Part::kStacks && rank_ == Part::kStacks);
    if (part == Part::kOther ? free_text : !later)
      return false;
    part_ = part;
    if (part != Part::kOther)
      rank_ = part;
    BugReport& r = Current();
    if (part == Part::kStacks) {
      BugStack stack;
      std::string_view rest = std::string_view(title).substr(sizeof kStackTitle - 1);
      if (EndsWith(rest, kFaulting)) {
        stack.faulting = true;
        rest.remove_suffix(sizeof kFaulting - 1);
      }
      stack.thread = std::string(rest);
      r.stacks.push_back(std::move(stack));
    } else if (part >= Part::kSystem || part == Part::kOther) {
      r.sections.push_back({title, {}});
    }
    return true;
  }

  void Content(std::string_view line) {
    BugReport& r = Current();
    switch (part_) {
      case Part::kHeader:
        Header(r, line);
        return;
      case Part::kException:
        r.exception_lines.emplace_back(line);
        if (!ExceptionField(r, line))
          NotUnderstood(r.not_understood, line);
        return;
      case Part::kRegisters:
        r.registers.emplace_back(line);
        if (!RegisterLine(line))
          NotUnderstood(r.not_understood, line);
        return;
      case Part::kStacks: {
        BugFrame frame;
        if (ParseBugFrame(line, frame))
          r.stacks.back().frames.push_back(std::move(frame));
        else if (!line.empty())
          NotUnderstood(r.not_understood, line);
        return;
      }
      case Part::kModules: {
        BugModule module;
        if (ParseModule(line, module))
          r.modules.push_back(std::move(module));
        else if (!line.empty())
          NotUnderstood(r.not_understood, line);
        return;
      }
      case Part::kSystem:
      case Part::kProcesses:
      case Part::kRunLog:
      case Part::kOther:
        r.sections.back().lines.emplace_back(line);
        return;
    }
  }

  void Header(BugReport& r, std::string_view line) {
    struct Field {
      std::string_view key;
      std::string BugReport::*value;
    };
    static const Field kFields[] = {
        {"Time UTC: ", &BugReport::time_utc}, {"Time local: ", &BugReport::time_local},
        {"Version: ", &BugReport::version},   {"Build id: ", &BugReport::build_id},
        {"Program: ", &BugReport::program},   {"Outcome: ", &BugReport::outcome},
    };
    for (const Field& f : kFields) {
      if (StartsWith(line, f.key)) {
        r.*f.value = std::string(line.substr(f.key.size()));
        return;
      }
    }
    if (!line.empty())
      NotUnderstood(r.not_understood, line);
  }

  static bool ExceptionField(BugReport& r, std::string_view line) {
    struct Field {
      std::string_view key;
      std::string BugReport::*value;
    };
    static const Field kFields[] = {
        {"Code: ", &BugReport::code},     {"Reason: ", &BugReport::reason},
        {"At: ", &BugReport::at},         {"Access: ", &BugReport::access},
        {"Thread: ", &BugReport::thread},
    };
    for (const Field& f : kFields) {
      if (StartsWith(line, f.key)) {
        r.*f.value = std::string(line.substr(f.key.size()));
        return true;
      }
    }
    return false;
  }

  BugReportText text_;
  size_t number_ = 0;
  bool open_ = false;
  Part part_ = Part::kHeader;  // the part the lines belong to
  Part rank_ = Part::kHeader;  // the latest known part so far (an unknown section has none)
};

std::string_view WithoutMark(std::string_view text) {
  return StartsWith(text, "\xEF\xBB\xBF") ? text.substr(3) : text;
}

}  // namespace

bool ParseBugFrame(std::string_view line, BugFrame& frame) {
  if (line.size() < 4 || line[0] != '#')
    return false;
  std::string_view rest = line.substr(1);
  BugFrame f;
  if (!ParseDecimal(Word(rest), f.index) || !ParseHex(Word(rest), f.address) || rest.empty())
    return false;
  if (EndsWith(rest, kScanned)) {
    f.scanned = true;
    rest.remove_suffix(sizeof kScanned - 1);
  }
  if (rest == "?") {
    frame = std::move(f);
    return true;
  }
  // The module's name may hold blanks; its offset is the first "+0xN" that a blank or the end
  // follows. After it, the nearest export and its offset.
  for (size_t plus = rest.find("+0x"); plus != std::string_view::npos;
       plus = rest.find("+0x", plus + 1)) {
    const size_t end = std::min(rest.find(' ', plus), rest.size());
    if (plus == 0 || !ParseHex32(rest.substr(plus + 1, end - plus - 1), f.offset))
      continue;
    f.in_module = true;
    f.module = std::string(rest.substr(0, plus));
    const std::string_view after = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    if (!after.empty()) {
      if (after.find(' ') != std::string_view::npos ||
          !SplitNameOffset(after, f.export_name, f.export_offset))
        return false;
    }
    frame = std::move(f);
    return true;
  }
  return false;
}

std::string BugReport::ProgramModule() const {
  const size_t slash = program.find_last_of("\\/");
  return slash == std::string::npos ? program : program.substr(slash + 1);
}

std::string BugReport::ExceptionLine() const {
  if (code.empty())
    return std::string();
  std::string line = code;
  if (!reason.empty())
    line += ": " + reason;
  // "At: 0x6A3014C9 faulty.dll+0x14C9": the place without the address.
  std::string_view place = at;
  if (StartsWith(place, "0x") && place.find(' ') != std::string_view::npos)
    place = place.substr(place.find(' ') + 1);
  if (!place.empty())
    line += " at " + std::string(place);
  return line;
}

bool LooksLikeBugReport(std::string_view text) {
  text = WithoutMark(text);
  while (!text.empty() && (text[0] == '\r' || text[0] == '\n'))
    text.remove_prefix(1);
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  return first == kBugReportBegin;
}

BugReportText ParseBugReport(std::string_view text) {
  Parser parser;
  LineSplitter splitter(kMaxLine);
  const auto line = [&](std::string_view l) { parser.Line(l); };
  splitter.Feed(WithoutMark(text), line);
  splitter.Finish(line);
  return parser.Finish();
}

}  // namespace kovra
