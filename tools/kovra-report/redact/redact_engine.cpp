#include "redact/redact_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "report_text.h"

namespace kovra::redact {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// A byte of a word: letters, digits, underscore and every byte of a non-ASCII character.
bool IsWordByte(char c) {
  return IsAlnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
char Lower(char c) {
  return AsciiToLower(c);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Whether the text holds a lower-case needle in any ASCII case; the first letter is looked for
// in both cases before anything is compared.
bool ContainsFolded(std::string_view haystack, std::string_view folded_needle) {
  const char lower = folded_needle[0], upper = AsciiToUpper(lower);
  for (size_t i = 0; i + folded_needle.size() <= haystack.size(); ++i) {
    const char c = haystack[i];
    if ((c == lower || c == upper) &&
        SameTextAscii(haystack.substr(i, folded_needle.size()), folded_needle))
      return true;
  }
  return false;
}

// The token form (its family) of a kind: key and keyword share "keyword".
const char* Family(Kind kind) {
  switch (kind) {
    case Kind::kHost:
      return "host";
    case Kind::kDomain:
      return "domain";
    case Kind::kUser:
      return "user";
    case Kind::kEmail:
      return "mail";
    case Kind::kIpv4:
      return "ipv4";
    case Kind::kIpv6:
      return "ipv6";
    case Kind::kMac:
      return "mac";
    case Kind::kSid:
      return "sid";
    case Kind::kKey:
    case Kind::kKeyword:
      return "keyword";
  }
  return "keyword";
}

// The number at the end of a token ("user12" -> 12), or -1.
long TrailingNumber(std::string_view s, int base = 10) {
  size_t start = s.size();
  while (start > 0 && (base == 16 ? IsHex(s[start - 1]) : IsDigit(s[start - 1])))
    --start;
  if (start == s.size())
    return -1;
  return std::strtol(std::string(s.substr(start)).c_str(), nullptr, base);
}

// The number a token of a kind carries, so that a mapping read first continues its numbering.
long TokenNumber(Kind kind, std::string_view token) {
  switch (kind) {
    case Kind::kIpv4: {
      const long last = TrailingNumber(token);
      if (token.rfind("198.51.100.", 0) == 0)
        return 254 + last - 1;
      if (token.rfind("203.0.113.", 0) == 0)
        return 508 + last - 1;
      return last - 1;
    }
    case Kind::kIpv6:
      return TrailingNumber(token, 16) - 1;
    case Kind::kMac: {
      if (token.size() < 17)
        return -1;
      const long fifth = std::strtol(std::string(token.substr(12, 2)).c_str(), nullptr, 16);
      return (fifth - 0x53) * 256 + TrailingNumber(token, 16);
    }
    case Kind::kEmail: {
      const std::string_view local = token.substr(0, token.find('@'));
      return local.rfind("mail", 0) == 0 ? TrailingNumber(local) : -1;
    }
    default:
      return TrailingNumber(token);
  }
}

std::string Escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

constexpr const char* kKindNames[kKindCount] = {"host", "domain", "user", "email", "ipv4",
                                                "ipv6", "mac",    "sid",  "key",   "keyword"};

// Names every Windows machine has; they identify nobody.
constexpr const char* kWellKnownNames[] = {
    "system",
    "local service",
    "network service",
    "localservice",
    "networkservice",
    "nt authority",
    "builtin",
    "users",
    "administrators",
    "everyone",
    "public",
    "default",
    "default user",
    "all users",
    "defaultuser0",
    "workgroup",
    "n/a",
    "localhost",
    "interactive",
    "authenticated users",
    "service",
    "guest",
    "null",
    "none",
    "unknown",
    "true",
    "false",
    "nt service",
    "window manager",
    "font driver host",
};

bool WellKnown(std::string_view folded) {
  for (const char* n : kWellKnownNames) {
    if (folded == n)
      return true;
  }
  return false;
}

// Registry value names whose data is a product key, serial or install id; and those that name
// the machine, its users and its domain.
constexpr const char* kKeyValueNames[] = {
    "serial",         "licen",     "productkey",       "product key",
    "prodkey",        "regcode",   "registrationcode", "registration code",
    "activationcode", "cdkey",     "installid",        "install id",
    "installationid", "machineid", "machine id",       "clientid",
    "client id",      "hwid",      "deviceid",
};

// A folder name that follows "\Users\" or "\Documents and Settings\" in a path: up to the next
// separator; where none follows, up to the first blank.
std::string_view ProfileName(std::string_view rest) {
  size_t end = 0;
  while (end < rest.size() && std::strchr("\\/\"\t,;|<>*?:]')\r\n", rest[end]) == nullptr)
    ++end;
  std::string_view name = rest.substr(0, end);
  if (end == rest.size() || (rest[end] != '\\' && rest[end] != '/'))
    name = name.substr(0, name.find(' '));
  return Trim(name);
}

// The profile folders of a line's paths: a separator (or the start, for entry names that are
// paths without their drive), "Users" or "Documents and Settings", separators, the name.
void LearnProfiles(Identities& ids, std::string_view line) {
  static constexpr std::string_view kFolders[] = {"users", "documents and settings"};
  for (size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    const bool separator = c == '\\' || c == '/';
    if (!separator && at != 0)
      continue;
    const size_t name_at = separator ? at + 1 : at;
    for (const std::string_view folder : kFolders) {
      if (!StartsWithTextAscii(line.substr(name_at), folder))
        continue;
      size_t p = name_at + folder.size();
      if (p >= line.size() || (line[p] != '\\' && line[p] != '/'))
        continue;
      while (p < line.size() && (line[p] == '\\' || line[p] == '/'))
        ++p;
      ids.Add(Kind::kUser, ProfileName(line.substr(p)));
    }
  }
}

// "DOMAIN\user" or "user".
void LearnAccount(Identities& ids, std::string_view account) {
  account = Trim(account);
  const size_t slash = account.find('\\');
  if (slash == std::string_view::npos) {
    ids.Add(Kind::kUser, account);
    return;
  }
  ids.Add(Kind::kDomain, account.substr(0, slash));
  ids.Add(Kind::kUser, account.substr(account.find_first_not_of('\\', slash)));
}

// The data of a "name"="data" registry line, backslashes undoubled; false for other lines.
bool RegStringValue(std::string_view line, std::string& name, std::string& data) {
  line = Trim(line);
  if (line.size() < 5 || line[0] != '"')
    return false;
  const size_t close = line.find("\"=\"", 1);
  if (close == std::string_view::npos || line.back() != '"')
    return false;
  name = std::string(line.substr(1, close - 1));
  data.clear();
  const std::string_view raw = line.substr(close + 3, line.size() - close - 4);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == '\\' || raw[i + 1] == '"'))
      ++i;
    data += raw[i];
  }
  return true;
}

