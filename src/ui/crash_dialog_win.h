// The error dialog after an unhandled exception: what happened and where the bug report is,
// with the ways to hand the report on (mail, show, save a copy) and a button that ends it.
#pragma once

#include <windows.h>

#include "platform/crash_reporter_win.h"

namespace kovra::win {

// The dialog's caption and its buttons' texts.
inline constexpr wchar_t kCrashDialogCaption[] = L"GetKovraInfo";
inline constexpr wchar_t kCrashDialogClass[] = L"TKovraCrashDialog";
inline constexpr wchar_t kSendByMail[] = L"Send by mail";
inline constexpr wchar_t kShowBugReport[] = L"Show bug report";
inline constexpr wchar_t kSaveBugReportAs[] = L"Save bug report as...";
inline constexpr wchar_t kCloseDialog[] = L"Close";

// Shows the dialog as a top-level window of its own and runs its message loop on the calling
// thread until the user closes it (the faulting thread waits meanwhile; the main window's
// thread may be the one that faulted). Returns at once when the window cannot be made.
void ShowCrashDialog(const CrashDialogFacts& facts);

}  // namespace kovra::win
