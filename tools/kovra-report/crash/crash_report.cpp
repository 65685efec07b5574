#include "crash/crash_report.h"

#include <filesystem>
#include <map>

#include "base/text.h"
#include "crash/pe_build_id.h"
#include "report_file.h"

namespace fs = std::filesystem;

namespace kovra {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The module our own frames are in: the Program: line's file name, else (a header without it)
// the first module, which is the program.
std::string OurModule(const BugReport& report) {
  std::string module = report.ProgramModule();
  if ((module.empty() || module == "unknown") && !report.modules.empty()) {
    const std::string& path = report.modules.front().path;
    module = path.substr(
        path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1);
  }
  return Lower(module);
}

std::string FrameText(const BugFrame& f) {
  std::string s = StrPrintf("#%02u 0x%0*llX ", f.index, f.address > UINT32_MAX ? 16 : 8,
                            static_cast<unsigned long long>(f.address));
  s += f.in_module ? f.module + StrPrintf("+0x%X", f.offset) : std::string("?");
  if (!f.export_name.empty())
    s += " " + f.export_name + StrPrintf("+0x%X", f.export_offset);
  if (f.scanned)
    s += " (scanned)";
  return s;
}

std::string PlaceText(const SourcePlace& p) {
  std::string s = p.function.empty() ? std::string("??") : p.function;
  if (!p.file_line.empty())
    s += " " + p.file_line;
  return s;
}

// A path as UTF-8 text.
std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string FolderText(const std::string& folder) {
  return folder.empty() ? std::string(".") : folder;
}

// The debug files of the folders, each read once.
class DebugFiles {
 public:
  explicit DebugFiles(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      const fs::path path = fs::u8path(FolderText(folder)) / kDebugFileName;
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) {
        missing_.push_back(PathText(path));
        continue;
      }
      std::string error;
      std::optional<DebugFile> file = LoadDebugFile(PathText(path), error);
      if (file)
        files_.push_back(std::move(*file));
      else
        unreadable_.push_back(PathText(path) + ": " + error);
    }
  }

  // The debug file of the build id; nullptr with the line that says why there is none.
  const DebugFile* Find(const std::string& build_id, std::string& why) const {
    for (const DebugFile& f : files_) {
      if (!build_id.empty() && f.build_id == build_id)
        return &f;
    }
    if (build_id.empty() || build_id == "unknown") {
      why = "the report names no build id";
    } else if (!files_.empty()) {
      const DebugFile& f = files_.front();
      why = f.path + " is of build " + (f.build_id.empty() ? std::string("(none)") : f.build_id) +
            ", the report of build " + build_id;
    } else if (!unreadable_.empty()) {
      why = unreadable_.front();
    } else {
      why = "no debug file (" + Join(missing_, ", ") + ")";
    }
    return nullptr;
  }

 private:
  static std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string s;
    for (const std::string& i : items)
      s += (s.empty() ? "" : separator) + i;
    return s;
  }
  std::vector<DebugFile> files_;
  std::vector<std::string> missing_, unreadable_;
};

constexpr char kAsOffsets[] = "; our frames as module+offset";

}  // namespace

std::optional<DebugFile> LoadDebugFile(const std::string& path, std::string& error) {
  FileInput input;
  if (!input.Open(path, error))
    return std::nullopt;
  const std::optional<PeBuildId> id = ReadPeBuildId(input, error);
  if (!id) {
    error = path + ": " + error;
    return std::nullopt;
  }
  DebugFile file{path, id->image_base, id->build_id, false};
  if (file.build_id.empty()) {
    // objcopy --only-keep-debug keeps the section of the CodeView record today; should a
    // version drop its contents, the record is read from the stripped program the debug file
    // is named after, beside it (GetKovraInfo.debug -> GetKovraInfo.exe): stripping keeps it.
    const fs::path program = fs::u8path(path).replace_extension(".exe");
    FileInput exe;
    std::string exe_error;
    std::optional<PeBuildId> exe_id;
    if (exe.Open(PathText(program), exe_error))
      exe_id = ReadPeBuildId(exe, exe_error);
    if (exe_id && !exe_id->build_id.empty()) {
      file.build_id = exe_id->build_id;
      file.id_from_program = true;
    }
  }
  return file;
}

bool IsOurFrame(const BugReport& report, const BugFrame& frame) {
  return frame.in_module && Lower(frame.module) == OurModule(report);
}

