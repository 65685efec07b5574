// The report page escapes whatever comes from the report: text from any field, title or file
// reaches the page as text, never as markup, in element content and in attribute values alike.
#include "page/report_page.h"

#include <gtest/gtest.h>

#include <sstream>

#include "page/html.h"
#include "tables/inventory.h"
#include "tables/system.h"

namespace kovra {
namespace {

TEST(ReportPage, HtmlOutEscapesTextAndWritesMarkupOnlyWhenAskedTo) {
  const struct {
    const char* text;
    const char* escaped;
  } kCases[] = {
      {"plain", "plain"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a\" onmouseover=\"x", "a&quot; onmouseover=&quot;x"},
      {"it's & more", "it&#39;s &amp; more"},
  };
  for (const auto& c : kCases) {
    std::ostringstream out;
    HtmlOut html(out);
    html.Raw("<b>") << c.text;
    html.Raw("</b>");
    EXPECT_EQ(out.str(), std::string("<b>") + c.escaped + "</b>") << c.text;
  }
}

TEST(ReportPage, TextFromTheReportNeverBecomesMarkup) {
  const std::string hostile = "<img src=x onerror=alert(1)>\"'&";
  std::ostringstream out;
  {
    PageWriter page(out);
    ReportFacts facts;
    facts.computer = hostile;
    facts.failed_stages = {hostile};
    page.Begin(facts, hostile);
    page.BeginTable(Definition(TableId::kInventory));
    RecordSink sink("f", [&](const Record& r) { page.Row(r); });
    RecordOf<TableId::kInventory> row = sink.New<TableId::kInventory>();
    row.Set(kInventory["path"], hostile);
    row.Set(kInventory["date"], hostile);
    sink.Emit(row);
    page.EndTable(hostile);
    page.BeginTable(Definition(TableId::kSystem));
    RecordOf<TableId::kSystem> system = sink.New<TableId::kSystem>();
    system.Set(kSystem["computer"], hostile);
    sink.Emit(system);
    page.EndTable();
    page.TextFile(hostile, hostile);
    page.End({hostile});
  }
  const std::string html = out.str();
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("\"'&\""), std::string::npos);
  // Every place the text went: title, failed stages, summary, cells, sort keys, problem, file
  // title and text, listing.
  size_t escaped = 0;
  for (size_t at = html.find("&lt;img"); at != std::string::npos; at = html.find("&lt;img", at + 1))
    ++escaped;
  EXPECT_GE(escaped, 10u);
  // The page's own script and style are there, once each.
  EXPECT_EQ(html.find("<script>"), html.rfind("<script>"));
  EXPECT_NE(html.find("<script>\n"), std::string::npos);
  EXPECT_NE(html.find("<style>"), std::string::npos);
}

// The findings panel opens the page; evidence in a table's file links to the row's anchor, which
// each row of a table carries once; evidence elsewhere (the run log, no line) is plain text.
TEST(ReportPage, FindingsLinkTheirEvidenceToTheRowsTheyCameFrom) {
  const std::string anchor = RowAnchor("Kovra_Debug_Info.txt", 7);
  EXPECT_EQ(anchor, "L-Kovra_Debug_Info.txt-7");
  EXPECT_EQ(RowAnchor("a b/<c>.txt", 2), "L-a_b__c_.txt-2");
  const struct {
    Evidence evidence;
    const char* link;  // the href, or nullptr for plain text
  } kCases[] = {
      {{"Kovra_Debug_Info.txt", 7, {{"path", "ztn.exe"}}}, "#L-Kovra_Debug_Info.txt-7"},
      {{"SW_REG_1.txt", 12, {}}, "#L-SW_REG_1.txt-12"},
      {{"GetInfoRun.txt", 3, {}}, nullptr},
      {{"Kovra_Debug_Info.txt", 0, {}}, nullptr},
      {{"<b>.txt", 5, {{"<i>", "<u>"}}}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.evidence.file + ":" + std::to_string(c.evidence.line));
    CheckResult result;
    result.findings.push_back({"rule-id", Severity::kCritical, "Title", "Advice", {c.evidence}, 1});
    std::ostringstream out;
    {
      PageWriter page(out);
      page.Begin(ReportFacts{}, "", &result);
      page.BeginTable(Definition(TableId::kInventory));
      RecordSink sink("f", [&](const Record& r) { page.Row(r); });
      for (int line = 1; line <= 7; ++line)
        sink.NextLine();
      // Two records of one line: the anchor is given once.
      sink.Emit(sink.New<TableId::kInventory>());
      sink.Emit(sink.New<TableId::kInventory>());
      page.EndTable();
      page.End({});
    }
    const std::string html = out.str();
    EXPECT_LT(html.find("h-findings"), html.find("id=\"summary\""));
    EXPECT_EQ(html.find("<b>.txt"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    const std::string id = "id=\"" + anchor + "\"";
    ASSERT_NE(html.find(id), std::string::npos);
    EXPECT_EQ(html.find(id), html.rfind(id));
    const size_t href = html.find("href=\"#L-");
    if (c.link == nullptr)
      EXPECT_EQ(href, std::string::npos);
    else
      EXPECT_NE(html.find(std::string("href=\"") + c.link + "\""), std::string::npos);
  }
}

}  // namespace
}  // namespace kovra
