// Packs a folder into a report the way the tool does (bench/redact_bench.sh): every file below
// it into a ZIP archive by the project's writer at level 8, then the archive enciphered into the
// report container. Names are stored relative to the folder, in UTF-8.
//   bench_redact_pack FOLDER REPORT
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_writer.h"
#include "crypto/descrypt.h"

namespace fs = std::filesystem;

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class FileSink : public kovra::ZipSink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  void Write(const void* data, size_t size) override {
    if (std::fwrite(data, 1, size, f_) != size)
      throw kovra::ZipWriteError("write");
    at_ += size;
  }
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(data, 1, size, f_) != size ||
        fseeko(f_, static_cast<off_t>(at_), SEEK_SET) != 0)
      throw kovra::ZipWriteError("rewrite");
  }
  uint64_t Position() const override { return at_; }

 private:
  std::FILE* f_;
  uint64_t at_ = 0;
};

class FileSource : public kovra::ZipSource {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {}
  size_t Read(void* buffer, size_t size) override { return std::fread(buffer, 1, size, f_); }

 private:
  std::FILE* f_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_redact_pack FOLDER REPORT\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const std::string archive_path = std::string(argv[2]) + ".zip";
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file())
      files.push_back(e.path());
  }
  {
    File out(std::fopen(archive_path.c_str(), "wb"), &std::fclose);
    FileSink sink(out.get());
    kovra::ZipWriter writer(sink, 8);
    writer.SetDeflateThreads(std::max(1u, std::thread::hardware_concurrency()));
    for (const fs::path& p : files) {
      File in(std::fopen(p.c_str(), "rb"), &std::fclose);
      kovra::ZipFileFacts facts;
      facts.name = fs::relative(p, folder).generic_string();
      facts.utf8 = true;
      facts.size = fs::file_size(p);
      facts.attributes = 0x20;
      facts.dos_date = 0x5B89;
      facts.dos_time = 0x5A21;
      FileSource source(in.get());
      writer.AddFile(facts, source);
    }
    writer.Finish();
  }
  File in(std::fopen(archive_path.c_str(), "rb"), &std::fclose);
  File out(std::fopen(argv[2], "wb"), &std::fclose);
  kovra::DesContainerEncoder encoder(kovra::kReportKey);
  std::vector<uint8_t> buffer(8u << 20);
  std::string cipher;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0;) {
    cipher.clear();
    encoder.Update(buffer.data(), n, cipher);
    std::fwrite(cipher.data(), 1, cipher.size(), out.get());
  }
  cipher.clear();
  encoder.Finish(cipher);
  std::fwrite(cipher.data(), 1, cipher.size(), out.get());
  std::remove(archive_path.c_str());
  return 0;
}
