#include "redact/redact_report.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "archive/zip_reader.h"
#include "archive/zip_writer.h"
#include "base/text.h"
#include "report_text.h"
#include "crypto/descrypt.h"
#include "redact/redact_engine.h"
#include "redact/text_codec.h"
#include "report_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef KOVRA_VERSION
#define KOVRA_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace kovra::redact {

namespace {

constexpr size_t kChunk = 1u << 16;
// The longest line redacted as one; a longer one is redacted in pieces of this size.
constexpr size_t kMaxLine = 1u << 20;
// The container's length trailer has 32 bits.
constexpr uint64_t kMaxContainerPlain = 0xFFFFFFFFull;

// Thrown for what fails the run; the outcome says whose fault it is.
struct Failure : std::runtime_error {
  Failure(RedactFailure kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  RedactFailure kind;
};

[[noreturn]] void FailInput(const std::string& what) {
  throw Failure(RedactFailure::kInput, what);
}
[[noreturn]] void FailOutput(const std::string& what) {
  throw Failure(RedactFailure::kOutput, what);
}

// An entry's bytes pulled piece by piece from the archive, inflated and checked against the
// entry's CRC-32 and size at its end.
class EntryStream {
 public:
  EntryStream(const ZipReader& zip, const ZipEntry& entry, const std::string& label)
      : zip_(zip), entry_(entry), label_(label) {
    std::string error;
    if (!zip.DataOffset(entry, offset_, error))
      FailInput(label + ": " + error);
    if (entry.method != 0 && entry.method != 8)
      FailInput(label + ": compression method " + std::to_string(entry.method) + " is unknown");
    if (entry.method == 8 && inflateInit2(&z_, -MAX_WBITS) != Z_OK)
      FailInput(label + ": cannot start inflating");
    inflating_ = entry.method == 8;
    in_.resize(kChunk);
  }
  ~EntryStream() {
    if (inflating_)
      inflateEnd(&z_);
  }
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;

  // Up to `size` bytes; 0 at the end, after the checks.
  size_t Read(char* out, size_t size) {
    size_t got = 0;
    if (entry_.method == 0) {
      const uint64_t left = entry_.compressed_size - consumed_;
      got = static_cast<size_t>(std::min<uint64_t>(size, left));
      if (got > 0 && !zip_.input().ReadAt(offset_ + consumed_, out, got))
        FailInput(label_ + ": the entry's data cannot be read");
      consumed_ += got;
    } else {
      while (got == 0 && !done_) {
        if (z_.avail_in == 0 && consumed_ < entry_.compressed_size) {
          const size_t n = static_cast<size_t>(
              std::min<uint64_t>(in_.size(), entry_.compressed_size - consumed_));
          if (!zip_.input().ReadAt(offset_ + consumed_, in_.data(), n))
            FailInput(label_ + ": the entry's data cannot be read");
          consumed_ += n;
          z_.next_in = reinterpret_cast<Bytef*>(in_.data());
          z_.avail_in = static_cast<uInt>(n);
        }
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(size);
        const int rc = inflate(&z_, Z_NO_FLUSH);
        got = size - z_.avail_out;
        if (rc == Z_STREAM_END)
          done_ = true;
        else if (rc != Z_OK && !(rc == Z_BUF_ERROR && got > 0))
          FailInput(label_ + ": the entry's data is damaged (inflate error)");
        if (got == 0 && !done_ && z_.avail_in == 0 && consumed_ >= entry_.compressed_size)
          FailInput(label_ + ": the entry's data ends early");
      }
    }
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(got));
    total_ += got;
    if (total_ > entry_.uncompressed_size)
      FailInput(label_ + ": the entry holds more than its size");
    if (got == 0 && !checked_) {
      checked_ = true;
      if (total_ != entry_.uncompressed_size || crc_ != entry_.crc32)
        FailInput(label_ + ": the entry's CRC or size does not match its data");
    }
    return got;
  }
  uint64_t data_offset() const { return offset_; }

