// A tiny program for the crash command's symbolisation test: built for i686 Windows with the
// product's debug flags and split like the product (a stripped program and its debug file);
// the test names offsets of demo::Known in a bug report and expects its name and line back.
#include <cstdio>

namespace demo {
// The test expects the line of the signature for the function's first bytes.
__attribute__((noinline)) int Known(int x) {
  return std::printf("%d\n", x) + 1;
}
}  // namespace demo

int main(int argc, char**) {
  return demo::Known(argc);
}
