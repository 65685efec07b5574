#include "page/report_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/run_log.h"
#include "base/text.h"
#include "report_text.h"
#include "tables/processes.h"
#include "tables/system.h"

namespace kovra {

namespace {

// The geometry of every picture, in SVG user units (CSS pixels).
constexpr int kWidth = 720;
constexpr int kLabelWidth = 240;
constexpr int kBarHeight = 18;
constexpr int kRowHeight = 24;
constexpr int kValueWidth = 90;  // the printed number right of a bar

// A number as printed in the pictures: no more than one decimal.
std::string Number(double value) {
  std::string text = StrPrintf("%.1f", value);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
    text.resize(text.size() - 2);
  return text;
}

std::optional<double> NumberOf(const std::string& text) {
  if (text.empty())
    return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' ? std::optional<double>(value) : std::nullopt;
}

// Keeps the kPictureBars largest, largest first.
void KeepLargest(std::vector<PictureBar>& bars, PictureBar bar) {
  if (bars.size() == kPictureBars && bar.value <= bars.back().value)
    return;
  const auto at =
      std::upper_bound(bars.begin(), bars.end(), bar,
                       [](const PictureBar& a, const PictureBar& b) { return a.value > b.value; });
  bars.insert(at, std::move(bar));
  if (bars.size() > kPictureBars)
    bars.pop_back();
}

// One picture: an <svg role="img"> titled `title`, one row per bar, each bar's <title> its
// numbers. `scale` is the largest end of a bar.
std::string BarChart(const std::string& id, const std::string& title,
                     const std::vector<PictureBar>& bars, const std::string& unit, double scale) {
  const int height = static_cast<int>(bars.size()) * kRowHeight + 8;
  const double span = kWidth - kLabelWidth - kValueWidth;
  std::string svg = StrPrintf(
      "<figure class=\"picture\"><svg id=\"%s\" role=\"img\" aria-labelledby=\"%s-t\" width=\"%d\" "
      "height=\"%d\" viewBox=\"0 0 %d %d\"><title id=\"%s-t\">",
      id.c_str(), id.c_str(), kWidth, height, kWidth, height, id.c_str());
  svg += HtmlEscape(title) + "</title>";
  for (size_t i = 0; i < bars.size(); ++i) {
    const PictureBar& b = bars[i];
    const int y = static_cast<int>(i) * kRowHeight + 4;
    const double x = kLabelWidth + (scale > 0 ? b.start / scale * span : 0);
    const double w = std::max(1.0, scale > 0 ? b.value / scale * span : 0);
    const std::string numbers = b.label + ": " + Number(b.value) + " " + unit +
                                (b.start > 0 ? " from " + Number(b.start) + " " + unit : "") +
                                (b.failed ? " (failed)" : "");
    svg += StrPrintf("<g class=\"bar%s\"><title>", b.failed ? " failed" : "") +
           HtmlEscape(numbers) + "</title>";
    svg += StrPrintf("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">", kLabelWidth - 6, y + 14) +
           HtmlEscape(b.label + (b.failed ? " (failed)" : "")) + "</text>";
    svg += StrPrintf("<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\"></rect>", x, y, w,
                     kBarHeight);
    svg += StrPrintf("<text x=\"%.1f\" y=\"%d\">", x + w + 4, y + 14) +
           HtmlEscape(Number(b.value) + " " + unit) + "</text></g>";
  }
  return svg + "</svg></figure>\n";
}

// Used and free of each resource as one stacked bar, in percent of its total.
std::string UsageChart(const std::vector<UsageBar>& usage) {
  const int height = static_cast<int>(usage.size()) * kRowHeight + 8;
  const double span = kWidth - kLabelWidth - kValueWidth;
  std::string svg = StrPrintf(
      "<figure class=\"picture\"><svg id=\"p-usage\" role=\"img\" aria-labelledby=\"p-usage-t\" "
      "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\"><title id=\"p-usage-t\">",
      kWidth, height, kWidth, height);
  svg += "System drive, memory and page file: used and free</title>";
  for (size_t i = 0; i < usage.size(); ++i) {
    const UsageBar& u = usage[i];
    const int y = static_cast<int>(i) * kRowHeight + 4;
    const double free = std::clamp(u.free, 0.0, u.total);
    const double used_w = u.total > 0 ? (u.total - free) / u.total * span : 0;
    const double percent = u.total > 0 ? 100 * (u.total - free) / u.total : 0;
    const std::string used_text = u.label + ": " + Number(u.total - free) + " of " +
                                  Number(u.total) + " " + u.unit + " used (" + Number(percent) +
                                  " %)";
    const std::string free_text = u.label + ": " + Number(free) + " " + u.unit + " free";
    svg += StrPrintf("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">", kLabelWidth - 6, y + 14) +
           HtmlEscape(u.label) + "</text>";
    svg += StrPrintf(
        "<g class=\"used\"><title>%s</title><rect x=\"%d\" y=\"%d\" width=\"%.1f\" "
        "height=\"%d\"></rect></g>",
        HtmlEscape(used_text).c_str(), kLabelWidth, y, used_w, kBarHeight);
    svg += StrPrintf(
        "<g class=\"free\"><title>%s</title><rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" "
        "height=\"%d\"></rect></g>",
        HtmlEscape(free_text).c_str(), kLabelWidth + used_w, y, span - used_w, kBarHeight);
    svg += StrPrintf("<text x=\"%.1f\" y=\"%d\">", kLabelWidth + span + 4, y + 14) +
           HtmlEscape(Number(percent) + " % used") + "</text>";
  }
  return svg + "</svg></figure>\n";
}

}  // namespace

void ReportPictures::Add(const Record& record) {
  if (record.table == TableId::kProcesses) {
    const std::string name =
        record.Get(kProcesses["name"]) + " (" + record.Get(kProcesses["pid"]) + ")";
    if (const auto ws = NumberOf(record.Get(kProcesses["working_set_mb"])))
      KeepLargest(by_working_set_, {name, 0, *ws, false});
    if (const auto handles = NumberOf(record.Get(kProcesses["handles"])))
      KeepLargest(by_handles_, {name, 0, *handles, false});
  } else if (record.table == TableId::kSystem && usage_.empty()) {
    const struct {
      std::string label;
      const char* unit;
      FieldOf<TableId::kSystem> total, free;
    } kResources[] = {
        {"System drive (" + record.Get(kSystem["system_drive"]) + ")", "GB",
         kSystem["disk_total_gb"], kSystem["disk_free_gb"]},
        {"Memory", "MB", kSystem["memory_mb"], kSystem["memory_free_mb"]},
        {"Page file", "MB", kSystem["page_file_mb"], kSystem["page_file_free_mb"]},
    };
    for (const auto& r : kResources) {
      const auto total = NumberOf(record.Get(r.total));
      const auto free = NumberOf(record.Get(r.free));
      if (total && free && *total > 0)
        usage_.push_back({r.label, r.unit, *total, *free});
    }
  }
}

void ReportPictures::AddRunLog(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::optional<RunEntry> e = ParseRunLogLine(line);
    if (!e || (e->kind != RunEntryKind::kStage && e->kind != RunEntryKind::kStep))
      continue;
    PictureBar bar{e->name, static_cast<double>(e->at_ms), static_cast<double>(e->ms),
                   e->outcome == RunOutcome::kFailed};
    if (e->kind == RunEntryKind::kStage)
      stages_.push_back(std::move(bar));
    else
      KeepLargest(steps_, std::move(bar));
  }
}

std::vector<PictureBar> ReportPictures::Timeline() const {
  std::vector<PictureBar> bars = stages_;
  // The slowest steps among the stages, in run order, each once.
  std::vector<PictureBar> steps(steps_.begin(),
                                steps_.begin() + std::min<size_t>(5, steps_.size()));
  bars.insert(bars.end(), steps.begin(), steps.end());
  std::stable_sort(bars.begin(), bars.end(),
                   [](const PictureBar& a, const PictureBar& b) { return a.start < b.start; });
  return bars;
}

std::string ReportPictures::Html() const {
  const std::vector<PictureBar> timeline = Timeline();
  if (timeline.empty() && usage_.empty() && by_working_set_.empty() && by_handles_.empty())
    return std::string();
  std::string html =
      "<section class=\"pictures\" aria-labelledby=\"h-pictures\"><h2 id=\"h-pictures\">"
      "Pictures</h2>\n";
  if (!timeline.empty()) {
    double end = 0;
    size_t failed = 0;
    for (const PictureBar& b : timeline) {
      end = std::max(end, b.start + b.value);
      failed += b.failed;
    }
    html += "<h3>The run: stages and slowest steps</h3>\n" +
            BarChart("p-timeline",
                     StrPrintf("Timeline of the run: %zu stages and steps over %s ms, %zu failed",
                               timeline.size(), Number(end).c_str(), failed),
                     timeline, "ms", end);
  }
  if (!usage_.empty())
    html += "<h3>System drive, memory and page file</h3>\n" + UsageChart(usage_);
  const struct {
    const char* id;
    const char* heading;
    const std::vector<PictureBar>* bars;
    const char* unit;
  } kLargest[] = {{"p-working-set", "The largest processes by working set", &by_working_set_, "MB"},
                  {"p-handles", "The largest processes by handles", &by_handles_, "handles"}};
  for (const auto& c : kLargest) {
    if (c.bars->empty())
      continue;
    html += std::string("<h3>") + c.heading + "</h3>\n" +
            BarChart(c.id,
                     StrPrintf("%s: %zu processes, the largest %s %s", c.heading, c.bars->size(),
                               Number(c.bars->front().value).c_str(), c.unit),
                     *c.bars, c.unit, c.bars->front().value);
  }
  return html + "</section>\n";
}

}  // namespace kovra
