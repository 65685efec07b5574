// Redaction of report text: identities learnt from the report (the computer, its users and
// domain, profile folders, product keys and install ids in registry values) and patterns found
// in any text (e-mail, IPv4 and IPv6 addresses, MAC addresses, SIDs, product keys), each value
// replaced by a token that keeps the text's shape and is the same wherever the value appears.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kovra::redact {

// What a replaced value is; each kind has its token form (KindName, README "Passing a report
// on").
enum class Kind {
  kHost,     // host0
  kDomain,   // domain0
  kUser,     // user0
  kEmail,    // user0@example.invalid (the user's number when the local part is a known user),
             // else mail0@example.invalid
  kIpv4,     // 192.0.2.1, then 198.51.100.1, 203.0.113.1
  kIpv6,     // 2001:db8::1
  kMac,      // 00:00:5e:00:53:00, in the separators and letter case of the original
  kSid,      // S-1-5-21-0-0-N-RID: the machine or domain part replaced, the relative id kept
  kKey,      // keyword0: product and licence keys, serial numbers, install ids
  kKeyword,  // keyword0: the words given with --keyword
};
inline constexpr size_t kKindCount = 10;

const char* KindName(Kind kind);

// Original values and their tokens, by kind; numbered by first appearance.
class Mapping {
 public:
  struct Entry {
    Kind kind;
    std::string original;
    std::string token;
    size_t replacements = 0;
  };

  // The token of a value, made (with the next number of its form) when it is new.
  const std::string& Token(Kind kind, std::string_view original);
  // The token of a value already known, or nullptr.
  const Entry* Find(Kind kind, std::string_view original) const;

  // Reads a mapping written by Save (tokens and numbering continue from it); false with a
  // reason for a file that is not one.
  [[nodiscard]] bool Parse(std::string_view text, std::string& error);
  // The mapping as text: a header line, then "kind<TAB>original<TAB>token" per value.
  std::string Text() const;

  const std::vector<Entry>& entries() const { return entries_; }
  // The values of a kind and how often values of it were replaced in this run.
  size_t Values(Kind kind) const;
  size_t Replacements(Kind kind) const;

 private:
  std::string MakeToken(Kind kind, std::string_view original);
  static std::string Key(Kind kind, std::string_view original);

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;  // Key() -> entries_
  std::map<std::string, size_t> next_;             // token form -> next number
};

// The name-like values learnt from a report (and from a mapping read first), matched as whole
// words without regard to ASCII letter case.
class Identities {
 public:
  // Adds a value; empty ones, one-character ones and well-known names (SYSTEM, Public,
  // WORKGROUP, ...) are passed over.
  void Add(Kind kind, std::string_view value);
  // Learns what one line of a file names: the computer name, the session and process users,
  // domains and accounts ("DOMAIN\user"), profile folders in paths, product ids, and the data of
  // registry values named for keys, serials and install ids.
  void LearnLine(std::string_view line);
  // Every name-like value of a mapping.
  void AddMapping(const Mapping& mapping);

  struct Value {
    Kind kind;
    std::string folded;  // ASCII lower case
    std::string original;
  };
  // Values by the folded first word they start with, longest first.
  const std::vector<Value>* StartingWith(std::string_view folded_word) const;
  size_t size() const { return count_; }

 private:
  std::unordered_map<std::string, std::vector<Value>> by_first_word_;
  size_t count_ = 0;
};

// Redacts lines of text. A line of a registry export that holds a hex value (hex:, hex(2):,
// hex(7):, with its continuation lines joined) is decoded, redacted and encoded in the same
// form.
class Redactor {
 public:
  Redactor(const Identities& identities, Mapping& mapping)
      : identities_(identities), mapping_(mapping) {}
  // One line of plain text (no line end).
  std::string Text(std::string_view line);
  // One logical line: a hex value of a registry export when it is one, else plain text.
  std::string Line(std::string_view line);

 private:
  struct Match {
    size_t at, size;
    Kind kind;
    std::string value;  // what the mapping keys it by
  };
  void FindPatterns(std::string_view line, std::vector<Match>& out) const;
  void FindNames(std::string_view line, std::vector<Match>& out) const;
  std::string Replacement(const Match& m, std::string_view original);
  std::string HexValue(std::string_view line, size_t data_at);

  const Identities& identities_;
  Mapping& mapping_;
  std::vector<Match> matches_;
};

// A registry-export line that starts a hex value ("name"=hex...:) and whether it continues on
// the next line (ends with a backslash).
bool StartsHexValue(std::string_view line, size_t* data_at = nullptr);
bool ContinuesOnNextLine(std::string_view line);

// Learns from a whole logical line, hex values decoded first.
void LearnLogicalLine(Identities& identities, std::string_view line);

}  // namespace kovra::redact
