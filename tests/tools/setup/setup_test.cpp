// The set-up and play scripts: which packages each command installs, how the set-up gets them
// installed (as root, through sudo, or not at all), and that the play command builds every
// program the README runs. The set-up runs against stand-ins for apt, sudo and CMake, so nothing
// is installed or built here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct temp_dir : separ_test::temp_dir {
  temp_dir() : separ_test::temp_dir("setup") {}
};

fs::path source_dir() { return fs::path(std::getenv("SEPAR_SOURCE_DIR")); }

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct result {
  int exit = -1;
  std::string out, err;
};

result run(const std::string& cmd, const fs::path& dir) {
  const int status = std::system((cmd + " >" + (dir / "out").string() + " 2>" + (dir / "err").string()).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(dir / "out"), read_all(dir / "err")};
}

std::set<std::string> packages_for(const std::string& purpose) {
  temp_dir d;
  const auto r = run((source_dir() / "tools/setup.sh").string() + " --for " + purpose + " --packages", d.path);
  EXPECT_EQ(r.exit, 0) << r.err;
  const auto lines = lines_of(r.out);
  return {lines.begin(), lines.end()};
}

void write_script(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/bash\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
}

}  // namespace

TEST(setup, the_play_command_installs_what_playing_needs_and_the_test_command_the_rest) {
  const auto play = packages_for("play"), test = packages_for("test");
  struct row {
    const char* package;
    bool play;
  };
  const row rows[] = {
      {"cmake", true},          {"libsdl2-dev", true},   {"libpq-dev", true},   {"fonts-noto-core", true},
      {"libgl1-mesa-dri", true}, {"postgresql", false},  {"clang", false},      {"tesseract-ocr", false},
      {"tesseract-ocr-fas", false}, {"wrk", false},      {"imagemagick", false}, {"libgtest-dev", false},
      {"libbenchmark-dev", false}, {"xvfb", false},      {"curl", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(play.count(r.package), r.play ? 1u : 0u) << r.package;
    EXPECT_EQ(test.count(r.package), 1u) << r.package;
  }
  // The test command builds all that the play command does.
  for (const auto& p : play) EXPECT_EQ(test.count(p), 1u) << p;
}

TEST(setup, every_program_the_tests_run_is_installed_by_the_test_set_up) {
  const auto test = packages_for("test");
  struct row {
    const char* program;  // a name looked up on the PATH, or a path
    const char* package;
  };
  const row rows[] = {
      {"curl", "curl"},
      {"openssl", "openssl"},
      {"/usr/bin/Xvfb", "xvfb"},
      {"tesseract", "tesseract-ocr"},
      {"/usr/bin/convert", "imagemagick"},
      {"/usr/lib/postgresql/15/bin/initdb", "postgresql"},
      {"/usr/lib/postgresql/15/bin/pg_ctl", "postgresql"},
      {"python3", "python3"},
  };
  temp_dir d;
  for (const auto& r : rows) {
    EXPECT_EQ(test.count(r.package), 1u) << r.program << " comes with " << r.package;
    // Where the set-up ran, a test that needs one of these must find it rather than skip.
    const std::string program = r.program;
    const bool there = program.front() == '/' ? access(program.c_str(), X_OK) == 0
                                              : run("command -v " + program, d.path).exit == 0;
    EXPECT_TRUE(there) << program << " is missing: run tools/setup.sh --for test";
  }
  EXPECT_EQ(test.count("tesseract-ocr-fas"), 1u);
  EXPECT_NE(run("tesseract --list-langs", d.path).out.find("fas"), std::string::npos)
      << "tesseract has no Persian data: run tools/setup.sh --for test";
}

TEST(setup, installs_as_root_or_through_sudo_and_without_either_says_what_to_run) {
  struct row {
    const char* name;
    const char* purpose;
    int uid;
    bool sudo;       // there is a sudo
    bool installed;  // every package is there already
    int exit;
    const char* installer;  // how apt-get was run ("" not at all)
  };
  const row rows[] = {
      {"user without sudo", "play", 1000, false, false, 1, ""},
      {"user with sudo", "play", 1000, true, false, 0, "sudo apt-get install"},
      {"root without sudo", "test", 0, false, false, 0, "apt-get install"},
      {"user without sudo, nothing missing", "test", 1000, false, true, 0, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    temp_dir d;
    const fs::path bin = d.path / "bin", log = d.path / "log", build = d.path / "build";
    fs::create_directories(bin);
    // Only these on the PATH: the stand-ins and the few programs the script itself calls.
    for (const char* tool : {"dirname", "grep"}) fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
    const std::string logs = " >> " + log.string();
    write_script(bin / "id", "echo " + std::to_string(r.uid));
    write_script(bin / "dpkg-query", r.installed ? "printf 'install ok installed'" : "exit 1");
    write_script(bin / "apt-get", "echo \"apt-get $*\"" + logs);
    write_script(bin / "cmake", "echo \"cmake $*\"" + logs);
    if (r.sudo) write_script(bin / "sudo", "echo -n 'sudo '" + logs + "; \"$@\"");
    const auto res = run("env -i PATH=" + bin.string() + " /bin/bash " + (source_dir() / "tools/setup.sh").string() +
                             " --for " + r.purpose + " " + build.string(),
                         d.path);
    EXPECT_EQ(res.exit, r.exit) << res.err;
    const std::string calls = read_all(log);
    if (*r.installer) {
      EXPECT_NE(calls.find(std::string(r.installer) + " -y -q --no-install-recommends build-essential"),
                std::string::npos)
          << calls;
    } else {
      EXPECT_EQ(calls.find("apt-get"), std::string::npos) << calls;
    }
    if (r.exit == 0) {
      EXPECT_NE(calls.find("cmake -S . -B " + build.string()), std::string::npos) << calls;
      // A play build folder made afresh needs neither the test nor the benchmark libraries.
      EXPECT_EQ(calls.find("-DSEPAR_TESTS=OFF -DSEPAR_BENCHMARKS=OFF") != std::string::npos,
                std::string(r.purpose) == "play")
          << calls;
      continue;
    }
    // Refused: one line saying what to install, instead of sudo's own complaint.
    EXPECT_EQ(calls, "") << "nothing run";
    const auto lines = lines_of(res.err);
    ASSERT_EQ(lines.size(), 1u) << res.err;
    EXPECT_NE(lines[0].find("apt-get update && apt-get install -y --no-install-recommends build-essential cmake"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find("postgresql"), std::string::npos) << "only what this command needs";
    EXPECT_NE(lines[0].find("as root"), std::string::npos) << lines[0];
  }
}

TEST(play_command, builds_every_program_the_readme_runs) {
  // Every separ program the README names, by itself or under build/.
  const std::string readme = read_all(source_dir() / "README.md");
  std::set<std::string> named;
  const std::regex program(R"((^|[^a-zA-Z0-9_.-])(separ(-[a-z]+)*)([^a-zA-Z0-9_.-]|$))");
  for (std::sregex_iterator it(readme.begin(), readme.end(), program), end; it != end; ++it) named.insert((*it)[2]);
  ASSERT_TRUE(named.count("separ") && named.count("separ-bot") && named.count("separ-server"));

  std::set<std::string> built;
  for (const auto& line : lines_of(read_all(source_dir() / "tools/play.sh"))) {
    const auto at = line.find("--target ");
    if (line.rfind("cmake --build build ", 0) != 0 || at == std::string::npos) continue;
    std::istringstream words(line.substr(at + 9));
    for (std::string w; words >> w;) built.insert(w);
  }
  for (const auto& p : named) EXPECT_EQ(built.count(p), 1u) << p << " is named in the README but not built by tools/play.sh";
}
