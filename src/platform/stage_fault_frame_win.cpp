#include "platform/stage_fault_frame_win.h"

#include <windows.h>

#include "base/parallel_for.h"
#include "platform/structured_fault_win.h"
#include "platform/thread_switches_win.h"

namespace kovra::win {

namespace {

// The console's input and output code pages (0 without a console), which a console program or
// a foreign DLL may switch while a stage runs.
struct ConsoleCodePages {
  UINT input = ::GetConsoleCP();
  UINT output = ::GetConsoleOutputCP();
};

void RestoreConsoleCodePages(const ConsoleCodePages& before) {
  if (before.input != 0 && ::GetConsoleCP() != before.input)
    ::SetConsoleCP(before.input);
  if (before.output != 0 && ::GetConsoleOutputCP() != before.output)
    ::SetConsoleOutputCP(before.output);
}

void RunHelperItem(const std::function<void()>& body) {
  RunInStageFaultFrame("a helper thread", body);
}

}  // namespace

void RunInStageFaultFrame(std::string_view what, const std::function<void()>& body) {
  const size_t switches = ThreadSwitchDepth();
  const ConsoleCodePages code_pages;
  try {
    CallForeign(what, [&body] { body(); });
  } catch (const StructuredFault&) {
    UndoThreadSwitchesAbove(switches);
    RestoreConsoleCodePages(code_pages);
    throw;
  }
}

void FrameHelperThreads() {
  SetHelperItemFrame(&RunHelperItem);
}

}  // namespace kovra::win
