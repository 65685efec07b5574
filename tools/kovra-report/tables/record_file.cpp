#include "tables/record_file.h"

#include "base/report_file_names.h"

namespace kovra {

const char* SourceFileName(SourceFile source) {
  namespace files = report_files;
  switch (source) {
    case SourceFile::kMainInfo:
      return files::kMainInfo;
    case SourceFile::kUninstall:
      return files::kUninstall;
    case SourceFile::kServicesTree:
      return files::kServices;
    case SourceFile::kTasks:
      return files::kTasks;
    case SourceFile::kDigests:
      return files::kDigests;
    case SourceFile::kInfoVersion:
      return files::kInfoVersion;
    case SourceFile::kStoreAppLog:
      return files::kStoreAppLog;
    case SourceFile::kRegistryExports:
      break;
  }
  return "";
}

std::string RecordFile(const Record& record) {
  const TableDefinition& definition = Definition(record.table);
  // Tables read from several files, and the unparsed lines of any file, name it in a field.
  if (definition.source == SourceFile::kRegistryExports || definition.id == TableId::kUnparsed)
    return record.Get("file");
  return SourceFileName(definition.source);
}

}  // namespace kovra