// Hex digits of a registry export's hex value, and whether it was written in upper case or
// wrapped onto continuation lines (and with which line end).
struct HexForm {
  std::string bytes;
  bool upper = false, wrapped = false;
  std::string eol = "\r\n";
};

bool ParseHex(std::string_view data, HexForm& form) {
  int nibble = -1;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (IsHex(c)) {
      form.upper |= c >= 'A' && c <= 'F';
      const int v = IsDigit(c) ? c - '0' : Lower(c) - 'a' + 10;
      if (nibble < 0) {
        nibble = v;
      } else {
        form.bytes += static_cast<char>(nibble << 4 | v);
        nibble = -1;
      }
    } else if (c == '\\') {
      form.wrapped = true;
      if (i + 1 < data.size() && data[i + 1] == '\n')
        form.eol = "\n";
    } else if (c != ',' && c != ' ' && c != '\r' && c != '\n' && c != '\t') {
      return false;
    } else if (c == ',' && nibble >= 0) {
      return false;
    }
  }
  return nibble < 0;
}

// The bytes as a hex value's text after its type, wrapped as registry exports wrap them
// (a backslash and a new line once the line reaches 77 characters, continuation lines
// indented by two blanks) when the original was.
std::string FormatHex(const HexForm& form, size_t line_len) {
  static const char kLower[] = "0123456789abcdef", kUpper[] = "0123456789ABCDEF";
  const char* digits = form.upper ? kUpper : kLower;
  std::string out;
  for (size_t i = 0; i < form.bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(form.bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    if (i + 1 == form.bytes.size())
      break;
    out += ',';
    line_len += 3;
    if (form.wrapped && line_len >= 77) {
      out += "\\" + form.eol + "  ";
      line_len = 2;
    }
  }
  return out;
}

// How the bytes of a hex value hold text.
enum class HexText { kNone, kUtf16, kAnsi };

HexText HexTextKind(std::string_view type, const std::string& b) {
  if (type == "hex(2)" || type == "hex(7)" || type == "hex(1)")
    return b.size() % 2 == 0 ? HexText::kUtf16 : HexText::kNone;
  if (b.empty())
    return HexText::kNone;
  if (b.size() % 2 == 0) {
    size_t ascii_units = 0;
    bool text = true;
    for (size_t i = 0; i < b.size() && text; i += 2) {
      const unsigned u = static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1])
                                                                << 8;
      text = u == 0 || (u >= 0x20 && (u < 0x7F || u >= 0xA0) && (u < 0xD800 || u > 0xDFFF));
      ascii_units += u >= 0x20 && u < 0x7F;
    }
    if (text && ascii_units * 2 >= b.size() / 2)
      return HexText::kUtf16;
  }
  for (const char c : b) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u != 0 && u != '\t' && (u < 0x20 || u >= 0x7F))
      return HexText::kNone;
  }
  return HexText::kAnsi;
}

