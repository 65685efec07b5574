// The page's pictures: the ten largest processes kept in order whatever the input order, the
// resources drawn only when both numbers are known, the run's stages with the slowest steps in
// run order and the failed ones marked, and every text of the report escaped in the markup.
#include "page/report_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/processes.h"
#include "tables/system.h"

namespace kovra {
namespace {

Record Process(const std::string& name, const std::string& working_set,
               const std::string& handles) {
  RecordOf<TableId::kProcesses> r(1, kProcesses.fields.size());
  r.Set(kProcesses["name"], name);
  r.Set(kProcesses["pid"], "4");
  r.Set(kProcesses["working_set_mb"], working_set);
  r.Set(kProcesses["handles"], handles);
  return r.record();
}

std::string Labels(const std::vector<PictureBar>& bars) {
  std::string out;
  for (const PictureBar& b : bars)
    out += b.label + (b.failed ? "!" : "") + "=" + std::to_string(static_cast<int>(b.value)) + " ";
  return out;
}

TEST(ReportPictures, TheLargestProcessesAreKeptLargestFirst) {
  const struct {
    std::vector<Record> processes;
    std::string by_working_set, by_handles;
  } kCases[] = {
      {{Process("a", "5", "10"), Process("b", "50", "1"), Process("c", "", "x")},
       "b (4)=50 a (4)=5 ",
       "a (4)=10 b (4)=1 "},
      // Twelve processes, rising: the last ten remain, the two smallest fall out.
      {[] {
         std::vector<Record> r;
         for (int i = 1; i <= 12; ++i)
           r.push_back(Process("p" + std::to_string(i), std::to_string(i), std::to_string(13 - i)));
         return r;
       }(),
       "p12 (4)=12 p11 (4)=11 p10 (4)=10 p9 (4)=9 p8 (4)=8 p7 (4)=7 p6 (4)=6 p5 (4)=5 p4 (4)=4 "
       "p3 (4)=3 ",
       "p1 (4)=12 p2 (4)=11 p3 (4)=10 p4 (4)=9 p5 (4)=8 p6 (4)=7 p7 (4)=6 p8 (4)=5 p9 (4)=4 "
       "p10 (4)=3 "},
  };
  for (const auto& c : kCases) {
    ReportPictures pictures;
    for (const Record& r : c.processes)
      pictures.Add(r);
    EXPECT_EQ(Labels(pictures.ByWorkingSet()), c.by_working_set);
    EXPECT_EQ(Labels(pictures.ByHandles()), c.by_handles);
  }
}

TEST(ReportPictures, ResourcesAreDrawnWhenTotalAndFreeAreKnown) {
  const struct {
    const char *disk_total, *disk_free, *memory, *memory_free;
    std::string want;  // label=total/free per bar
  } kCases[] = {
      {"200", "20", "4096", "1024", "System drive (C:)=200/20 Memory=4096/1024 "},
      {"200", "", "0", "0", ""},  // free space unknown; no memory at all
      {"x", "1", "8192", "9000", "Memory=8192/9000 "},
  };
  for (const auto& c : kCases) {
    RecordOf<TableId::kSystem> r(1, kSystem.fields.size());
    r.Set(kSystem["system_drive"], "C:");
    r.Set(kSystem["disk_total_gb"], c.disk_total);
    r.Set(kSystem["disk_free_gb"], c.disk_free);
    r.Set(kSystem["memory_mb"], c.memory);
    r.Set(kSystem["memory_free_mb"], c.memory_free);
    ReportPictures pictures;
    pictures.Add(r.record());
    std::string got;
    for (const UsageBar& u : pictures.Usage())
      got += u.label + "=" + std::to_string(static_cast<int>(u.total)) + "/" +
             std::to_string(static_cast<int>(u.free)) + " ";
    EXPECT_EQ(got, c.want) << c.disk_total;
    // More free than total (a report's rounding) draws a full free bar, never a negative one.
    EXPECT_EQ(pictures.Html().find("width=\"-"), std::string::npos);
  }
}

TEST(ReportPictures, TheTimelineHasTheStagesAndTheSlowestStepsInRunOrder) {
  std::vector<std::string> lines = {
      "at_ms\tms\tkind\tname\toutcome\tcount\tdetail", "0\t9000\trun\trun\tok\t1\t",
      "0\t4000\tstage\tstage 1\tok\t1\t", "4000\t5000\tstage\tstage 2\tfailed\t1\tdenied",
      "100\t1\tnote\tstage 1\tok\t1\tnot drawn"};
  // Seven steps of stage 2; the five slowest are drawn.
  for (int i = 0; i < 7; ++i)
    lines.push_back(std::to_string(4000 + i * 500) + "\t" + std::to_string(100 * (i + 1)) +
                    "\tstep\tstage 2/s" + std::to_string(i) + "\t" + (i == 6 ? "failed" : "ok") +
                    "\t1\t");
  ReportPictures pictures;
  pictures.AddRunLog(lines);
  EXPECT_EQ(Labels(pictures.Timeline()),
            "stage 1=4000 stage 2!=5000 stage 2/s2=300 stage 2/s3=400 stage 2/s4=500 "
            "stage 2/s5=600 stage 2/s6!=700 ");
  const std::string html = pictures.Html();
  EXPECT_NE(html.find("<title id=\"p-timeline-t\">Timeline of the run: 7 stages and steps over "
                      "9000 ms, 2 failed</title>"),
            std::string::npos);
  EXPECT_NE(html.find("<g class=\"bar failed\"><title>stage 2: 5000 ms from 4000 ms (failed)"),
            std::string::npos);
}

TEST(ReportPictures, TheReportsTextIsEscapedAndAnEmptyReportDrawsNothing) {
  ReportPictures empty;
  EXPECT_EQ(empty.Html(), "");
  ReportPictures pictures;
  pictures.Add(Process("<script>&", "1", "1"));
  const std::string html = pictures.Html();
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;&amp; (4): 1 MB</title>"), std::string::npos) << html;
}

}  // namespace
}  // namespace kovra
