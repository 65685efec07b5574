// What the application adds to the crash reporter's bug report: the process table and the run
// log so far, and the rule that keeps reports out of a product's install folder.
#pragma once

#include <string>

#include "base/run_log.h"

namespace kovra::win {

// Registers the "Processes" and "Run log" sections; at start-up, after InstallCrashReporter.
void RegisterCrashSections();

// Whether `folder` is the install folder of the maker's product that the discovery finds.
bool IsProductInstallFolder(const std::string& folder);

// While it lives, the bug report's "Run log" section reads `log` (the worker's own run log).
class CrashRunLogScope {
 public:
  explicit CrashRunLogScope(const RunLog& log);
  ~CrashRunLogScope();
  CrashRunLogScope(const CrashRunLogScope&) = delete;
  CrashRunLogScope& operator=(const CrashRunLogScope&) = delete;
};

}  // namespace kovra::win