 private:
  const ZipReader& zip_;
  const ZipEntry& entry_;
  std::string label_;
  uint64_t offset_ = 0, consumed_ = 0, total_ = 0;
  z_stream z_ = {};
  bool inflating_ = false, done_ = false, checked_ = false;
  uLong crc_ = crc32(0, nullptr, 0);
  std::string in_;
};

// Decoded text as logical lines: a registry export's hex value with its continuation lines is
// one line (the inner line ends kept); a line longer than kMaxLine comes in pieces.
class LineAssembler {
 public:
  // emit(text, line_end, whole): a piece that is not whole is plain text.
  template <typename F>
  void Feed(std::string_view text, F&& emit) {
    while (!text.empty()) {
      const size_t nl = text.find('\n');
      const size_t take = nl == std::string_view::npos ? text.size() : nl + 1;
      current_.append(text.substr(0, take));
      text.remove_prefix(take);
      if (nl == std::string_view::npos) {
        if (current_.size() >= kMaxLine) {
          emit(std::string_view(current_), std::string_view(), false);
          current_.clear();
          line_start_ = 0;
        }
        return;
      }
      // A physical line ended.
      const std::string_view physical =
          std::string_view(current_).substr(line_start_, current_.size() - line_start_ - 1);
      if (line_start_ == 0)
        hex_ = StartsHexValue(current_);
      if (hex_ && ContinuesOnNextLine(physical) && current_.size() < kMaxLine) {
        line_start_ = current_.size();
        continue;
      }
      Emit(emit);
    }
  }
  template <typename F>
  void Finish(F&& emit) {
    if (!current_.empty()) {
      if (line_start_ == 0)
        hex_ = StartsHexValue(current_);
      const size_t end = current_.size();
      emit(std::string_view(current_).substr(0, end), std::string_view(), true);
    }
    current_.clear();
    line_start_ = 0;
  }

 private:
  template <typename F>
  void Emit(F&& emit) {
    size_t end = current_.size() - 1;
    const bool cr = end > 0 && current_[end - 1] == '\r';
    if (cr)
      --end;
    emit(std::string_view(current_).substr(0, end),
         cr ? std::string_view("\r\n", 2) : std::string_view("\n", 1), true);
    current_.clear();
    line_start_ = 0;
  }
  std::string current_;
  size_t line_start_ = 0;
  bool hex_ = false;
};

bool EndsWithAny(const std::string& name, std::initializer_list<const char*> suffixes) {
  for (const char* s : suffixes) {
    if (EndsWithTextAscii(name, s))
      return true;
  }
  return false;
}

// Why an entry cannot be cleaned, or nullptr for text.
const char* BinaryReason(const std::string& name, std::string_view first) {
  if (EndsWithAny(name, {".dbd", ".db", ".sqlite", ".mdb", ".edb", ".dat"}))
    return "a database";
  if (EndsWithAny(name, {".exe", ".dll", ".sys",  ".ocx", ".lnk", ".dmp", ".mdmp",
                         ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".ico", ".zip",
                         ".7z",  ".cab", ".rar",  ".bin", ".pdb", ".etl", ".evtx"}))
    return "a binary file";
  if (first.size() >= 2 && first[0] == '\xFF' && first[1] == '\xFE')
    return nullptr;
  if (first.find('\0') != std::string_view::npos)
    return "a binary file (its bytes are no text)";
  return nullptr;
}

// The stored form of a redacted entry name: code page 437 when the original was and the name
// still fits it, else UTF-8.
std::string EncodeName(const std::string& utf8_name, bool was_utf8, bool& utf8) {
  utf8 = true;
  if (was_utf8)
    return utf8_name;
  std::string oem;
  TextCodec(FileEncoding::kAnsi, 437).Encode(utf8_name, oem);
  if (Cp437ToUtf8(oem) != utf8_name)
    return utf8_name;
  utf8 = false;
  return oem;
}

// A file made new, never one that stands at the name; owner-only when `owner_only`.
std::FILE* CreateNewFile(const std::string& path, bool owner_only) {
#ifdef _WIN32
  (void)owner_only;
  const int fd =
      ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  return fd < 0 ? nullptr : ::_fdopen(fd, "wb");
#else
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0)
    return nullptr;
  if (owner_only)
    (void)::fchmod(fd, 0600);  // whatever the umask
  return ::fdopen(fd, "wb");
#endif
}

// Moves a finished file to its name; refuses (false) when something stands there already,
// unless `replace`.
bool MoveIntoPlace(const std::string& from, const std::string& to, bool replace) {
#ifdef _WIN32
  if (replace) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
#else
  if (replace)
    return std::rename(from.c_str(), to.c_str()) == 0;
  // link() never replaces: an output made meanwhile under the name is not overwritten.
  if (::link(from.c_str(), to.c_str()) != 0)
    return false;
  ::unlink(from.c_str());
  return true;
#endif
}

