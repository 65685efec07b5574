#include "commands/redact_command.h"

#include <cstdio>
#include <cstdlib>

#include "redact/redact_report.h"

namespace kovra {

Exit Redact(const Invocation& in) {
  redact::RedactOptions options;
  options.input = in.arguments[0];
  options.output = in.arguments[1];
  options.map_path = in.Value("--map").value_or(options.output + ".map");
  options.keywords = in.Values("--keyword");
  options.keep_binary = in.Has("--keep-binary");
  if (const std::optional<std::string> cp = in.Value("--codepage")) {
    char* end = nullptr;
    const long n = std::strtol(cp->c_str(), &end, 10);
    if (cp->empty() || *end != '\0' || n <= 0 || n > 65535)
      return Fail("--codepage takes a number (1252, 437 or 65001)");
    options.code_page = static_cast<int>(n);
  }
  const redact::RedactOutcome outcome = redact::RedactReport(options);
  if (outcome.failure != redact::RedactFailure::kNone)
    return Fail(outcome.error);
  std::fputs(outcome.report.c_str(), stdout);
  std::printf(
      "\nwritten: %s\nmapping: %s (keep it private; --map %s redacts the next report "
      "alike)\n",
      options.output.c_str(), options.map_path.c_str(), options.map_path.c_str());
  return Exit::kDone;
}

}  // namespace kovra
