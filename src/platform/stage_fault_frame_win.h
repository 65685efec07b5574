// The fault frame of a whole stage of the run (and of the last catch-all around the stages, and
// of each way of packing): what the frames around single foreign calls did not take ends the
// stage, not the process.
//
// Why the run can go on after such a fault: the fault was raised on this thread inside the
// stage, and the frame unwinds the stack back to itself, so the thread goes on with its own
// frames intact. What the fault leaves: our own destructors between the frame and the fault do
// not run, so their memory and handles stay until the process ends (it ends after the run);
// the run log's entries that were open are closed by the run's guard; the per-thread switches
// made inside the stage (file-system redirection, COM) and the console's code pages are put
// back here. A lock held inside the faulting DLL stays held: every later wait of the tool is
// bounded, so such a lock costs at most the step that waits on it.
#pragma once

#include <functional>
#include <string_view>

namespace kovra::win {

// Runs body() inside a fault frame. A hardware fault inside it that no inner frame took puts
// back what the stage switched and throws StructuredFault naming `what`; a C++ exception
// leaving body is passed on unchanged.
void RunInStageFaultFrame(std::string_view what, const std::function<void()>& body);

// Makes the helper threads that stages start (ForEachIndex) run each of their items inside a
// fault frame: a fault on one becomes that item's failure, rethrown on the stage's thread.
// Called before the first helper thread starts.
void FrameHelperThreads();

}  // namespace kovra::win
