// A report redacted into a new report of the same format, entry by entry: what the report names
// is learnt in a first reading, then every text entry (and every entry name) is written again
// with its values replaced, in its own encoding, by the project's ZIP writer and, for a
// container, enciphered as the tool enciphers its reports. Memory stays bounded whatever the
// report's size.
#pragma once

#include <string>
#include <vector>

namespace kovra::redact {

struct RedactOptions {
  std::string input, output;
  std::string map_path;  // the mapping file; read first when it exists
  std::vector<std::string> keywords;
  bool keep_binary = false;
  int code_page = 1252;  // of ANSI text files
};

// What went wrong and how the command answers it.
enum class RedactFailure {
  kNone,
  kUsage,   // refused before anything was read: OUT exists or is IN, a mapping unreadable
  kInput,   // the report cannot be opened or read (the reader's message)
  kOutput,  // the output cannot be written
};

struct RedactOutcome {
  RedactFailure failure = RedactFailure::kNone;
  std::string error;
  std::string report;  // the text of REDACTED.txt
};

// Redacts options.input into options.output (a new file, never an existing one) and writes the
// mapping (owner-only) to options.map_path. Nothing is left under either final name when it
// fails.
RedactOutcome RedactReport(const RedactOptions& options);

// The name REDACTED.txt carries in the output.
inline constexpr char kRedactedEntry[] = "REDACTED.txt";

}  // namespace kovra::redact