// The temporary files of the run, removed when the run is interrupted (Ctrl+C, a terminate
// request): only unlink and _exit run in the handler.
constexpr int kMaxTemporaries = 4;
char g_temporaries[kMaxTemporaries][4096];
volatile std::sig_atomic_t g_temporary_used[kMaxTemporaries];

extern "C" void RemoveTemporariesAndExit(int signal_number) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (g_temporary_used[i] != 0)
#ifdef _WIN32
      ::_unlink(g_temporaries[i]);
#else
      ::unlink(g_temporaries[i]);
#endif
  }
  ::_exit(128 + signal_number);
}

int RegisterTemporary(const std::string& path) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (g_temporary_used[i] == 0 && path.size() < sizeof g_temporaries[i]) {
      std::memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
      g_temporary_used[i] = 1;
      return i;
    }
  }
  return -1;
}

// The interrupt and terminate handlers of the run, the earlier ones back when it ends.
class InterruptCleanup {
 public:
  InterruptCleanup()
      : interrupt_(std::signal(SIGINT, RemoveTemporariesAndExit)),
        terminate_(std::signal(SIGTERM, RemoveTemporariesAndExit)) {}
  ~InterruptCleanup() {
    std::signal(SIGINT, interrupt_);
    std::signal(SIGTERM, terminate_);
  }
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

 private:
  void (*interrupt_)(int);
  void (*terminate_)(int);
};

// A file written under a temporary name beside its final one, removed unless kept.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& final_path, const char* suffix, bool owner_only) {
    const fs::path p(final_path);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
      path_ = (folder / ("." + p.filename().string() + "." + std::to_string(Unique()) + "-" +
                         std::to_string(attempt) + suffix))
                  .string();
      file_ = CreateNewFile(path_, owner_only);
    }
    if (file_ == nullptr)
      FailOutput("cannot create a file beside " + final_path + ": " + std::strerror(errno));
    slot_ = RegisterTemporary(path_);
    std::setvbuf(file_, nullptr, _IOFBF, 1u << 20);
  }
  ~TemporaryFile() {
    if (file_ != nullptr)
      std::fclose(file_);
    if (slot_ >= 0)
      g_temporary_used[slot_] = 0;
    if (!kept_)
      std::remove(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::FILE* file() { return file_; }
  const std::string& path() const { return path_; }
  void Close() {
    const bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok || !closed)
      FailOutput("cannot write " + path_ + ": " + std::strerror(errno));
  }
  void MoveTo(const std::string& final_path, bool replace) {
    if (file_ != nullptr)
      Close();
    if (slot_ >= 0)
      g_temporary_used[slot_] = 0;
    slot_ = -1;
    if (!MoveIntoPlace(path_, final_path, replace))
      FailOutput("cannot put the file at " + final_path + ": " + std::strerror(errno));
    kept_ = true;
  }

 private:
  static unsigned long Unique() {
#ifdef _WIN32
    return static_cast<unsigned long>(::_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
  }
  std::string path_;
  std::FILE* file_ = nullptr;
  bool kept_ = false;
  int slot_ = -1;
};

int SeekTo(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return ::_fseeki64(f, static_cast<__int64>(offset), SEEK_SET);
#else
  return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET);
#endif
}

// The archive written into a file; the header rewrites seek back and return to the end.
class FileSink : public ZipSink {
 public:
  FileSink(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  void Write(const void* data, size_t size) override {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size)
      throw ZipWriteError("cannot write " + path_ + ": " + std::strerror(errno));
    position_ += size;
  }
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (SeekTo(file_, offset) != 0 || std::fwrite(data, 1, size, file_) != size ||
        SeekTo(file_, position_) != 0)
      throw ZipWriteError("cannot write " + path_ + ": " + std::strerror(errno));
  }
  uint64_t Position() const override { return position_; }

 private:
  std::FILE* file_;
  std::string path_;
  uint64_t position_ = 0;
};

// The first bytes of an entry, read ahead to tell its kind, then the rest.
struct PeekedEntry {
  PeekedEntry(const ZipReader& zip, const ZipEntry& entry, const std::string& label)
      : stream(zip, entry, label) {
    first.resize(kChunk);
    size_t got = 0;
    while (got < first.size()) {
      const size_t n = stream.Read(first.data() + got, first.size() - got);
      if (n == 0)
        break;
      got += n;
    }
    first.resize(got);
  }
  EntryStream stream;
  std::string first;
};

