// Redaction of a report made by the writer's own renderers and packed and enciphered as the
// tool packs its reports, with identities planted in every kind of file: none of them is left
// in any entry or name in any encoding, one value has one token everywhere, the output reads as
// a report, and the mapping is the owner's only.
#include "redact/redact_report.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "archive/memory_io.h"
#include "archive/zip_reader.h"
#include "archive/zip_writer.h"
#include "base/text.h"
#include "collectors/common/registry_export.h"
#include "collectors/product/updater.h"
#include "collectors/system/os_summary.h"
#include "commands/command_table.h"
#include "crypto/descrypt.h"
#include "platform/registry_text.h"
#include "redact/redact_engine.h"
#include "report_file.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

const std::string kUser = "J\xC3\xBCrgen";  // Jürgen
const std::string kProfile = "C:\\Users\\" + kUser;

std::string Utf16File(const StringList& lines) {
  std::string utf8;
  for (const std::string& l : lines)
    utf8 += l + "\r\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t u : Utf8ToUtf16(utf8)) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::string Utf16Bytes(const std::string& utf8) {
  std::string bytes;
  for (const char16_t u : Utf8ToUtf16(utf8)) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

// The UTF-16 text of a hex value's bytes, NULs as '|'.
std::string HexValueText(const std::string& value) {
  std::string bytes;
  for (size_t i = value.find(':') + 1; i + 1 < value.size(); ++i) {
    if (std::isxdigit(static_cast<unsigned char>(value[i])) &&
        std::isxdigit(static_cast<unsigned char>(value[i + 1]))) {
      bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
      ++i;
    }
  }
  std::string text = Utf16ToUtf8(Utf16FromBytes(bytes));
  std::replace(text.begin(), text.end(), '\0', '|');
  return text;
}

std::string Cp1252(const std::string& utf8) {
  std::string out;
  for (const char16_t u : Utf8ToUtf16(utf8))
    out += static_cast<char>(u);  // the planted text is Latin-1
  return out;
}

// A REG_MULTI_SZ as `reg export` writes it: lower-case bytes, wrapped with continuation lines.
std::string MultiStringLines(const std::string& name, const std::vector<std::string>& strings) {
  std::string bytes;
  for (const std::string& s : strings)
    bytes += Utf16Bytes(s) + std::string(2, '\0');
  bytes += std::string(2, '\0');
  std::string line = "\"" + name + "\"=hex(7):";
  size_t len = line.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    line += StrPrintf("%02x", static_cast<unsigned char>(bytes[i]));
    if (i + 1 == bytes.size())
      break;
    line += ",";
    if ((len += 3) >= 77) {
      line += "\\\r\n  ";
      len = 2;
    }
  }
  return line;
}

