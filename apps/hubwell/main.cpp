// hubwell: the access-point utility. Its controller is not part of this build yet, so it only
// answers its command line.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: hubwell [--help] [--version]\n"
    "The access-point utility of the Tarsel wireless adapters: runs the adapter as a software\n"
    "access point or gateway and serves a web administration site.\n"
    "The access-point controller comes with a later version; this build only answers\n"
    "--help and --version.\n"
    "  --help, -h   print this text and exit\n"
    "  --version    print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // The first argument decides; whatever follows it is not looked at.
  if (argc > 1) {
    const char* arg = argv[1];
    if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(arg, "--version")) {
      std::puts("hubwell " TARSEL_VERSION);
      return 0;
    }
    std::fprintf(stderr, "hubwell: unknown argument %s (see --help)\n", arg);
    return 2;
  }
  std::fprintf(stderr, "hubwell: the access-point controller is not available in this build\n");
  return 1;
}
