#include "crash/symbolizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovra {
namespace {

TEST(Symbolizer, DemangledNames) {
  const std::pair<const char*, const char*> cases[] = {
      // The debug information's linkage name, and the same name from the symbol table with
      // the i686 leading underscore.
      {"_ZN4demo5KnownEi", "demo::Known(int)"},
      {"__ZN4demo5KnownEi", "demo::Known(int)"},
      {"_ZN5kovra11TMainWindow6CreateEv", "kovra::TMainWindow::Create()"},
      {"WinMain@16", "WinMain@16"},
      {"main", "main"},
      {"_mingw_invalidParameterHandler", "_mingw_invalidParameterHandler"},
      {"_Znot_a_mangled_name", "_Znot_a_mangled_name"},
      {"??", ""},
      {"", ""},
  };
  for (const auto& [raw, want] : cases)
    EXPECT_EQ(DemangledName(raw), want) << raw;
}

TEST(Symbolizer, Addr2LineAnswers) {
  struct Case {
    const char* name;
    const char* output;
    size_t count;
    bool ok;
    std::vector<std::vector<SourcePlace>> places;
  };
  const Case cases[] = {
      {"one address",
       "0x004015b3\n_ZN4demo5KnownEi\n/src/t.cpp:2\n",
       1,
       true,
       {{{"demo::Known(int)", "/src/t.cpp:2"}}}},
      {"inlined into its caller",
       "0x00401600\n_ZN4demo5InnerEv\n/src/t.cpp:5\nmain\n/src/t.cpp:9 (discriminator 2)\n"
       "0x00401700\n??\n??:0\n",
       2,
       true,
       {{{"demo::Inner()", "/src/t.cpp:5"}, {"main", "/src/t.cpp:9"}}, {{"", ""}}}},
      {"CR LF line ends", "0x00401000\r\nmain\r\nt.cpp:1\r\n", 1, true, {{{"main", "t.cpp:1"}}}},
      {"no addresses", "", 0, true, {}},
      {"fewer answers than addresses", "0x00401000\nmain\nt.cpp:1\n", 2, false, {}},
      {"a function without its line", "0x00401000\nmain\n", 1, false, {}},
      {"no address line first", "main\nt.cpp:1\n", 1, false, {}},
  };
  for (const Case& c : cases) {
    SourcePlaces places;
    ASSERT_EQ(ParseAddr2LineOutput(c.output, c.count, places), c.ok) << c.name;
    if (!c.ok)
      continue;
    ASSERT_EQ(places.size(), c.places.size()) << c.name;
    for (size_t i = 0; i < places.size(); ++i) {
      ASSERT_EQ(places[i].size(), c.places[i].size()) << c.name;
      for (size_t k = 0; k < places[i].size(); ++k) {
        EXPECT_EQ(places[i][k].function, c.places[i][k].function) << c.name;
        EXPECT_EQ(places[i][k].file_line, c.places[i][k].file_line) << c.name;
      }
    }
  }
}

TEST(Symbolizer, OneCallWithAnArgumentList) {
  // A path with blanks and shell characters stays one argument; every address in one call.
  const std::vector<std::string> args =
      Addr2LineArguments("/tmp/a b;$(x)/GetKovraInfo.debug", {0x40A1B1, 0x401000});
  const std::vector<std::string> want = {kAddr2Line, "-a",      "-f",
                                         "-i",       "-e",      "/tmp/a b;$(x)/GetKovraInfo.debug",
                                         "0x40a1b1", "0x401000"};
  EXPECT_EQ(args, want);
}

}  // namespace
}  // namespace kovra
