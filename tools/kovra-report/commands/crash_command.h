// kovra-report crash FILE [--symbols DIR]: the bug reports of a bug report file or of a report
// that carries one, our own frames symbolised.
#pragma once

#include "commands/command_table.h"

namespace kovra {

Exit Crash(const Invocation& invocation);

}  // namespace kovra
