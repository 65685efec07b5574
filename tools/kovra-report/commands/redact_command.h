// The redact command: a report with its identifying values replaced by tokens, to pass on.
#pragma once

#include "commands/command_table.h"

namespace kovra {

Exit Redact(const Invocation& invocation);

inline const Command kRedactCommand{
    "redact",
    "IN OUT [--map FILE] [--keyword WORD]... [--keep-binary] [--codepage N]",
    "a copy of IN to pass on: names, addresses, keys and SIDs replaced by tokens; the mapping "
    "(owner-only) in FILE, default OUT.map",
    2,
    2,
    {{"--map", "FILE"},
     {"--keyword", "WORD", false, true},
     {"--keep-binary", nullptr},
     {"--codepage", "N"}},
    Redact};

}  // namespace kovra
