#include "redact/text_codec.h"

#include <array>
#include <mutex>
#include <unordered_map>

#include "base/text.h"
#include "report_text.h"

namespace kovra::redact {

namespace {

// One byte code page both ways: each byte's character as UTF-8, and the byte of a character.
struct ByteTable {
  std::array<std::string, 256> to_utf8;
  std::unordered_map<std::string, char> from_utf8;
};

const ByteTable& TableOf(int code_page) {
  static ByteTable cp1252, cp437;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      cp1252.to_utf8[b] = DecodePiece(byte, TextEncoding::kCp1252);
      cp437.to_utf8[b] = DecodePiece(byte, TextEncoding::kCp437);
      cp1252.from_utf8.emplace(cp1252.to_utf8[b], static_cast<char>(b));
      cp437.from_utf8.emplace(cp437.to_utf8[b], static_cast<char>(b));
    }
  });
  return code_page == 437 ? cp437 : cp1252;
}

// The length of the UTF-8 sequence a lead byte opens; 0 for a byte that opens none.
size_t SequenceLength(unsigned char c) {
  if (c < 0x80)
    return 1;
  if (c >= 0xC2 && c <= 0xDF)
    return 2;
  if (c >= 0xE0 && c <= 0xEF)
    return 3;
  if (c >= 0xF0 && c <= 0xF4)
    return 4;
  return 0;
}

// Whether the bytes are UTF-8 with at least one non-ASCII character; a sequence cut by the end
// of the piece counts as valid.
bool LooksUtf8(std::string_view b) {
  bool high = false;
  for (size_t i = 0; i < b.size();) {
    const size_t n = SequenceLength(static_cast<unsigned char>(b[i]));
    if (n == 0)
      return false;
    for (size_t k = 1; k < n; ++k) {
      if (i + k >= b.size())
        return high || n > 1;
      if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80)
        return false;
    }
    high |= n > 1;
    i += n;
  }
  return high;
}

}  // namespace

bool KnownCodePage(int code_page) {
  return code_page == 1252 || code_page == 437 || code_page == 65001;
}

FileEncoding DetectFileEncoding(std::string_view first, int code_page, size_t& mark_size) {
  mark_size = 0;
  if (first.size() >= 2 && first[0] == '\xFF' && first[1] == '\xFE') {
    mark_size = 2;
    return FileEncoding::kUtf16Le;
  }
  if (first.substr(0, 3) == "\xEF\xBB\xBF") {
    mark_size = 3;
    return FileEncoding::kUtf8;
  }
  if (code_page == 65001 || LooksUtf8(first))
    return FileEncoding::kUtf8;
  return FileEncoding::kAnsi;
}

void TextCodec::Decode(std::string_view bytes, std::string& text) {
  switch (encoding_) {
    case FileEncoding::kUtf8:
      text.append(bytes);
      return;
    case FileEncoding::kAnsi: {
      const ByteTable& t = TableOf(code_page_);
      for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80)
          text += c;
        else
          text += t.to_utf8[static_cast<unsigned char>(c)];
      }
      return;
    }
    case FileEncoding::kUtf16Le: {
      std::string joined = carry_;
      joined.append(bytes);
      size_t whole = joined.size() & ~size_t{1};
      // A high surrogate at the end waits for its partner.
      if (whole >= 2) {
        const unsigned unit = static_cast<unsigned char>(joined[whole - 2]) |
                              static_cast<unsigned char>(joined[whole - 1]) << 8;
        if (unit >= 0xD800 && unit <= 0xDBFF)
          whole -= 2;
      }
      text += Utf16ToUtf8(Utf16FromBytes(std::string_view(joined).substr(0, whole)));
      carry_ = joined.substr(whole);
      return;
    }
  }
}

void TextCodec::Finish(std::string& text) {
  if (encoding_ != FileEncoding::kUtf16Le || carry_.empty())
    return;
  const size_t whole = carry_.size() & ~size_t{1};
  text += Utf16ToUtf8(Utf16FromBytes(std::string_view(carry_).substr(0, whole)));
  trailing_ = carry_.substr(whole);
  carry_.clear();
}

void TextCodec::Encode(std::string_view text, std::string& bytes) const {
  switch (encoding_) {
    case FileEncoding::kUtf8:
      bytes.append(text);
      return;
    case FileEncoding::kAnsi: {
      const ByteTable& t = TableOf(code_page_);
      for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
          bytes += static_cast<char>(c);
          ++i;
          continue;
        }
        size_t n = SequenceLength(c);
        if (n == 0 || i + n > text.size())
          n = 1;
        const auto it = t.from_utf8.find(std::string(text.substr(i, n)));
        bytes += it != t.from_utf8.end() ? it->second : '?';
        i += n;
      }
      return;
    }
    case FileEncoding::kUtf16Le: {
      const std::u16string units = Utf8ToUtf16(text);
      for (const char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
      }
      return;
    }
  }
}

}  // namespace kovra::redact