// The NUL-separated texts of a hex value's bytes.
std::vector<std::string> HexStrings(const std::string& b, HexText kind) {
  std::vector<std::string> parts(1);
  if (kind == HexText::kUtf16) {
    std::u16string units = Utf16FromBytes(b);
    std::u16string current;
    std::vector<std::u16string> wide;
    for (const char16_t u : units) {
      if (u == 0) {
        wide.push_back(current);
        current.clear();
      } else {
        current += u;
      }
    }
    wide.push_back(current);
    parts.clear();
    for (const auto& w : wide)
      parts.push_back(Utf16ToUtf8(w));
    return parts;
  }
  for (const char c : b) {
    if (c == 0)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

std::string JoinHexStrings(const std::vector<std::string>& parts, HexText kind) {
  std::string b;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (kind == HexText::kUtf16) {
      for (const char16_t u : Utf8ToUtf16(parts[i])) {
        b += static_cast<char>(u & 0xFF);
        b += static_cast<char>(u >> 8);
      }
      if (i + 1 < parts.size())
        b += std::string(2, '\0');
    } else {
      b += parts[i];
      if (i + 1 < parts.size())
        b += '\0';
    }
  }
  return b;
}

// --- patterns ---

// A dotted quad at `at`: its length, 0 when there is none.
size_t Ipv4At(std::string_view s, size_t at, unsigned octets[4]) {
  size_t p = at;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (p >= s.size() || s[p] != '.')
        return 0;
      ++p;
    }
    const size_t start = p;
    unsigned v = 0;
    while (p < s.size() && IsDigit(s[p]) && p - start < 4)
      v = v * 10 + static_cast<unsigned>(s[p++] - '0');
    if (p == start || p - start > 3 || v > 255 || (s[start] == '0' && p - start > 1))
      return 0;
    octets[k] = v;
  }
  if (p < s.size() && (IsAlnum(s[p]) || s[p] == '_'))
    return 0;
  if (p + 1 < s.size() && s[p] == '.' && IsDigit(s[p + 1]))
    return 0;
  return p - at;
}

// Addresses that identify nobody: unspecified, loopback, masks and broadcast, multicast,
// network addresses (x.x.x.0, which is also how versions such as 3.0.0.0 look), and the
// documentation ranges (so a report redacted twice stays as it was).
bool KeptIpv4(const unsigned o[4]) {
  if (o[0] == 0 || o[0] == 127 || o[0] >= 224 || o[3] == 0)
    return true;
  return (o[0] == 192 && o[1] == 0 && o[2] == 2) || (o[0] == 198 && o[1] == 51 && o[2] == 100) ||
         (o[0] == 203 && o[1] == 0 && o[2] == 113);
}

// A version number looks like an address: lines that name a version, and the version columns of
// the program-file tables (a TAB-separated field on a line naming an executable), keep theirs.
bool VersionContext(std::string_view line, size_t at, size_t size) {
  if (ContainsFolded(line, "version") || ContainsFolded(line, "ver:"))
    return true;
  const bool field =
      at > 0 && line[at - 1] == '\t' && (at + size == line.size() || line[at + size] == '\t');
  return field && (ContainsFolded(line, ".exe") || ContainsFolded(line, ".dll") ||
                   ContainsFolded(line, ".sys"));
}

