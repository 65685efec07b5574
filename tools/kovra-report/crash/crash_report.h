// The text of `kovra-report crash`: each bug report's header, exception and stacks, our own
// frames as function and file:line from the debug file whose build id is the report's, the
// other frames as module+offset and export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crash/bug_report.h"
#include "crash/symbolizer.h"

namespace kovra {

// The name of the program's separate debug information, as the build writes it.
inline constexpr char kDebugFileName[] = "GetKovraInfo.debug";

struct DebugFile {
  std::string path;
  uint64_t image_base = 0;
  std::string build_id;  // empty when neither the debug file nor the program beside it has one
  bool id_from_program = false;  // the id was read from the stripped program beside it
};

// The debug file's image base and build id; nullopt with a reason when it cannot be read.
[[nodiscard]] std::optional<DebugFile> LoadDebugFile(const std::string& path, std::string& error);

// Where a frame of a report is: its stack and its place in that stack.
struct FrameRef {
  size_t stack = 0, frame = 0;
};

// Whether the frame is in our own program (the module of the Program: line).
[[nodiscard]] bool IsOurFrame(const BugReport& report, const BugFrame& frame);

// The addresses of our frames in the debug file: its image base plus the frame's offset, less
// one for a return address (every frame but the faulting instruction), so that the line of the
// call is found, not the line after it.
[[nodiscard]] std::vector<uint64_t> OurFrameAddresses(const BugReport& report, uint64_t image_base,
                                                      std::vector<FrameRef>& frames);

// One report as text; `symbols` is the line said about the symbols, `places` the places of
// `frames` (empty when the report was not symbolised).
[[nodiscard]] std::string CrashReportText(const BugReport& report, size_t number, size_t count,
                                          const std::string& symbols,
                                          const std::vector<FrameRef>& frames,
                                          const SourcePlaces& places);

// Every report of the text, each symbolised from the first of `folders` whose debug file has
// the report's build id; a missing or other debug file is said in one line and the frames stay
// module+offset. The lines outside every report are named at the end.
[[nodiscard]] std::string CrashText(const BugReportText& text,
                                    const std::vector<std::string>& folders);

}  // namespace kovra
