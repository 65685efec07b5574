// The build id of a 32-bit Windows program or of its separate debug file, read from the file's
// bytes on any system: the CodeView (RSDS) record that the linker's --build-id writes into the
// PE debug directory, and the image base the addresses of the debug information start from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/zip_format.h"

namespace kovra {

struct PeBuildId {
  uint64_t image_base = 0;
  // The record's 16 signature bytes as 32 lowercase hex digits in file order, "-", its age in
  // decimal ("0123456789abcdef0123456789abcdef-1"); empty when the file has no such record.
  std::string build_id;
};

// The image base and build id of a PE file; nullopt with a reason when the file is not a PE
// image or its headers are damaged.
[[nodiscard]] std::optional<PeBuildId> ReadPeBuildId(ZipInput& file, std::string& error);

}  // namespace kovra