// Six pairs of hex digits with one separator (':' or '-'): the length, 0 when there is none.
size_t MacAt(std::string_view s, size_t at) {
  if (at + 17 > s.size())
    return 0;
  const char sep = s[at + 2];
  if (sep != ':' && sep != '-')
    return 0;
  for (int k = 0; k < 6; ++k) {
    const size_t p = at + static_cast<size_t>(k) * 3;
    if (!IsHex(s[p]) || !IsHex(s[p + 1]) || (k < 5 && s[p + 2] != sep))
      return 0;
  }
  const size_t end = at + 17;
  if (end < s.size() &&
      (IsWordByte(s[end]) || ((s[end] == sep) && end + 1 < s.size() && IsHex(s[end + 1]))))
    return 0;
  return 17;
}

// An IPv6 address (with an IPv4 tail allowed) as a whole: its groups' count and whether it
// used "::".
bool ParseIpv6(std::string_view s, std::string& canonical) {
  const size_t dbl = s.find("::");
  if (dbl != std::string_view::npos && s.find("::", dbl + 1) != std::string_view::npos)
    return false;
  int groups = 0;
  bool long_group = false;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ':') {
      if (i + 1 < s.size() && s[i + 1] == ':') {
        i += 2;
        continue;
      }
      if (i == 0 || i + 1 == s.size())
        return false;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && IsHex(s[j]))
      ++j;
    if (j < s.size() && s[j] == '.') {
      unsigned o[4];
      if (Ipv4At(s, i, o) != s.size() - i)
        return false;
      groups += 2;
      long_group = true;
      break;
    }
    if (j == i || j - i > 4)
      return false;
    long_group |= j - i >= 3;
    ++groups;
    i = j;
  }
  if (dbl == std::string_view::npos ? groups != 8 : groups > 7)
    return false;
  if (!long_group && groups < 4)
    return false;
  canonical = AsciiLowerCase(s);
  return true;
}

bool KeptIpv6(const std::string& lower) {
  return lower == "::" || lower == "::1" || lower.rfind("2001:db8:", 0) == 0 ||
         lower.rfind("2001:0db8:", 0) == 0;
}

// Groups of letters and digits separated by '-', of the given lengths.
size_t GroupsAt(std::string_view s, size_t at, std::initializer_list<size_t> lengths,
                bool upper_only) {
  size_t p = at;
  size_t k = 0;
  for (const size_t n : lengths) {
    if (k++ > 0) {
      if (p >= s.size() || s[p] != '-')
        return 0;
      ++p;
    }
    for (size_t j = 0; j < n; ++j, ++p) {
      if (p >= s.size() || !IsAlnum(s[p]) || (upper_only && s[p] >= 'a' && s[p] <= 'z'))
        return 0;
    }
  }
  if (p < s.size() && (IsWordByte(s[p]) || s[p] == '-'))
    return 0;
  return p - at;
}

bool EmailLocalByte(char c) {
  return IsAlnum(c) || std::strchr("._%+-", c) != nullptr;
}
bool EmailDomainByte(char c) {
  return IsAlnum(c) || c == '-' || c == '.';
}

}  // namespace

const char* KindName(Kind kind) {
  return kKindNames[static_cast<size_t>(kind)];
}

// --- Mapping ---

std::string Mapping::Key(Kind kind, std::string_view original) {
  std::string k(1, static_cast<char>('A' + static_cast<int>(kind)));
  if (kind == Kind::kIpv4 || kind == Kind::kSid)
    return k + std::string(original);
  std::string folded = AsciiLowerCase(original);
  if (kind == Kind::kMac)
    std::replace(folded.begin(), folded.end(), '-', ':');
  if (kind == Kind::kKeyword)  // the words given and the keys share their tokens
    k[0] = static_cast<char>('A' + static_cast<int>(Kind::kKey));
  return k + folded;
}