// The report: main info, registry exports (the tool's own and reg export's), systeminfo,
// scheduled tasks, the updater's ANSI files, a UTF-8 log, a database, under a profile path.
std::string MakeReport(const std::string& host) {
  OsSummaryFacts os;
  os.display_name = "Windows 10 x64";
  os.major = 10, os.build = 19045;
  os.has_computer_name = true;
  os.computer_name = host;
  os.system_drive = "C:";
  os.session_user = kUser;
  os.process_user = "AdminKes";
  os.integrity_rid = 0x2000;
  StringList main{"Version:1.0.0.0", "Date:12/9/2026 9:46:03 PM"};
  for (const std::string& l : RenderOsSummary(os))
    main.push_back(l);
  main.push_back("Font Cache 3.0.0.0 " + kProfile + "\\AppData\\cache.exe");

  const std::string sid = "S-1-5-21-1111111111-2222222222-3333333333-1001";
  const std::u16string host16 = Utf8ToUtf16(host + "-share");
  const std::string host_bytes(reinterpret_cast<const char*>(host16.data()), host16.size() * 2);
  StringList uninstall{
      "Windows Registry Editor Version 5.00",
      "",
      RegKeyLine("HKEY_LOCAL_MACHINE", "SOFTWARE\\Kovra\\Launchpad"),
      RegStringLine("ProductKey", "ABCD1-EFGH2-IJKL3-MNOP4-QRST5"),
      RegStringLine("InstallId", "NF-7781-2290-KQ"),
      RegValueTextLine("Share", RegHexText(reinterpret_cast<const uint8_t*>(host_bytes.data()),
                                           host_bytes.size()))};
  StringList run_key{"Windows Registry Editor Version 5.00", "",
                     "[HKEY_USERS\\" + sid + "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]",
                     MultiStringLines("Paths", {kProfile + "\\AppData\\Roaming\\tool.exe", "x"}),
                     RegStringLine("SerialNumber", "SN99887766")};
  StringList systeminfo{"Host Name:                 " + host,
                        "Registered Owner:          " + kUser,
                        "Domain:                    ACMECORP",
                        "Product ID:                00330-80000-00000-AA123",
                        "      Connection Name: Ethernet",
                        "      IP address(es)",
                        "      [01]: 10.20.30.40",
                        "      [02]: fe80::1c2d:3e4f:5a6b:7c8d",
                        "      Physical Address: 3C-52-82-1A-2B-3C"};
  StringList tasks{"HostName:                             " + host,
                   "Run As User:                          ACMECORP\\" + kUser};
  DisplayFacts display;
  display.date = "12/9/2026";
  std::string info_version;
  for (const std::string& l : InfoVersionLines(display))
    info_version += l + "\r\n";
  const std::string digests =
      Cp1252(DigestLine(kProfile + "\\Nimbrel Fetch\\nf.exe", std::string(32, 'a')) + "\r\n");
  const std::string log = "2026-12-09 mailed jurgen.k@acme-corp.com from 10.20.30.40 on " + host +
                          " key Falke-Projekt, see falke\n"
                          "kept: 127.0.0.1 ::1 S-1-5-18 S-1-5-32-544 "
                          "{4D36E972-E325-11CE-BFC1-08002BE10318}; to AdminKes@acme-corp.com\n";

  const std::string temp = "Users/" + kUser + "/AppData/Local/Temp/";
  const std::vector<std::pair<std::string, std::string>> files = {
      {temp + "GetInfoDir/Kovra_Debug_Info.txt", Utf16File(main)},
      {temp + "GetInfoDir/uninstall.txt", Utf16File(uninstall)},
      {temp + "SYS_FILE_RunStart_2.txt", Utf16File(run_key)},
      {temp + "GetInfoDir/SystemInfo.txt", Utf16File(systeminfo)},
      {temp + "GetInfoDir/task.txt", Utf16File(tasks)},
      {temp + "GetInfoDir/GetInfoLog.txt", Utf16File({})},
      {temp + "InfoVersion.txt", info_version},
      {temp + "NFMD5.txt", digests},
      {temp + "GetInfoDir/PulseSync/update.log", log},
      {"Program Files/Kovra/Nimbrel Fetch/Database/nbFetch.dbd", host + std::string(3, '\0')},
  };
  StringSink sink;
  ZipWriter writer(sink, 8);
  for (const auto& [name, data] : files) {
    ZipFileFacts facts;
    facts.name = name;
    facts.utf8 = true;
    facts.size = data.size();
    StringSource source(data);
    writer.AddFile(facts, source);
  }
  writer.Finish();
  std::string report;
  EncryptStream(sink.bytes, report, kReportKey);
  return report;
}

struct Output {
  std::vector<std::pair<std::string, std::string>> entries;  // name, bytes
  std::string Entry(const std::string& suffix) const {
    for (const auto& [n, d] : entries) {
      if (EndsWithTextAscii(n, suffix))
        return d;
    }
    return "(missing " + suffix + ")";
  }
};

Output ReadOutput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string archive, error;
  ReportKind kind;
  Output out;
  if (!DecodeReport(s.str(), archive, kind, error))
    return out;
  ZipReader zip;
  if (!zip.Open(std::string_view(archive), error))
    return out;
  for (const ZipEntry& e : zip.entries()) {
    std::string data;
    if (zip.Read(e, data, error))
      out.entries.emplace_back(EntryNameUtf8(e), data);
  }
  return out;
}

int Command(const std::vector<std::string>& args) {
  std::fflush(stdout);
  return RunCommandLine(args);
}

