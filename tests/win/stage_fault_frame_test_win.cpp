// A hardware fault that reaches a stage's fault frame fails that stage: the run log's entries it
// left open are closed with the fault, the thread's switches made inside are undone, the next
// stage runs; a fault on a helper thread of ForEachIndex fails the stage that started it.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/collection_pipeline.h"
#include "base/parallel_for.h"
#include "platform/handles_win.h"
#include "platform/stage_fault_frame_win.h"
#include "platform/structured_fault_win.h"
#include "platform/thread_switches_win.h"
#include "platform/wow64_win.h"
#include "test_run_log_win.h"

namespace kovra::win {
namespace {

volatile uintptr_t g_unmapped = 0x10;

__attribute__((noinline)) void WriteUnmapped() {
  *reinterpret_cast<volatile int*>(g_unmapped) = 1;
}

const RunEntry* Find(const std::vector<RunEntry>& entries, const std::string& name) {
  for (const RunEntry& e : entries) {
    if (e.name == name && e.kind != RunEntryKind::kNote)
      return &e;
  }
  return nullptr;
}

// What a stage's body does before it faults.
struct StageCase {
  const char* name;
  std::function<void(RunLog&)> body;
  std::vector<std::string> open_then_closed;  // entries the fault left open
};

TEST(StageFaultFrame, AFaultFailsItsStageClosesItsEntriesAndTheNextStageRuns) {
  if (sizeof(void*) == 8)
    GTEST_SKIP() << "the 64-bit build has no fault frame";
  const StageCase cases[] = {
      {"in the stage itself", [](RunLog&) { WriteUnmapped(); }, {}},
      {"in a step",
       [](RunLog& log) { log.Step("security state", [] { WriteUnmapped(); }); },
       {"stage 4/security state"}},
      {"in a step inside a step",
       [](RunLog& log) { log.Step("outer", [&] { log.Step("inner", [] { WriteUnmapped(); }); }); },
       {"stage 4/outer", "stage 4/outer/inner"}},
      {"with redirection off and COM initialised",
       [](RunLog& log) {
         log.Step("switched", [] {
           ScopedWow64RedirectionOff native;
           ScopedComInit com(COINIT_APARTMENTTHREADED);
           WriteUnmapped();
         });
       },
       {"stage 4/switched"}},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A thread of its own, so that its COM apartment starts empty.
    std::thread([&] {
      TestRunLog t;
      const size_t switches = ThreadSwitchDepth();
      bool failed = false;
      try {
        t.log.Stage("stage 4", [&] {
          RunFramed(t.log, &RunInStageFaultFrame, "stage 4", [&] { c.body(t.log); });
        });
      } catch (const StructuredFault& e) {
        failed = true;
        EXPECT_NE(std::string(e.what()).find("access violation"), std::string::npos);
      }
      EXPECT_TRUE(failed);
      t.log.Stage("stage 5", [] {});

      EXPECT_EQ(t.log.OpenDepth(), 0u);
      const std::vector<RunEntry> entries = t.log.Entries();
      const RunEntry* stage = Find(entries, "stage 4");
      ASSERT_NE(stage, nullptr);
      EXPECT_EQ(stage->outcome, RunOutcome::kFailed);
      EXPECT_NE(stage->detail.find("writing address 0x00000010, in stage 4"), std::string::npos)
          << stage->detail;
      for (const std::string& name : c.open_then_closed) {
        const RunEntry* step = Find(entries, name);
        ASSERT_NE(step, nullptr) << name;
        EXPECT_EQ(step->outcome, RunOutcome::kFailed) << name;
        EXPECT_EQ(step->detail, stage->detail) << name;
      }
      const RunEntry* next = Find(entries, "stage 5");
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->outcome, RunOutcome::kOk);
      // Nothing switched stays switched: the apartment taken inside is free for another model.
      EXPECT_EQ(ThreadSwitchDepth(), switches);
      const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      EXPECT_EQ(hr, S_OK) << std::hex << hr;
      if (SUCCEEDED(hr))
        ::CoUninitialize();
    }).join();
  }
}

TEST(StageFaultFrame, TheConsoleCodePageSwitchedInsideIsPutBack) {
  if (sizeof(void*) == 8)
    GTEST_SKIP() << "the 64-bit build has no fault frame";
  const UINT before = ::GetConsoleOutputCP();
  if (before == 0)
    GTEST_SKIP() << "no console";
  const UINT other = before == 850 ? 437 : 850;
  EXPECT_THROW(RunInStageFaultFrame("stage 5",
                                    [&] {
                                      ::SetConsoleOutputCP(other);
                                      WriteUnmapped();
                                    }),
               StructuredFault);
  EXPECT_EQ(::GetConsoleOutputCP(), before);
}

TEST(StageFaultFrame, AFaultOnAHelperThreadFailsTheCallThatStartedIt) {
  if (sizeof(void*) == 8)
    GTEST_SKIP() << "the 64-bit build has no fault frame";
  FrameHelperThreads();
  struct HelperCase {
    const char* name;
    size_t faulting;  // the index that faults; the others only count
  };
  const HelperCase cases[] = {{"first item", 0}, {"a later item", 5}, {"last item", 7}};
  for (const HelperCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> ran{0};
    std::atomic<DWORD> faulting_thread{0};
    try {
      ForEachIndex(8, 4, [&](size_t i) {
        if (i == c.faulting) {
          faulting_thread = ::GetCurrentThreadId();
          WriteUnmapped();
        }
        ++ran;
      });
      ADD_FAILURE() << "no fault";
    } catch (const StructuredFault& e) {
      EXPECT_EQ(e.kind(), FaultKind::kAccessViolation);
    }
    EXPECT_LE(ran.load(), 7);
    EXPECT_NE(faulting_thread.load(), 0u);
  }
  // The stage's thread goes on: the next call runs every item.
  std::atomic<int> ran{0};
  ForEachIndex(8, 4, [&](size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 8);
  SetHelperItemFrame(nullptr);
}

}  // namespace
}  // namespace kovra::win
