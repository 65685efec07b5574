// The crash reporter: what reaches no handler of ours (a fault in any thread, a second fault
// while one is handled, an unhandled C++ exception, std::terminate) and what a fault frame takes
// inside a step is written as a bug report (bugreport.txt beside the executable, else in the
// user's temporary folder) with a minidump beside it.
//
// Why it is safe in a broken process: everything it needs is made at start-up (the memory for
// the report, the writer thread, the dbghelp function, the facts about the executable and the
// machine that do not change). The faulting thread only hands its exception pointers over and
// waits; it allocates nothing and takes no lock (a stack overflow leaves it a few pages). The
// writer thread suspends the others and copies their contexts and stacks into the reserved
// memory before any heap use or loader call, and writes everything up to the System section
// there; only the sections registered by the application and the file write use the heap, after
// the copy.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace kovra::win {

// Whether a folder (UTF-8, with its trailing backslash) is the install folder of one of the
// maker's products: no bug report of ours is appended there.
using ProductFolderTest = bool (*)(const std::string& folder);

// Installs the reporter; called first at start-up, before the window exists. `is_product_folder`
// may be null. Safe to call once.
void InstallCrashReporter(ProductFolderTest is_product_folder);

// A section the application adds to every report after the System section, in the order of
// registration (at most a few). `write` appends its text to `out`; it runs on the writer
// thread after the copies are made, so it may allocate. Register at start-up only.
void RegisterBugReportSection(const char* title, void (*write)(void* context, std::string& out),
                              void* context);

// A fault that a fault frame took: appends a bug report whose outcome is "the step went on (in
// <what>)"; no dialog, no exit. Called on the faulting thread before the frame unwinds, with the
// foreign frames still on the stack. Allocates nothing.
void ReportContainedFault(EXCEPTION_POINTERS* pointers, const char* what, size_t what_length);

struct CrashDialogFacts {
  const wchar_t* bug_report_path;  // the file just written
  const char* what_happened;       // one UTF-8 sentence
  const char* tool_version;        // "3.1.0.12"
};
using CrashDialogHook = void (*)(const CrashDialogFacts& facts);
// Set by the application at start-up; shown (on the writer thread) only when the process's
// window station is visible; the process ends when it returns.
void SetCrashDialog(CrashDialogHook hook);
// The bug report file when one exists now.
std::optional<std::wstring> BugReportPath();

}  // namespace kovra::win