std::vector<uint64_t> OurFrameAddresses(const BugReport& report, uint64_t image_base,
                                        std::vector<FrameRef>& frames) {
  std::vector<uint64_t> addresses;
  frames.clear();
  for (size_t s = 0; s < report.stacks.size(); ++s) {
    for (size_t i = 0; i < report.stacks[s].frames.size(); ++i) {
      const BugFrame& f = report.stacks[s].frames[i];
      if (!IsOurFrame(report, f))
        continue;
      const bool return_address = f.index != 0;
      if (return_address && f.offset == 0)
        continue;  // no call ends at the image's first byte: not a frame to look up
      addresses.push_back(image_base + f.offset - (return_address ? 1 : 0));
      frames.push_back({s, i});
    }
  }
  return addresses;
}

std::string CrashReportText(const BugReport& r, size_t number, size_t count,
                            const std::string& symbols, const std::vector<FrameRef>& frames,
                            const SourcePlaces& places) {
  std::map<std::pair<size_t, size_t>, const std::vector<SourcePlace>*> found;
  for (size_t i = 0; i < frames.size() && i < places.size(); ++i)
    found[{frames[i].stack, frames[i].frame}] = &places[i];

  std::string s = StrPrintf("Bug report %zu of %zu (line %zu)\n", number, count, r.first_line);
  const std::pair<const char*, const std::string*> header[] = {
      {"Time UTC", &r.time_utc}, {"Time local", &r.time_local}, {"Version", &r.version},
      {"Build id", &r.build_id}, {"Program", &r.program},       {"Outcome", &r.outcome},
  };
  for (const auto& [name, value] : header)
    s += std::string(name) + ": " + (value->empty() ? std::string("(not given)") : *value) + "\n";
  s += "Exception:\n";
  if (r.exception_lines.empty())
    s += "  (none given)\n";
  for (const std::string& line : r.exception_lines)
    s += "  " + line + "\n";
  s += "Symbols: " + symbols + "\n";
  for (size_t st = 0; st < r.stacks.size(); ++st) {
    const BugStack& stack = r.stacks[st];
    s += "Stack of thread " + stack.thread + (stack.faulting ? " (faulting)" : "") + ":\n";
    for (size_t i = 0; i < stack.frames.size(); ++i) {
      s += "  " + FrameText(stack.frames[i]);
      const auto it = found.find({st, i});
      if (it != found.end() && !it->second->empty()) {
        const std::vector<SourcePlace>& at = *it->second;
        s += "  " + PlaceText(at.front()) + "\n";
        for (size_t k = 1; k < at.size(); ++k)
          s += "      inlined into " + PlaceText(at[k]) + "\n";
      } else {
        s += "\n";
      }
    }
  }
  if (r.stacks.empty())
    s += "Stacks: none given\n";
  if (!r.cut.empty())
    s += r.cut + "\n";
  if (!r.complete)
    s += "The report ends early: its end line is missing.\n";
  if (!r.not_understood.empty()) {
    s += "Not understood:\n";
    for (const std::string& line : r.not_understood)
      s += "  " + line + "\n";
  }
  return s;
}

std::string CrashText(const BugReportText& text, const std::vector<std::string>& folders) {
  const DebugFiles debug_files(folders);
  std::string out;
  for (size_t n = 0; n < text.reports.size(); ++n) {
    const BugReport& report = text.reports[n];
    std::string symbols, why;
    std::vector<FrameRef> frames;
    SourcePlaces places;
    const DebugFile* debug = debug_files.Find(report.build_id, why);
    if (!CanSymbolize()) {
      symbols =
          "this reader has no addr2line (the Windows build): frames as module+offset; "
          "the Linux reader gives function and file:line";
    } else if (debug == nullptr) {
      symbols = why + kAsOffsets;
    } else {
      const std::vector<uint64_t> addresses = OurFrameAddresses(report, debug->image_base, frames);
      std::string error;
      if (Symbolize(debug->path, addresses, places, error)) {
        symbols = debug->path + " (build id " + debug->build_id +
                  (debug->id_from_program ? ", read from the program beside it)" : ")");
      } else {
        frames.clear();
        places.clear();
        symbols = error + kAsOffsets;
      }
    }
    if (n > 0)
      out += "\n";
    out += CrashReportText(report, n + 1, text.reports.size(), symbols, frames, places);
  }
  if (!text.not_understood.empty()) {
    out += "\nNot understood, outside every report:\n";
    for (const std::string& line : text.not_understood)
      out += "  " + line + "\n";
  }
  return out;
}

}  // namespace kovra
