#include "platform/thread_switches_win.h"

#include <windows.h>
#include <objbase.h>

#include "platform/wow64_win.h"

namespace kovra::win {

namespace {

struct LiveSwitch {
  ThreadSwitch kind;
  void* state;
};

// Guards nest a few deep; switches beyond the table are counted but not kept, so a fault
// leaves those as they are (none of the tool's paths nests that deep).
constexpr size_t kKept = 16;
thread_local LiveSwitch live[kKept];
thread_local size_t depth = 0;

void Undo(const LiveSwitch& s) {
  switch (s.kind) {
    case ThreadSwitch::kWow64RedirectionOff:
      static_cast<void>(RevertWow64FsRedirection(s.state));
      break;
    case ThreadSwitch::kComInitialised:
      ::CoUninitialize();
      break;
  }
}

}  // namespace

void NoteThreadSwitch(ThreadSwitch kind, void* state) {
  if (depth < kKept)
    live[depth] = LiveSwitch{kind, state};
  ++depth;
}

void ForgetThreadSwitch() {
  if (depth > 0)
    --depth;
}

size_t ThreadSwitchDepth() {
  return depth;
}

void UndoThreadSwitchesAbove(size_t keep) {
  while (depth > keep) {
    --depth;
    if (depth < kKept)
      Undo(live[depth]);
  }
}

}  // namespace kovra::win
