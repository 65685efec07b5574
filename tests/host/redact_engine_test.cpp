// The redaction rules line by line: which forms of each pattern are replaced and which are kept,
// whole-word names without regard to case, hex values of registry exports, what a line teaches,
// the mapping read back, and text decoded and encoded again unchanged.
#include "redact/redact_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "redact/text_codec.h"

namespace kovra::redact {
namespace {

TEST(RedactEngine, EachLineBecomesItsRedactedForm) {
  const struct {
    const char* line;
    const char* want;
  } kCases[] = {
      // IPv4: replaced; loopback, unspecified, masks, networks, documentation ranges kept;
      // version numbers and longer dotted runs are no addresses.
      {"from 10.1.2.3:8080 and 10.1.2.3", "from 192.0.2.1:8080 and 192.0.2.1"},
      {"127.0.0.1 0.0.0.0 255.255.255.0 10.1.2.0 192.0.2.77",
       "127.0.0.1 0.0.0.0 255.255.255.0 10.1.2.0 192.0.2.77"},
      {"Display Version:\t10.1.2.3", "Display Version:\t10.1.2.3"},
      {"v1.2.3.4 1.2.3.4.5 01.2.3.4", "v1.2.3.4 1.2.3.4.5 01.2.3.4"},
      // IPv6: the zone kept; loopback, unspecified, documentation kept; times and C++ names
      // are no addresses.
      {"fe80::1c2d:3e4f:5a6b:7c8d%12", "2001:db8::1%12"},
      {"2a02:8070:1:2:3:4:5:6 ::1 :: 2001:db8::9", "2001:db8::2 ::1 :: 2001:db8::9"},
      {"at 12:30:45 std::string a::b", "at 12:30:45 std::string a::b"},
      // MAC: the separator and letter case of the original; longer runs are no MAC.
      {"00:1a:2b:3c:4d:5e 00-1A-2B-3C-4D-5F", "00:00:5e:00:53:00 00-00-5E-00-53-01"},
      {"00-00-00-00-00-00-00-E0", "00-00-00-00-00-00-00-E0"},
      // SIDs: the machine part replaced, the relative id and well-known forms kept.
      {"S-1-5-21-1-2-3-500 S-1-5-21-1-2-3-1001 S-1-5-32-544 S-1-5-18",
       "S-1-5-21-0-0-0-500 S-1-5-21-0-0-0-1001 S-1-5-32-544 S-1-5-18"},
      // E-mail: the user's number for a known user, else mail numbers.
      {"to Anna@corp.example.com, cc ops@corp.example.com; x@y",
       "to user0@example.invalid, cc mail0@example.invalid; x@y"},
      // Product keys and ids; GUIDs are left alone.
      {"ABCDE-12345-FGHIJ-67890-KLMNO 00330-80000-00000-AA123", "keyword0 keyword1"},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      // Names: whole words in any ASCII case, inside paths and entry names.
      {"ANNA annabelle C:\\Users\\Anna\\x Users/anna/y",
       "user0 annabelle C:\\Users\\user0\\x Users/user0/y"},
      {"J\xC3\xBCrgen j\xC3\xBCrgen", "user1 user1"},
      {"\\\\HAWK-PC\\share HAWK-PC2", "\\\\host0\\share HAWK-PC2"},
      // Hex values: the tool's own one-line upper-case form, a binary value left as it is.
      {"\"A\"=hex:41,00,6E,00,6E,00,61,00", "\"A\"=hex:75,00,73,00,65,00,72,00,30,00"},
      {"\"B\"=hex:01,02,03,ff", "\"B\"=hex:01,02,03,ff"},
      {"\"C\"=hex(2):48,00,41,00,57,00,4b,00,2d,00,50,00,43,00,00,00",
       "\"C\"=hex(2):68,00,6f,00,73,00,74,00,30,00,00,00"},
  };
  Identities ids;
  ids.Add(Kind::kUser, "anna");
  ids.Add(Kind::kUser, "J\xC3\xBCrgen");
  ids.Add(Kind::kHost, "hawk-pc");
  Mapping mapping;
  Redactor r(ids, mapping);
  for (const auto& c : kCases)
    EXPECT_EQ(r.Line(c.line), c.want) << c.line;
}

TEST(RedactEngine, AChangedHexValueIsWrappedAsRegistryExportsWrapThem) {
  // 30 bytes of UTF-16 text over two lines, lower case as `reg export` writes.
  std::string hex;
  const std::string text = "C:\\Users\\anna\\AppData\\x";
  for (const char ch : text)
    hex += (hex.empty() ? "" : ",") + std::string(1, "0123456789abcdef"[ch >> 4]) +
           "0123456789abcdef"[ch & 15] + ",00";
  std::string line = "\"Path\"=hex(7):" + hex + ",00,00,00,00";
  for (size_t at = 75; at < line.size(); at += 79)
    line.insert(line.rfind(',', at) + 1, "\\\r\n  ");
  Identities ids;
  ids.Add(Kind::kUser, "anna");
  Mapping mapping;
  const std::string out = Redactor(ids, mapping).Line(line);
  size_t start = 0;
  for (size_t eol = out.find("\r\n"); eol != std::string::npos; eol = out.find("\r\n", start)) {
    EXPECT_EQ(out[eol - 1], '\\') << out;
    EXPECT_LE(eol - start, 80u) << out;
    start = eol + 2;
    EXPECT_EQ(out.substr(start, 2), "  ");
  }
  std::string joined = out;
  for (size_t at; (at = joined.find("\\\r\n  ")) != std::string::npos;)
    joined.erase(at, 5);
  EXPECT_NE(joined.find("5c,00,75,00,73,00,65,00,72,00,30,00,5c,00"), std::string::npos) << out;
  EXPECT_EQ(joined.find("61,00,6e,00,6e,00,61,00"), std::string::npos) << out;
}

TEST(RedactEngine, ALineTeachesTheNamesItStates) {
  const struct {
    const char* line;
    const char* probe;  // redacted with what was learnt
    const char* want;
  } kCases[] = {
      {"ComputerName:\tKESTREL", "kestrel", "host0"},
      {"Cur Users:\tAlice[Admin2]", "Alice Admin2", "user0 user1"},
      {"Run As User:                          CORP\\bob", "CORP bob", "domain0 user0"},
      {"Author:                               Microsoft Corporation", "Microsoft", "Microsoft"},
      {"Run As User:                          SYSTEM", "SYSTEM", "SYSTEM"},
      {"C:\\Users\\Public\\x C:\\Users\\Default\\y", "Public Default", "Public Default"},
      {"\"Path\"=\"C:\\\\Users\\\\Carol Ann\\\\AppData\"", "Carol Ann", "user0"},
      {"C:\\Documents and Settings\\dave\\Desktop", "dave", "user0"},
      {"\"SerialNumber\"=\"SN123456\"", "sn123456", "keyword0"},
      {"\"ClientId\"=\"7\"", "7", "7"},
      {"\"RegisteredOwner\"=\"Eve\"", "eve", "user0"},
      {"Logon Server:              \\\\DC01", "DC01", "host0"},
      {"Domain:                    WORKGROUP", "WORKGROUP", "WORKGROUP"},
  };
  for (const auto& c : kCases) {
    Identities ids;
    LearnLogicalLine(ids, c.line);
    Mapping mapping;
    EXPECT_EQ(Redactor(ids, mapping).Text(c.probe), c.want) << c.line;
  }
}

TEST(RedactEngine, AMappingReadBackKeepsItsTokensAndNumberingGoesOn) {
  Identities ids;
  ids.Add(Kind::kHost, "one-pc");
  Mapping first;
  Redactor(ids, first)
      .Text("one-pc 10.0.0.9 a\tb@c.example.org 00:11:22:33:44:55 S-1-5-21-7-8-9-500");
  Mapping second;
  std::string error;
  ASSERT_TRUE(second.Parse(first.Text(), error)) << error;
  Identities again;
  again.AddMapping(second);
  again.Add(Kind::kHost, "two-pc");
  const struct {
    const char* line;
    const char* want;
  } kCases[] = {
      {"ONE-PC two-pc", "host0 host1"},
      {"10.0.0.9 10.0.0.10", "192.0.2.1 192.0.2.2"},
      {"b@c.example.org d@c.example.org", "mail0@example.invalid mail1@example.invalid"},
      {"00:11:22:33:44:55 00:11:22:33:44:56", "00:00:5e:00:53:00 00:00:5e:00:53:01"},
      {"S-1-5-21-7-8-9-1000 S-1-5-21-4-5-6-1000", "S-1-5-21-0-0-0-1000 S-1-5-21-0-0-1-1000"},
  };
  Redactor r(again, second);
  for (const auto& c : kCases)
    EXPECT_EQ(r.Text(c.line), c.want) << c.line;
  EXPECT_FALSE(Mapping().Parse("host\tonly two fields\n", error));
}

TEST(RedactEngine, TextDecodedAndEncodedAgainGivesTheSameBytes) {
  const struct {
    const char* what;
    std::string bytes;
    int code_page;
    FileEncoding want;
  } kCases[] = {
      {"UTF-16 LE with a pair cut between pieces",
       std::string("\xFF\xFE"
                   "A\0\x3D\xD8\x00\xDE"
                   "B\0",
                   10),
       1252, FileEncoding::kUtf16Le},
      {"an odd last byte of UTF-16",
       std::string("\xFF\xFE"
                   "A\0"
                   "x",
                   5),
       1252, FileEncoding::kUtf16Le},
      {"ANSI 1252", "caf\xE9 \x80 \x9F", 1252, FileEncoding::kAnsi},
      {"ANSI 437", "\x81\xDB box", 437, FileEncoding::kAnsi},
      {"UTF-8 without mark", "caf\xC3\xA9", 1252, FileEncoding::kUtf8},
      {"UTF-8 with mark", "\xEF\xBB\xBFok", 1252, FileEncoding::kUtf8},
  };
  for (const auto& c : kCases) {
    size_t mark = 0;
    EXPECT_EQ(DetectFileEncoding(c.bytes, c.code_page, mark), c.want) << c.what;
    TextCodec codec(c.want, c.code_page);
    std::string text, out = c.bytes.substr(0, mark);
    // Piece by piece, three bytes at a time, to cut characters.
    for (size_t at = mark; at < c.bytes.size(); at += 3)
      codec.Decode(std::string_view(c.bytes).substr(at, 3), text);
    codec.Finish(text);
    codec.Encode(text, out);
    out += codec.trailing_bytes();
    EXPECT_EQ(out, c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace kovra::redact