// Decoded text of an entry, piece by piece, handed to `piece` (after the byte-order mark).
template <typename F>
void ForEachTextPiece(PeekedEntry& e, TextCodec& codec, size_t mark, F&& piece) {
  std::string text;
  codec.Decode(std::string_view(e.first).substr(mark), text);
  piece(text);
  std::string buffer(kChunk, '\0');
  for (;;) {
    const size_t n = e.stream.Read(buffer.data(), buffer.size());
    if (n == 0)
      break;
    text.clear();
    codec.Decode(std::string_view(buffer.data(), n), text);
    piece(text);
  }
  text.clear();
  codec.Finish(text);
  piece(text);
}

// The redacted bytes of a text entry, as the writer pulls them.
class RedactedSource : public ZipSource {
 public:
  RedactedSource(PeekedEntry& entry, Redactor& redactor, int code_page)
      : entry_(entry), redactor_(redactor) {
    const FileEncoding encoding = DetectFileEncoding(entry.first, code_page, mark_);
    codec_ = std::make_unique<TextCodec>(encoding, code_page);
    out_ = entry.first.substr(0, mark_);
    pending_ = std::string_view(entry.first).substr(mark_);
  }
  size_t Read(void* buffer, size_t size) override {
    try {
      // What the writer took already goes before more is made: the buffer holds at most one
      // request and one piece.
      out_.erase(0, out_at_);
      out_at_ = 0;
      while (out_.size() < size && !finished_)
        Produce();
    } catch (const std::exception& e) {
      // The writer ends the entry here; the run fails with this reason after it.
      error_ = e.what();
      finished_ = true;
      failure_ = dynamic_cast<const Failure*>(&e) != nullptr ? dynamic_cast<const Failure&>(e).kind
                                                             : RedactFailure::kOutput;
      return 0;
    }
    const size_t n = std::min(size, out_.size() - out_at_);
    std::memcpy(buffer, out_.data() + out_at_, n);
    out_at_ += n;
    return n;
  }
  // Rethrows what failed while the writer pulled.
  void Check() const {
    if (!error_.empty())
      throw Failure(failure_, error_);
  }

 private:
  void Produce() {
    std::string text;
    if (!pending_.empty()) {
      codec_->Decode(pending_, text);
      pending_ = {};
    } else {
      std::string buffer(kChunk, '\0');
      const size_t n = entry_.stream.Read(buffer.data(), buffer.size());
      if (n == 0) {
        codec_->Finish(text);
        Redact(text);
        lines_.Finish([&](std::string_view line, std::string_view eol, bool whole) {
          Put(line, eol, whole);
        });
        out_ += codec_->trailing_bytes();
        finished_ = true;
        return;
      }
      codec_->Decode(std::string_view(buffer.data(), n), text);
    }
    Redact(text);
  }
  void Redact(const std::string& text) {
    lines_.Feed(text, [&](std::string_view line, std::string_view eol, bool whole) {
      Put(line, eol, whole);
    });
  }
  void Put(std::string_view line, std::string_view eol, bool whole) {
    const std::string r = whole ? redactor_.Line(line) : redactor_.Text(line);
    codec_->Encode(r, out_);
    codec_->Encode(eol, out_);
  }

  PeekedEntry& entry_;
  Redactor& redactor_;
  std::unique_ptr<TextCodec> codec_;
  size_t mark_ = 0;
  std::string_view pending_;
  LineAssembler lines_;
  std::string out_;
  size_t out_at_ = 0;
  bool finished_ = false;
  std::string error_;
  RedactFailure failure_ = RedactFailure::kNone;
};

// Learns what one text entry names.
void Learn(PeekedEntry& e, Identities& ids, int code_page) {
  size_t mark = 0;
  const FileEncoding encoding = DetectFileEncoding(e.first, code_page, mark);
  TextCodec codec(encoding, code_page);
  LineAssembler lines;
  auto learn = [&](std::string_view line, std::string_view, bool) { LearnLogicalLine(ids, line); };
  ForEachTextPiece(e, codec, mark, [&](const std::string& text) { lines.Feed(text, learn); });
  lines.Finish(learn);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw Failure(RedactFailure::kUsage, "cannot read the mapping " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Enciphers the plain archive into the container file as the tool enciphers its reports.
void Encipher(const std::string& archive_path, std::FILE* out, const std::string& out_path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(archive_path.c_str(), "rb"),
                                                     &std::fclose);
  if (!in)
    FailOutput("cannot read " + archive_path);
  DesContainerEncoder encoder(kReportKey);
  std::vector<uint8_t> buffer(8u << 20);
  std::string cipher;
  auto put = [&] {
    if (!cipher.empty() && std::fwrite(cipher.data(), 1, cipher.size(), out) != cipher.size())
      FailOutput("cannot write " + out_path + ": " + std::strerror(errno));
    cipher.clear();
  };
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (n == 0)
      break;
    encoder.Update(buffer.data(), n, cipher);
    put();
  }
  if (std::ferror(in.get()))
    FailOutput("cannot read " + archive_path);
  encoder.Finish(cipher);
  put();
}

