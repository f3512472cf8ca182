// separ-check-content [DIR]: checks the content folder (default: ./content) and prints one
// "FILE: FIELD: problem" line per problem. Exit 0 when clean, 1 on problems, 2 on bad usage.
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/data/content.hpp"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::fprintf(stderr, "usage: separ-check-content [CONTENT_DIR]\n");
    return 2;
  }
  const std::filesystem::path dir = argc == 2 ? argv[1] : "content";
  if (!std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "%s: not a directory\n", dir.string().c_str());
    return 2;
  }
  const auto errors = game::check_content(dir);
  for (const auto& e : errors)
    std::printf("%s: %s: %s\n", (dir / e.file).string().c_str(), e.field.c_str(), e.problem.c_str());
  if (!errors.empty()) {
    std::fprintf(stderr, "%zu problem(s) in %s\n", errors.size(), dir.string().c_str());
    return 1;
  }
  return 0;
}
