// hubwell: the access-point utility.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::puts("usage: hubwell\nThe access-point utility of the Tarsel wireless adapters.");
    return 0;
  }
  std::fprintf(stderr, "hubwell: the access-point controller is not available in this build\n");
  return 1;
}