std::string RedactedText(const Mapping& mapping, const std::vector<std::string>& dropped,
                         const std::vector<std::string>& kept_binary, size_t entries) {
  std::string s = "This report was redacted by kovra-report " KOVRA_VERSION
                  " (redact): identifying values are replaced by tokens.\n\n"
                  "Replaced, by kind: values, replacements (token form)\n";
  static const struct {
    Kind kind;
    const char* form;
  } kKinds[] = {
      {Kind::kHost, "host0"},
      {Kind::kDomain, "domain0"},
      {Kind::kUser, "user0"},
      {Kind::kEmail, "user0@example.invalid, mail0@example.invalid"},
      {Kind::kIpv4, "192.0.2.1"},
      {Kind::kIpv6, "2001:db8::1"},
      {Kind::kMac, "00:00:5e:00:53:00"},
      {Kind::kSid, "S-1-5-21-0-0-0-RID"},
      {Kind::kKey, "keyword0"},
      {Kind::kKeyword, "keyword0"},
  };
  for (const auto& k : kKinds) {
    s += StrPrintf("  %-8s %6zu %9zu  (%s)\n", KindName(k.kind), mapping.Values(k.kind),
                   mapping.Replacements(k.kind), k.form);
  }
  s += StrPrintf("\nEntries written: %zu\n", entries);
  s += "\nDropped (not cleaned; --keep-binary keeps them as they are):\n";
  for (const std::string& d : dropped)
    s += "  " + d + "\n";
  if (dropped.empty())
    s += "  none\n";
  if (!kept_binary.empty()) {
    s += "\nKept as they are (binary, NOT redacted, by --keep-binary):\n";
    for (const std::string& k : kept_binary)
      s += "  " + k + "\n";
  }
  s += "\nNot covered: free text that names a person or a place in words, values in binary files,"
       "\nand names the report does not state as such.\n";
  return s;
}