std::string Mapping::MakeToken(Kind kind, std::string_view original) {
  if (kind == Kind::kEmail) {
    const std::string_view local = original.substr(0, original.find('@'));
    if (const Entry* user = Find(Kind::kUser, local))
      return user->token + "@example.invalid";
  }
  const size_t n = next_[Family(kind)]++;
  char buffer[64];
  switch (kind) {
    case Kind::kEmail:
      return "mail" + std::to_string(n) + "@example.invalid";
    case Kind::kIpv4: {
      static const char* kRanges[] = {"192.0.2.", "198.51.100.", "203.0.113."};
      return kRanges[(n / 254) % 3] + std::to_string(n % 254 + 1);
    }
    case Kind::kIpv6:
      std::snprintf(buffer, sizeof buffer, "2001:db8::%zx", n + 1);
      return buffer;
    case Kind::kMac:
      std::snprintf(buffer, sizeof buffer, "00:00:5e:00:%02zx:%02zx", (0x53 + n / 256) & 0xFF,
                    n % 256);
      return buffer;
    case Kind::kSid:
      return "0-0-" + std::to_string(n);
    default:
      return Family(kind) + std::to_string(n);
  }
}

const Mapping::Entry* Mapping::Find(Kind kind, std::string_view original) const {
  const auto it = index_.find(Key(kind, original));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

const std::string& Mapping::Token(Kind kind, std::string_view original) {
  const std::string key = Key(kind, original);
  auto it = index_.find(key);
  if (it == index_.end()) {
    entries_.push_back({kind, std::string(original), MakeToken(kind, original), 0});
    it = index_.emplace(key, entries_.size() - 1).first;
  }
  Entry& e = entries_[it->second];
  ++e.replacements;
  return e.token;
}

bool Mapping::Parse(std::string_view text, std::string& error) {
  size_t line_number = 0;
  bool bad = false;
  kovra::ForEachLine(text, [&](std::string_view line) {
    ++line_number;
    if (bad || line.empty() || line[0] == '#')
      return;
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    const std::string_view kind_name = line.substr(0, t1);
    const Kind* kind = nullptr;
    static const Kind kAll[] = {Kind::kHost, Kind::kDomain, Kind::kUser, Kind::kEmail,
                                Kind::kIpv4, Kind::kIpv6,   Kind::kMac,  Kind::kSid,
                                Kind::kKey,  Kind::kKeyword};
    for (const Kind& k : kAll) {
      if (kind_name == KindName(k))
        kind = &k;
    }
    if (t1 == std::string_view::npos || t2 == std::string_view::npos || kind == nullptr) {
      error = "line " + std::to_string(line_number) + " is not kind, original and token";
      bad = true;
      return;
    }
    const std::string original = Unescape(line.substr(t1 + 1, t2 - t1 - 1));
    const std::string token = Unescape(line.substr(t2 + 1));
    const std::string key = Key(*kind, original);
    if (index_.count(key) != 0)
      return;
    entries_.push_back({*kind, original, token, 0});
    index_.emplace(key, entries_.size() - 1);
    const long n = TokenNumber(*kind, token);
    size_t& next = next_[Family(*kind)];
    if (n >= 0 && static_cast<size_t>(n) + 1 > next)
      next = static_cast<size_t>(n) + 1;
  });
  return !bad;
}

std::string Mapping::Text() const {
  std::string s = "# kovra-report redaction mapping: kind, original, token (keep it private)\n";
  for (const Entry& e : entries_)
    s += std::string(KindName(e.kind)) + "\t" + Escape(e.original) + "\t" + Escape(e.token) + "\n";
  return s;
}

size_t Mapping::Values(Kind kind) const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.kind == kind && e.replacements > 0;
  }));
}

size_t Mapping::Replacements(Kind kind) const {
  size_t n = 0;
  for (const Entry& e : entries_)
    n += e.kind == kind ? e.replacements : 0;
  return n;
}

// --- Identities ---

void Identities::Add(Kind kind, std::string_view value) {
  value = Trim(value);
  while (!value.empty() && (value.back() == '.' || value.back() == '\0'))
    value.remove_suffix(1);
  if (value.size() < 2 || !IsWordByte(value.front()) || !IsWordByte(value.back()))
    return;
  const std::string folded = AsciiLowerCase(value);
  if (WellKnown(folded))
    return;
  size_t end = 0;
  while (end < folded.size() && IsWordByte(folded[end]))
    ++end;
  std::vector<Value>& list = by_first_word_[folded.substr(0, end)];
  for (const Value& v : list) {
    if (v.folded == folded)
      return;
  }
  list.push_back({kind, folded, std::string(value)});
  std::sort(list.begin(), list.end(),
            [](const Value& a, const Value& b) { return a.folded.size() > b.folded.size(); });
  ++count_;
}

