#include "crash/pe_build_id.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace kovra {

namespace {

// Wire constants of the PE format.
constexpr uint16_t kDosMagic = 0x5A4D;          // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;   // "PE\0\0"
constexpr uint32_t kDosNewHeaderOffset = 0x3C;  // e_lfanew
constexpr uint32_t kFileHeaderSize = 20;        // IMAGE_FILE_HEADER
constexpr uint16_t kOptionalMagic32 = 0x10B;    // PE32
constexpr uint16_t kOptionalMagic64 = 0x20B;    // PE32+
constexpr uint32_t kDirectoriesAt32 = 96;       // data directories in the optional header
constexpr uint32_t kDirectoriesAt64 = 112;
constexpr uint32_t kDebugDirectory = 6;  // IMAGE_DIRECTORY_ENTRY_DEBUG
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kDebugEntrySize = 28;  // IMAGE_DEBUG_DIRECTORY
constexpr uint32_t kMaxDebugEntries = 64;
constexpr uint32_t kCodeViewType = 2;  // IMAGE_DEBUG_TYPE_CODEVIEW
constexpr uint32_t kRsdsSize = 24;     // "RSDS", 16 signature bytes, age

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Section {
  uint32_t rva, virtual_size, raw_size, raw_offset;
};

template <size_t N>
bool Read(ZipInput& file, uint64_t offset, uint8_t (&out)[N]) {
  return offset + N <= file.Size() && file.ReadAt(offset, out, N);
}

// The file offset of `length` bytes at an address of the image, inside the raw data of one
// section (a debug file keeps the data of few sections: the others have none).
bool FileOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t length,
                uint64_t& offset) {
  for (const Section& s : sections) {
    if (s.raw_size != 0 && s.raw_offset != 0 && rva >= s.rva &&
        uint64_t{rva - s.rva} + length <= s.raw_size) {
      offset = uint64_t{s.raw_offset} + (rva - s.rva);
      return true;
    }
  }
  return false;
}

// The build id of one CodeView debug entry; empty when the entry is not an RSDS record or its
// data is not in the file.
std::string CodeViewRecord(ZipInput& file, const std::vector<Section>& sections,
                           const uint8_t* entry) {
  if (U32(entry + 12) != kCodeViewType || U32(entry + 16) < kRsdsSize)
    return std::string();
  // The data by its address where a section holds it, else by the entry's file pointer.
  uint64_t at = U32(entry + 24);
  const uint32_t rva = U32(entry + 20);
  if (rva != 0)
    (void)FileOffset(sections, rva, kRsdsSize, at);
  uint8_t record[kRsdsSize];
  if (at == 0 || !Read(file, at, record) || U32(record) != 0x53445352)  // "RSDS"
    return std::string();
  std::string id;
  for (int i = 0; i < 16; ++i)
    id += StrPrintf("%02x", record[4 + i]);
  return id + "-" + std::to_string(U32(record + 20));
}

}  // namespace

std::optional<PeBuildId> ReadPeBuildId(ZipInput& file, std::string& error) {
  uint8_t dos[64];
  if (!Read(file, 0, dos) || U16(dos) != kDosMagic) {
    error = "not a Windows program (no DOS header)";
    return std::nullopt;
  }
  const uint32_t pe_at = U32(dos + kDosNewHeaderOffset);
  uint8_t headers[4 + kFileHeaderSize + 2];
  if (!Read(file, pe_at, headers) || U32(headers) != kPeSignature) {
    error = "not a Windows program (no PE header)";
    return std::nullopt;
  }
  const uint32_t section_count = U16(headers + 4 + 2);
  const uint32_t optional_size = U16(headers + 4 + 16);
  const uint16_t magic = U16(headers + 4 + kFileHeaderSize);
  const uint32_t directories_at = magic == kOptionalMagic32   ? kDirectoriesAt32
                                  : magic == kOptionalMagic64 ? kDirectoriesAt64
                                                              : 0;
  const uint64_t optional_at = uint64_t{pe_at} + 4 + kFileHeaderSize;
  uint8_t optional[kDirectoriesAt64];
  if (directories_at == 0 || optional_size < directories_at || section_count > kMaxSections ||
      !Read(file, optional_at, optional)) {
    error = "the PE headers are damaged";
    return std::nullopt;
  }
  PeBuildId result;
  result.image_base = magic == kOptionalMagic32
                          ? U32(optional + 28)
                          : (uint64_t{U32(optional + 28)} << 32 | U32(optional + 24));
  const uint32_t directory_count = U32(optional + directories_at - 4);
  if (directory_count <= kDebugDirectory ||
      optional_size < directories_at + (kDebugDirectory + 1) * 8)
    return result;  // no debug directory: no build id
  uint8_t debug[8];
  if (!Read(file, optional_at + directories_at + kDebugDirectory * 8, debug)) {
    error = "the PE headers are damaged";
    return std::nullopt;
  }
  std::vector<Section> sections;
  for (uint32_t i = 0; i < section_count; ++i) {
    uint8_t s[kSectionHeaderSize];
    if (!Read(file, optional_at + optional_size + uint64_t{i} * kSectionHeaderSize, s)) {
      error = "the PE section table is damaged";
      return std::nullopt;
    }
    sections.push_back({U32(s + 12), U32(s + 8), U32(s + 16), U32(s + 20)});
  }
  const uint32_t debug_rva = U32(debug), debug_size = U32(debug + 4);
  const uint32_t entries = std::min(debug_size / kDebugEntrySize, kMaxDebugEntries);
  for (uint32_t i = 0; i < entries && result.build_id.empty(); ++i) {
    uint64_t at = 0;
    uint8_t entry[kDebugEntrySize];
    if (!FileOffset(sections, debug_rva + i * kDebugEntrySize, kDebugEntrySize, at) ||
        !Read(file, at, entry))
      break;
    result.build_id = CodeViewRecord(file, sections, entry);
  }
  return result;
}

}  // namespace kovra
