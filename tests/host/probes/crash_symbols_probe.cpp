// A tiny program for the crash command's symbolisation test: built for i686 Windows with the
// product's debug flags and split like the product (a stripped program and its debug file);
// the test names offsets of demo::Known in a bug report and expects its name and line back, and
// an offset inside the inlined demo::Twice, shown inlined into demo::Known.
#include <cstdio>

namespace demo {
static inline __attribute__((always_inline)) int Twice(int x) {
  return std::printf("%d\n", x * 2);  // the inlined line
}

// The test expects the line of the signature for the function's first bytes.
__attribute__((noinline)) int Known(int x) {
  return Twice(x) + 1;  // the call inlined
}
}  // namespace demo

int main(int argc, char**) {
  return demo::Known(argc);
}