void Identities::AddMapping(const Mapping& mapping) {
  for (const Mapping::Entry& e : mapping.entries()) {
    if (e.kind == Kind::kHost || e.kind == Kind::kDomain || e.kind == Kind::kUser ||
        e.kind == Kind::kKey || e.kind == Kind::kKeyword)
      Add(e.kind, e.original);
  }
}

const std::vector<Identities::Value>* Identities::StartingWith(std::string_view word) const {
  const auto it = by_first_word_.find(std::string(word));
  return it == by_first_word_.end() ? nullptr : &it->second;
}

void Identities::LearnLine(std::string_view line) {
  LearnProfiles(*this, line);

  std::string name, data;
  if (RegStringValue(line, name, data)) {
    const std::string folded = AsciiLowerCase(name);
    for (const char* k : kKeyValueNames) {
      // Short data (a flag, a count) would match unrelated words and numbers.
      if (folded.find(k) != std::string::npos && data.size() >= 6) {
        Add(Kind::kKey, data);
        return;
      }
    }
    if (folded == "registeredowner" || folded == "defaultusername" ||
        folded == "lastloggedonuser" || folded == "lastloggedonsamuser" || folded == "username")
      LearnAccount(*this, data);
    else if (folded == "registeredorganization")
      Add(Kind::kKeyword, data);
    else if (folded == "defaultdomainname" || folded == "domain")
      Add(Kind::kDomain, data);
    else if (folded == "computername" || folded == "hostname" || folded == "nv hostname")
      Add(Kind::kHost, data);
    return;
  }

  const size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return;
  const std::string label = AsciiLowerCase(Trim(line.substr(0, colon)));
  const std::string_view value = Trim(line.substr(colon + 1));
  if (label == "computername" || label == "host name" || label == "hostname") {
    Add(Kind::kHost, value);
  } else if (label == "cur users") {
    const size_t open = value.find('[');
    Add(Kind::kUser, value.substr(0, open));
    if (open != std::string_view::npos) {
      const std::string_view inner = value.substr(open + 1);
      Add(Kind::kUser, inner.substr(0, inner.find(']')));
    }
  } else if (label == "registered owner") {
    Add(Kind::kUser, value);
  } else if (label == "registered organization") {
    Add(Kind::kKeyword, value);
  } else if (label == "domain") {
    Add(Kind::kDomain, value);
  } else if (label == "logon server") {
    Add(Kind::kHost, value.substr(std::min(value.find_first_not_of('\\'), value.size())));
  } else if (label == "product id") {
    Add(Kind::kKey, value);
  } else if (label == "run as user" || label == "user name" || label == "username") {
    LearnAccount(*this, value);
  } else if (label == "author" && value.find('\\') != std::string_view::npos) {
    LearnAccount(*this, value);
  }
}

// --- hex values ---

bool StartsHexValue(std::string_view line, size_t* data_at) {
  size_t p = 0;
  while (p < line.size() && line[p] == ' ')
    ++p;
  if (p < line.size() && line[p] == '@') {
    ++p;
  } else if (p < line.size() && line[p] == '"') {
    for (++p; p < line.size() && line[p] != '"'; ++p) {
      if (line[p] == '\\')
        ++p;
    }
    if (p >= line.size())
      return false;
    ++p;
  } else {
    return false;
  }
  if (line.substr(p, 4) != "=hex")
    return false;
  p += 4;
  if (p < line.size() && line[p] == '(') {
    const size_t close = line.find(')', p);
    if (close == std::string_view::npos || close - p > 3)
      return false;
    p = close + 1;
  }
  if (p >= line.size() || line[p] != ':')
    return false;
  if (data_at != nullptr)
    *data_at = p + 1;
  return true;
}

bool ContinuesOnNextLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  return !line.empty() && line.back() == '\\';
}

void LearnLogicalLine(Identities& ids, std::string_view line) {
  size_t data_at = 0;
  if (!StartsHexValue(line, &data_at)) {
    ids.LearnLine(line);
    return;
  }
  ids.LearnLine(line.substr(0, data_at));
  HexForm form;
  const size_t colon = data_at - 1, eq = line.rfind('=', colon);
  const std::string type = AsciiLowerCase(line.substr(eq + 1, colon - eq - 1));
  if (!ParseHex(line.substr(data_at), form))
    return;
  const HexText kind = HexTextKind(type, form.bytes);
  if (kind == HexText::kNone)
    return;
  for (const std::string& s : HexStrings(form.bytes, kind))
    ids.LearnLine(s);
}

