// The per-thread switches that a scope guard undoes (file-system redirection off, COM
// initialised), noted while they are in force. A fault frame that unwound past their guards,
// whose destructors therefore never ran, undoes the ones made inside it.
#pragma once

#include <cstddef>

namespace kovra::win {

enum class ThreadSwitch { kWow64RedirectionOff, kComInitialised };

// Called by a guard once its switch is made (`state`: what undoing it needs) and when its
// destructor undoes it; guards nest, so the one forgotten is always the innermost.
void NoteThreadSwitch(ThreadSwitch kind, void* state);
void ForgetThreadSwitch();

// How many switches are in force on this thread.
size_t ThreadSwitchDepth();
// Undoes the switches made after the depth was `depth`, innermost first, and forgets them.
void UndoThreadSwitchesAbove(size_t depth);

}  // namespace kovra::win