TEST(RedactReport, PlantedIdentitiesAreGoneEverywhereAndTokensAgree) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("kovra_redact_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string in = (dir / "in.log").string(), out = (dir / "out.log").string(),
                    again = (dir / "again.log").string(), map = (dir / "case.map").string();
  { std::ofstream(in, std::ios::binary) << MakeReport("KESTREL-PC"); }

  redact::RedactOptions options{in, out, map, {"falke"}, false, 1252};
  const redact::RedactOutcome first = redact::RedactReport(options);
  ASSERT_EQ(first.failure, redact::RedactFailure::kNone) << first.error;
  options.output = again;
  const redact::RedactOutcome second = redact::RedactReport(options);
  ASSERT_EQ(second.failure, redact::RedactFailure::kNone) << second.error;
  const Output o = ReadOutput(out);
  ASSERT_FALSE(o.entries.empty());

  // A value is gone when no entry's bytes or name hold it as UTF-8, UTF-16 LE or code page
  // 1252, in its own letter case or upper or lower case.
  auto present = [&](const std::string& value) {
    for (const std::string& v : {value, AsciiUpperCase(value), AsciiLowerCase(value)}) {
      for (const std::string& form : {v, Utf16Bytes(v), Cp1252(v)}) {
        for (const auto& [name, data] : o.entries) {
          if (name.find(v) != std::string::npos || data.find(form) != std::string::npos)
            return name;
        }
      }
    }
    return std::string();
  };
  const auto text = [&](const std::string& suffix) {
    const std::string d = o.Entry(suffix);
    return d.rfind("\xFF\xFE", 0) == 0 ? Utf16ToUtf8(Utf16FromBytes(d.substr(2))) : d;
  };
  struct stat map_stat = {};
  const bool map_stat_ok = ::stat(map.c_str(), &map_stat) == 0;

  const struct {
    const char* what;
    std::function<bool()> holds;
  } kCases[] = {
      {"computer name", [&] { return present("KESTREL-PC").empty(); }},
      {"session user (non-ASCII, in names too)", [&] { return present(kUser).empty(); }},
      {"process user", [&] { return present("AdminKes").empty(); }},
      {"domain from the task's account", [&] { return present("ACMECORP").empty(); }},
      {"e-mail address", [&] { return present("acme-corp.com").empty(); }},
      {"IPv4 address", [&] { return present("10.20.30.40").empty(); }},
      {"IPv6 address", [&] { return present("1c2d:3e4f").empty(); }},
      {"MAC address", [&] { return present("3C-52-82").empty(); }},
      {"SID's machine part", [&] { return present("1111111111-2222222222").empty(); }},
      {"product key", [&] { return present("ABCD1-EFGH2").empty(); }},
      {"product id", [&] { return present("00330-80000-00000-AA123").empty(); }},
      {"install id and serial",
       [&] { return present("NF-7781").empty() && present("SN99887766").empty(); }},
      {"keyword given", [&] { return present("falke").empty(); }},
      {"host name inside the tool's own hex: value",
       [&] { return text("uninstall.txt").find("\"Share\"=hex:") != std::string::npos; }},
      {"profile path in a hex(7) multi-string comes back as the token, wrapped as before",
       [&] {
         const std::string run = text("SYS_FILE_RunStart_2.txt");
         const size_t at = run.find("\"Paths\"=hex(7):");
         const std::string hex = run.substr(at, run.find("\r\n\"", at) - at);
         return at != std::string::npos && hex.find("\\\r\n  ") != std::string::npos &&
                HexValueText(hex) == "C:\\Users\\user0\\AppData\\Roaming\\tool.exe|x||";
       }},
      {"one token for the computer in every file",
       [&] {
         return text("Kovra_Debug_Info.txt").find("ComputerName:\thost0") != std::string::npos &&
                text("SystemInfo.txt").find("Host Name:                 host0") !=
                    std::string::npos &&
                text("task.txt").find("HostName:                             host0") !=
                    std::string::npos &&
                text("update.log").find(" on host0 ") != std::string::npos;
       }},
      {"users numbered by first appearance, profile folder and e-mail alike",
       [&] {
         return text("Kovra_Debug_Info.txt").find("Cur Users:\tuser0[user1]") !=
                    std::string::npos &&
                text("NFMD5.txt").find("C:\\Users\\user0\\Nimbrel") != std::string::npos &&
                text("task.txt").find("domain0\\user0") != std::string::npos &&
                o.entries[0].first.rfind("Users/user0/AppData/", 0) == 0;
       }},
      {"addresses from the documentation ranges, MAC in its own form, SID keeps its RID",
       [&] {
         const std::string si = text("SystemInfo.txt");
         return si.find("[01]: 192.0.2.1\r\n") != std::string::npos &&
                si.find("[02]: 2001:db8::1\r\n") != std::string::npos &&
                si.find("Physical Address: 00-00-5E-00-53-00") != std::string::npos &&
                text("SYS_FILE_RunStart_2.txt").find("S-1-5-21-0-0-0-1001") != std::string::npos;
       }},
      {"loopback addresses, well-known SIDs and GUIDs stay; a user's e-mail takes the user's "
       "number",
       [&] {
         return text("update.log")
                    .find(
                        "kept: 127.0.0.1 ::1 S-1-5-18 S-1-5-32-544 "
                        "{4D36E972-E325-11CE-BFC1-08002BE10318}; to "
                        "user1@example.invalid\n") != std::string::npos;
       }},
      {"version numbers stay",
       [&] {
         return text("Kovra_Debug_Info.txt").find("Font Cache 3.0.0.0 ") != std::string::npos;
       }},
      {"each file keeps its encoding",
       [&] {
         return o.Entry("Kovra_Debug_Info.txt").rfind("\xFF\xFE", 0) == 0 &&
                o.Entry("update.log").find('\0') == std::string::npos &&
                o.Entry("NFMD5.txt").find("C:\\Users\\user0") != std::string::npos;
       }},
      {"the database is dropped and REDACTED.txt says so",
       [&] {
         return o.Entry("nbFetch.dbd").rfind("(missing", 0) == 0 &&
                text("REDACTED.txt").find("nbFetch.dbd: a database") != std::string::npos;
       }},
      {"the mapping is the owner's only and holds the originals",
       [&] {
         std::ifstream m(map);
         std::stringstream s;
         s << m.rdbuf();
         return map_stat_ok && (map_stat.st_mode & 0777) == 0600 &&
                s.str().find("host\tKESTREL-PC\thost0") != std::string::npos;
       }},
      {"the output reads: summary and table",
       [&] {
         return Command({"summary", out}) == 0 && Command({"table", out, "system"}) == 0;
       }},
      {"a second redaction with the mapping lines up with the first",
       [&] {
         return Command({"diff", out, again}) == 0;
       }},
      {"an existing output and the input as output are refused",
       [&] {
         redact::RedactOptions o2 = options;
         o2.output = out;
         redact::RedactOptions o3 = options;
         o3.output = in;
         return redact::RedactReport(o2).failure == redact::RedactFailure::kUsage &&
                redact::RedactReport(o3).failure == redact::RedactFailure::kUsage;
       }},
      {"a damaged report is refused and leaves nothing",
       [&] {
         const std::string bad = (dir / "bad.log").string(),
                           bad_out = (dir / "bad_out.log").string();
         std::string bytes = MakeReport("KESTREL-PC");
         bytes.resize(bytes.size() - 3);
         { std::ofstream(bad, std::ios::binary) << bytes; }
         redact::RedactOptions o4{bad, bad_out, bad_out + ".map", {}, false, 1252};
         const redact::RedactOutcome r = redact::RedactReport(o4);
         size_t left = 0;
         for (const auto& e : fs::directory_iterator(dir))
           left += e.path().filename().string().find("bad_out") != std::string::npos;
         return r.failure == redact::RedactFailure::kInput && left == 0;
       }},
  };
  for (const auto& c : kCases)
    EXPECT_TRUE(c.holds()) << c.what
                           << (present(kUser).empty() ? ""
                                                      : " (user left in " + present(kUser) + ")");
  if (!std::getenv("KOVRA_KEEP"))
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kovra