class StringBytes : public ZipSource {
 public:
  explicit StringBytes(std::string data) : data_(std::move(data)) {}
  size_t Read(void* buffer, size_t size) override {
    const size_t n = std::min(size, data_.size() - at_);
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t at_ = 0;
};

RedactOutcome Run(const RedactOptions& o) {
  if (!KnownCodePage(o.code_page))
    throw Failure(
        RedactFailure::kUsage,
        StrPrintf("code page %d is not one this tool writes (1252, 437, 65001)", o.code_page));
  std::error_code ec;
  if (fs::exists(o.output, ec) && fs::equivalent(o.input, o.output, ec))
    throw Failure(RedactFailure::kUsage, o.output + " is the input itself; give a new file");
  if (fs::exists(fs::symlink_status(o.output, ec)))
    throw Failure(RedactFailure::kUsage, o.output + " exists; redact writes a new file only");
  if (fs::exists(o.map_path, ec) && fs::equivalent(o.input, o.map_path, ec))
    throw Failure(RedactFailure::kUsage, o.map_path + " is the input itself");
  if (fs::weakly_canonical(o.map_path, ec) == fs::weakly_canonical(o.output, ec))
    throw Failure(RedactFailure::kUsage, "the mapping and the output cannot be one file");

  Mapping mapping;
  if (fs::exists(o.map_path, ec)) {
    std::string error;
    if (!mapping.Parse(ReadWholeFile(o.map_path), error))
      throw Failure(RedactFailure::kUsage, o.map_path + " is no mapping: " + error);
  }

  Report report;
  ZipReader zip;
  std::string error;
  if (!report.Open(o.input, error))
    FailInput(error);
  if (!zip.Open(report.archive(), error))
    FailInput(o.input + ": " + error);

  // First reading: what the report names.
  Identities ids;
  ids.AddMapping(mapping);
  for (const std::string& k : o.keywords)
    ids.Add(Kind::kKeyword, k);
  for (const ZipEntry& e : zip.entries()) {
    const std::string name = EntryNameUtf8(e);
    ids.LearnLine(name);
    if (name.empty() || name.back() == '/')
      continue;
    PeekedEntry peeked(zip, e, o.input + ": " + name);
    if (BinaryReason(name, peeked.first) == nullptr)
      Learn(peeked, ids, o.code_page);
  }

  // Second reading: every entry written again, under temporary names an interruption removes.
  const InterruptCleanup cleanup;
  // The plain archive is owner-only while it is an intermediate (a container is made of it);
  // a plain report keeps it as its output, made as any new file.
  TemporaryFile archive(o.output, ".zip", report.kind() == ReportKind::kContainer);
  FileSink sink(archive.file(), archive.path());
  ZipWriter writer(sink, 8);
  writer.SetDeflateThreads(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
  Redactor redactor(ids, mapping);
  std::vector<std::string> dropped, kept_binary;
  for (const ZipEntry& e : zip.entries()) {
    const std::string name = EntryNameUtf8(e);
    const std::string label = o.input + ": " + name;
    const std::string new_name = redactor.Text(name);
    ZipFileFacts facts;
    facts.name = EncodeName(new_name, (e.flags & zip::kFlagUtf8) != 0, facts.utf8);
    facts.dos_time = e.dos_time;
    facts.dos_date = e.dos_date;
    facts.attributes = e.external_attributes;
    if (name.empty() || name.back() == '/') {
      StringBytes none{std::string()};
      writer.AddFile(facts, none);
      continue;
    }
    PeekedEntry peeked(zip, e, label);
    if (const char* reason = BinaryReason(name, peeked.first)) {
      if (!o.keep_binary) {
        dropped.push_back(new_name + ": " + reason);
        continue;
      }
      ZipEntry renamed = e;
      renamed.name = facts.name;
      renamed.flags =
          static_cast<uint16_t>((e.flags & ~zip::kFlagUtf8) | (facts.utf8 ? zip::kFlagUtf8 : 0));
      writer.AddRawEntry(renamed, zip.input(), peeked.stream.data_offset());
      kept_binary.push_back(new_name);
      continue;
    }
    // Tokens can be longer than what they replace: the size that decides the Zip64 field
    // allows for that.
    facts.size = e.uncompressed_size + e.uncompressed_size / 2 + (1u << 20);
    RedactedSource source(peeked, redactor, o.code_page);
    writer.AddFile(facts, source);
    source.Check();
  }
  RedactOutcome outcome;
  outcome.report = RedactedText(mapping, dropped, kept_binary, writer.entry_count() + 1);
  {
    std::string text = "\xEF\xBB\xBF";
    kovra::ForEachLine(outcome.report,
                       [&](std::string_view line) { text += std::string(line) + "\r\n"; });
    ZipFileFacts facts;
    facts.name = kRedactedEntry;
    facts.size = text.size();
    if (!zip.entries().empty()) {
      facts.dos_time = zip.entries().back().dos_time;
      facts.dos_date = zip.entries().back().dos_date;
    }
    facts.attributes = 0x20;
    StringBytes source(std::move(text));
    writer.AddFile(facts, source);
  }
  writer.Finish();
  archive.Close();

  // The mapping, owner-only, beside its name until it is complete.
  TemporaryFile map_file(o.map_path, ".map", true);
  const std::string map_text = mapping.Text();
  if (std::fwrite(map_text.data(), 1, map_text.size(), map_file.file()) != map_text.size())
    FailOutput("cannot write " + map_file.path());

  if (report.kind() == ReportKind::kContainer) {
    if (sink.Position() > kMaxContainerPlain)
      FailOutput("the redacted archive is larger than a container holds (4 GiB)");
    TemporaryFile container(o.output, ".part", false);
    Encipher(archive.path(), container.file(), container.path());
    container.MoveTo(o.output, false);
  } else {
    archive.MoveTo(o.output, false);
  }
  map_file.MoveTo(o.map_path, true);
  return outcome;
}

}  // namespace

RedactOutcome RedactReport(const RedactOptions& options) {
  try {
    return Run(options);
  } catch (const Failure& f) {
    return {f.kind, f.what(), {}};
  } catch (const std::exception& e) {
    return {RedactFailure::kOutput, e.what(), {}};
  }
}

}  // namespace kovra::redact
