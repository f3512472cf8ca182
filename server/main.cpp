// separ-server: the game server. Its endpoints and storage arrive module by module.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::puts("usage: separ-server [--help]");
      return 0;
    }
  }
  std::puts("separ-server: no endpoints are served yet");
  return 0;
}
