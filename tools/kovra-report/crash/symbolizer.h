// Our own frames turned into function and file:line by the target's addr2line (binutils for
// i686-w64-mingw32), started as a child process with an argument list, every address of one
// report in one call. The Windows reader has no addr2line: there Symbolize says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// The tool, found on the search path.
inline constexpr char kAddr2Line[] = "i686-w64-mingw32-addr2line";

// One place of an address: the innermost (inlined) function first, then each function it was
// inlined into. Empty texts where the debug information has none.
struct SourcePlace {
  std::string function;   // demangled
  std::string file_line;  // "src/app/main_window_win.cpp:120"
};
using SourcePlaces = std::vector<std::vector<SourcePlace>>;  // one list per address, in order

// Whether this build can start addr2line (false in the Windows reader).
[[nodiscard]] bool CanSymbolize();

// The places of `addresses` in `debug_file`; false with a reason when addr2line cannot be
// started, fails or answers out of shape.
[[nodiscard]] bool Symbolize(const std::string& debug_file, const std::vector<uint64_t>& addresses,
                             SourcePlaces& places, std::string& error);

// The arguments Symbolize passes (after the program's name): the addresses as hex.
[[nodiscard]] std::vector<std::string> Addr2LineArguments(const std::string& debug_file,
                                                          const std::vector<uint64_t>& addresses);

// addr2line's answer for `count` addresses (given with -a: each address's line, then its
// function and file:line pairs); false when it is out of shape.
[[nodiscard]] bool ParseAddr2LineOutput(std::string_view output, size_t count,
                                        SourcePlaces& places);

// A symbol as a person reads it: an i686 symbol's leading underscore ("__Z...") taken off
// before a C++ name is demangled; other names as they are.
[[nodiscard]] std::string DemangledName(std::string_view name);

}  // namespace kovra
