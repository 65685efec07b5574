#include "crash/symbolizer.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/text.h"
#include "report_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace kovra {

namespace {

bool IsAddressLine(std::string_view line) {
  if (line.size() < 3 || line.substr(0, 2) != "0x")
    return false;
  for (const char c : line.substr(2)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  }
  return true;
}

// "file:line", a " (discriminator N)" after it dropped; empty for addr2line's "??:0" / "??:?".
std::string FileLine(std::string_view text) {
  const size_t note = text.find(" (discriminator ");
  if (note != std::string_view::npos)
    text = text.substr(0, note);
  if (text.substr(0, 3) == "??:")
    return std::string();
  return std::string(text);
}

#ifndef _WIN32
// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0)
      (void)close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// posix_spawn's file actions, destroyed when they go out of scope.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Runs the program with its arguments (no shell), its standard output read to the end, its
// errors to /dev/null; false with a reason when it cannot be started or does not end with 0.
bool RunForOutput(const std::vector<std::string>& arguments, std::string& output,
                  std::string& error) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  Descriptor read_end(ends[0]), write_end(ends[1]);
  FileActions files;
  if (posix_spawn_file_actions_adddup2(&files.actions, write_end.get(), STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) !=
          0) {
    error = "cannot prepare the child process";
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started = posix_spawnp(&child, argv[0], &files.actions, nullptr, argv.data(), environ);
  write_end.Reset();
  if (started != 0) {
    error = started == ENOENT
                ? arguments[0] + " was not found (it comes with binutils-mingw-w64-i686)"
                : "cannot start " + arguments[0] + ": " + std::strerror(started);
    return false;
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(read_end.get(), buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  read_end.Reset();
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("cannot wait for ") + arguments[0] + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = arguments[0] + (WIFEXITED(status)
                                ? " ended with exit code " + std::to_string(WEXITSTATUS(status))
                                : std::string(" was ended by a signal"));
    return false;
  }
  return true;
}
#endif

}  // namespace

std::string DemangledName(std::string_view name) {
  if (name.empty() || name == "??")
    return std::string();
  // i686 symbols carry the target's leading underscore: "__ZN4demo5KnownEi" is the C++ name
  // "_ZN4demo5KnownEi". The debug information's linkage names come without it.
  std::string symbol(name.substr(0, 3) == "__Z" ? name.substr(1) : name);
  if (symbol.substr(0, 2) != "_Z")
    return symbol;
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : symbol;
}

bool ParseAddr2LineOutput(std::string_view output, size_t count, SourcePlaces& places) {
  SourcePlaces parsed;
  std::vector<std::string> lines;
  ForEachLine(output, [&](std::string_view line) { lines.emplace_back(line); });
  for (size_t i = 0; i < lines.size();) {
    if (!IsAddressLine(lines[i]))
      return false;
    parsed.emplace_back();
    for (++i; i < lines.size() && !IsAddressLine(lines[i]); i += 2) {
      if (i + 1 == lines.size())
        return false;
      parsed.back().push_back({DemangledName(lines[i]), FileLine(lines[i + 1])});
    }
  }
  if (parsed.size() != count)
    return false;
  places = std::move(parsed);
  return true;
}

std::vector<std::string> Addr2LineArguments(const std::string& debug_file,
                                            const std::vector<uint64_t>& addresses) {
  // -a: each answer starts with its address, so that the inlined functions (-i) of one address
  // are told from the next. No -C: the tool takes a leading underscore off linkage names that
  // have none and then cannot demangle them; DemangledName does it.
  std::vector<std::string> arguments = {kAddr2Line, "-a", "-f", "-i", "-e", debug_file};
  for (const uint64_t a : addresses)
    arguments.push_back(StrPrintf("0x%llx", static_cast<unsigned long long>(a)));
  return arguments;
}

#ifdef _WIN32
bool CanSymbolize() {
  return false;
}

bool Symbolize(const std::string&, const std::vector<uint64_t>&, SourcePlaces&,
               std::string& error) {
  error = "the Windows reader has no addr2line";
  return false;
}
#else
bool CanSymbolize() {
  return true;
}

bool Symbolize(const std::string& debug_file, const std::vector<uint64_t>& addresses,
               SourcePlaces& places, std::string& error) {
  if (addresses.empty()) {
    places.clear();
    return true;
  }
  std::string output;
  if (!RunForOutput(Addr2LineArguments(debug_file, addresses), output, error))
    return false;
  if (!ParseAddr2LineOutput(output, addresses.size(), places)) {
    error = std::string(kAddr2Line) + " answered out of shape";
    return false;
  }
  return true;
}
#endif

}  // namespace kovra
