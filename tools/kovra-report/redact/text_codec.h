// The encodings of a report's text files as redaction keeps them: each file is decoded to UTF-8
// piece by piece and written back in the encoding it came in, byte-order mark included.
#pragma once

#include <string>
#include <string_view>

namespace kovra::redact {

enum class FileEncoding { kUtf16Le, kUtf8, kAnsi };

// The encoding of a text file by its first bytes: UTF-16 LE or UTF-8 by their byte-order
// marks, UTF-8 when the bytes are valid UTF-8 holding a non-ASCII character (or the code page is
// 65001), else the ANSI code page. `mark_size` is the byte-order mark's length.
FileEncoding DetectFileEncoding(std::string_view first_bytes, int code_page, size_t& mark_size);

// True for the code pages this tool can write back (1252, 437, 65001).
bool KnownCodePage(int code_page);

// Bytes of one encoding to UTF-8 and back, as they arrive: a character cut between two pieces
// waits for the next one. Text decoded and encoded again without change gives the same bytes.
class TextCodec {
 public:
  TextCodec(FileEncoding encoding, int code_page) : encoding_(encoding), code_page_(code_page) {}
  // Appends the UTF-8 text of `bytes` (after what an earlier piece left over) to `text`.
  void Decode(std::string_view bytes, std::string& text);
  // What is still held at the end of the file (an odd byte, a lone high surrogate), as UTF-8
  // text where it is a character and as it stands otherwise; see TrailingBytes.
  void Finish(std::string& text);
  // Appends the bytes of UTF-8 `text` in this encoding to `bytes`.
  void Encode(std::string_view text, std::string& bytes) const;
  // An odd last byte of a UTF-16 file, written back as it was.
  const std::string& trailing_bytes() const { return trailing_; }

 private:
  FileEncoding encoding_;
  int code_page_;
  std::string carry_;     // bytes of an unfinished character
  std::string trailing_;  // an odd last byte
};

}  // namespace kovra::redact