// --- Redactor ---

void Redactor::FindNames(std::string_view line, std::vector<Match>& out) const {
  std::string word;
  for (size_t i = 0; i < line.size();) {
    if (!IsWordByte(line[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    word.clear();
    while (end < line.size() && IsWordByte(line[end]))
      word += Lower(line[end++]);
    if (const std::vector<Identities::Value>* values = identities_.StartingWith(word)) {
      for (const Identities::Value& v : *values) {
        const size_t n = v.folded.size();
        if (i + n > line.size() || (i + n < line.size() && IsWordByte(line[i + n])))
          continue;
        if (!SameTextAscii(line.substr(i, n), v.folded))
          continue;
        out.push_back({i, n, v.kind, v.original});
        break;
      }
    }
    i = end;
  }
}

void Redactor::FindPatterns(std::string_view s, std::vector<Match>& out) const {
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const char prev = i > 0 ? s[i - 1] : ' ';
    if (c == '@') {
      size_t l = i, r = i + 1;
      while (l > 0 && EmailLocalByte(s[l - 1]))
        --l;
      while (l < i && s[l] == '.')
        ++l;
      while (r < s.size() && EmailDomainByte(s[r]))
        ++r;
      while (r > i + 1 && (s[r - 1] == '.' || s[r - 1] == '-'))
        --r;
      const std::string_view domain = s.substr(i + 1, r - i - 1);
      const size_t dot = domain.rfind('.');
      if (l < i && dot != std::string_view::npos && dot > 0 && domain.size() - dot > 2 &&
          domain.find("..") == std::string_view::npos && !SameTextAscii(domain, "example.invalid"))
        out.push_back({l, r - l, Kind::kEmail, std::string(s.substr(l, r - l))});
      continue;
    }
    if (!IsAlnum(c) && c != ':')
      continue;
    const bool word_start = !IsWordByte(prev);
    if (!word_start && !(c == ':' && prev != ':'))
      continue;
    // SID: S-1-5-21-a-b-c, the three numbers of the machine or domain replaced.
    if ((c == 'S' || c == 's') && word_start && StartsWithTextAscii(s.substr(i), "S-1-5-21-")) {
      size_t p = i + 9;
      const size_t start = p;
      int parts = 0;
      while (parts < 3) {
        const size_t digits = p;
        while (p < s.size() && IsDigit(s[p]))
          ++p;
        if (p == digits)
          break;
        ++parts;
        if (parts < 3) {
          if (p >= s.size() || s[p] != '-')
            break;
          ++p;
        }
      }
      if (parts == 3 && (p == s.size() || !IsAlnum(s[p]))) {
        const std::string part(s.substr(start, p - start));
        if (part.rfind("0-0-", 0) != 0)
          out.push_back({start, p - start, Kind::kSid, part});
        i = p - 1;
        continue;
      }
    }
    if (word_start && prev != ':' && prev != '-' && prev != '.') {
      if (const size_t n = MacAt(s, i)) {
        const std::string lower = AsciiLowerCase(s.substr(i, n));
        if (lower.rfind("00:00:5e:00:5", 0) != 0 && lower.rfind("00-00-5e-00-5", 0) != 0 &&
            lower != "00:00:00:00:00:00" && lower != "00-00-00-00-00-00" &&
            lower != "ff:ff:ff:ff:ff:ff" && lower != "ff-ff-ff-ff-ff-ff")
          out.push_back({i, n, Kind::kMac, std::string(s.substr(i, n))});
        i += n - 1;
        continue;
      }
    }
    // IPv6: the longest run of hex digits, colons and dots that parses as one.
    if ((IsHex(c) && word_start && prev != '.') ||
        (c == ':' && i + 1 < s.size() && s[i + 1] == ':' && !IsWordByte(prev) && prev != ':')) {
      size_t end = i;
      while (end < s.size() && (IsHex(s[end]) || s[end] == ':' || s[end] == '.'))
        ++end;
      if (s.substr(i, end - i).find(':') != std::string_view::npos &&
          (end == s.size() || !IsWordByte(s[end]))) {
        std::string canonical;
        size_t n = end - i;
        while (n > 0 &&
               (s[i + n - 1] == '.' || (s[i + n - 1] == ':' && (n < 2 || s[i + n - 2] != ':'))))
          --n;
        if (ParseIpv6(s.substr(i, n), canonical)) {
          if (!KeptIpv6(canonical))
            out.push_back({i, n, Kind::kIpv6, canonical});
          i += n - 1;
          continue;
        }
      }
    }
    if (!word_start)
      continue;
    if (IsDigit(c) && prev != '.') {
      unsigned octets[4];
      if (const size_t n = Ipv4At(s, i, octets)) {
        if (!KeptIpv4(octets) && !VersionContext(s, i, n))
          out.push_back({i, n, Kind::kIpv4, std::string(s.substr(i, n))});
        i += n - 1;
        continue;
      }
    }
    if (prev == '-')
      continue;
    // Product keys (five groups of five) and product ids (5-5-5-5 and 5-3-7-5).
    size_t n = GroupsAt(s, i, {5, 5, 5, 5, 5}, true);
    if (n == 0 && IsDigit(c))
      n = GroupsAt(s, i, {5, 5, 5, 5}, true);
    if (n == 0 && IsDigit(c))
      n = GroupsAt(s, i, {5, 3, 7, 5}, true);
    if (n != 0) {
      const std::string_view key = s.substr(i, n);
      if (key.find_first_of("0123456789") != std::string_view::npos)
        out.push_back({i, n, Kind::kKey, std::string(key)});
      i += n - 1;
    }
  }
}

std::string Redactor::Replacement(const Match& m, std::string_view original) {
  if (m.kind == Kind::kEmail) {
    // The local part of a known user's address takes the user's number.
    const std::string local = AsciiLowerCase(m.value.substr(0, m.value.find('@')));
    if (const std::vector<Identities::Value>* values = identities_.StartingWith(local)) {
      for (const Identities::Value& v : *values) {
        if (v.kind == Kind::kUser && v.folded == local)
          (void)mapping_.Token(Kind::kUser, v.original);
      }
    }
  }
  const std::string& token = mapping_.Token(m.kind, m.value);
  if (m.kind != Kind::kMac)
    return token;
  // The MAC address in the separator and letter case of the original.
  std::string out = token;
  const bool upper = original.find_first_of("ABCDEF") != std::string_view::npos;
  for (char& ch : out) {
    if (ch == ':')
      ch = original[2];
    else if (upper)
      ch = AsciiToUpper(ch);
  }
  return out;
}

std::string Redactor::Text(std::string_view line) {
  matches_.clear();
  FindPatterns(line, matches_);
  if (identities_.size() != 0)
    FindNames(line, matches_);
  if (matches_.empty())
    return std::string(line);
  std::stable_sort(matches_.begin(), matches_.end(), [](const Match& a, const Match& b) {
    return a.at != b.at ? a.at < b.at : a.size > b.size;
  });
  std::string out;
  out.reserve(line.size() + 16);
  size_t at = 0;
  for (const Match& m : matches_) {
    if (m.at < at)
      continue;
    out.append(line.substr(at, m.at - at));
    out += Replacement(m, line.substr(m.at, m.size));
    at = m.at + m.size;
  }
  out.append(line.substr(at));
  return out;
}

std::string Redactor::HexValue(std::string_view line, size_t data_at) {
  const std::string prefix = Text(line.substr(0, data_at));
  HexForm form;
  const size_t colon = data_at - 1, eq = line.rfind('=', colon);
  const std::string type = AsciiLowerCase(line.substr(eq + 1, colon - eq - 1));
  if (!ParseHex(line.substr(data_at), form))
    return Text(line);
  const HexText kind = HexTextKind(type, form.bytes);
  if (kind == HexText::kNone)
    return prefix + std::string(line.substr(data_at));
  std::vector<std::string> parts = HexStrings(form.bytes, kind);
  bool changed = false;
  for (std::string& p : parts) {
    std::string r = Text(p);
    changed |= r != p;
    p = std::move(r);
  }
  if (!changed)
    return prefix + std::string(line.substr(data_at));
  form.bytes = JoinHexStrings(parts, kind);
  return prefix + FormatHex(form, prefix.size());
}

std::string Redactor::Line(std::string_view line) {
  size_t data_at = 0;
  if (StartsHexValue(line, &data_at))
    return HexValue(line, data_at);
  return Text(line);
}

}  // namespace kovra::redact
