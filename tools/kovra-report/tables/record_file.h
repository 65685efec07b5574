// The report file a record was read from: the fixed file of its table's source, or, for the
// tables read from several files (registry exports, the unparsed lines), the file it names.
#pragma once

#include <string>

#include "tables/table.h"

namespace kovra {

// The file name as the report stores it ("Kovra_Debug_Info.txt", "SW_REG_1.txt").
[[nodiscard]] std::string RecordFile(const Record& record);
// The file name of a source that is one file; empty for the registry exports (several files).
[[nodiscard]] const char* SourceFileName(SourceFile source);

}  // namespace kovra
