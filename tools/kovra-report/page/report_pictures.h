// The pictures of the page, below the findings: the run's stages and slowest steps as a
// timeline, the system drive, memory and page file as used/free bars, and the ten largest
// processes by working set and by handles. Inline SVG (no script, nothing fetched), each
// picture titled for screen readers and each bar with its numbers in a <title> (shown on hover).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report_records.h"

namespace kovra {

// Processes and steps drawn per picture.
inline constexpr size_t kPictureBars = 10;

struct PictureBar {
  std::string label;
  double start = 0;  // where the bar begins (the timeline's ms from the run's start), else 0
  double value = 0;  // its length in the picture's unit
  bool failed = false;
};

// Used and free of one resource ("System drive C:", GB).
struct UsageBar {
  std::string label;
  std::string unit;
  double total = 0, free = 0;
};

// What the pictures show, gathered from the records and the run log as the page is made.
class ReportPictures {
 public:
  void Add(const Record& record);
  void AddRunLog(const std::vector<std::string>& lines);
  // The section's markup; empty when the report has nothing to draw.
  [[nodiscard]] std::string Html() const;

  // What is drawn (in the order drawn), for the tests.
  [[nodiscard]] std::vector<PictureBar> Timeline() const;
  [[nodiscard]] const std::vector<UsageBar>& Usage() const { return usage_; }
  [[nodiscard]] const std::vector<PictureBar>& ByWorkingSet() const { return by_working_set_; }
  [[nodiscard]] const std::vector<PictureBar>& ByHandles() const { return by_handles_; }

 private:
  std::vector<PictureBar> stages_, steps_;
  std::vector<UsageBar> usage_;
  std::vector<PictureBar> by_working_set_, by_handles_;  // the largest, largest first
};

}  // namespace kovra
