#include "platform/mail_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kovra {
namespace {

TEST(MailLink, PercentEncodesAllButUnreservedBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"GetKovraInfo 3.1.0.12 bug report", "GetKovraInfo%203.1.0.12%20bug%20report"},
      {"a&b=c?d#e+f", "a%26b%3Dc%3Fd%23e%2Bf"},
      {"Code: 0xC0000005\r\n", "Code%3A%200xC0000005%0D%0A"},
      {"C:\\Users\\ann", "C%3A%5CUsers%5Cann"},
      {"-._~", "-._~"},
      {"\xC3\xA9", "%C3%A9"},  // é
      {"%", "%25"},
  };
  for (const auto& [text, encoded] : cases)
    EXPECT_EQ(PercentEncoded(text), encoded) << text;
}

TEST(MailLink, TakesTheReportsFirstLinesWithinTheLength) {
  const std::string head = "mailto:?subject=S&body=";
  std::string many;
  for (int i = 0; i < 30; ++i)
    many += "line" + std::to_string(i) + "\r\n";
  std::string first_twenty;
  for (int i = 0; i < 20; ++i)
    first_twenty += (i ? "%0D%0A" : "") + ("line" + std::to_string(i));
  struct Case {
    const char* name;
    std::string report;
    size_t max_length;
    std::string expected;
  };
  const Case cases[] = {
      {"empty report", "", 2000, head},
      {"LF and CRLF lines", "a b\nc\r\n", 2000, head + "a%20b%0D%0Ac"},
      {"at most twenty lines", many, 2000, head + first_twenty},
      {"cut inside a line", "abcdefghij", head.size() + 6, head + "abc..."},
      {"a line whole, the next one cut", "ab\ncdefgh", head.size() + 13, head + "ab%0D%0Acd..."},
      // An escape or a UTF-8 character is never split.
      {"no split character", "\xC3\xA9\xC3\xA9", head.size() + 11, head + "%C3%A9..."},
      {"no room even for the mark", "abc", head.size() + 2, head},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = MailtoLink("S", c.report, c.max_length);
    EXPECT_LE(link.size(), std::max(c.max_length, head.size()));
    EXPECT_EQ(link, c.expected);
  }
}

}  // namespace
}  // namespace kovra
