// The demonstration scene drawn in a real window under an Xvfb of the test's own: the Persian
// lines of its panel must read back by OCR exactly as written, which fails for reversed words,
// unjoined letters or a missing-glyph box in place of the hyphen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../../support/xvfb.hpp"

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool have(const char* path) { return access(path, X_OK) == 0; }

struct rect {
  int x, y, w, h;
};

// The element's rectangle as the UI dump prints it: name [x y w h].
std::optional<rect> find_rect(const std::string& dump, const std::string& name) {
  std::smatch m;
  std::regex re(name + R"( \[([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)\])");
  if (!std::regex_search(dump, m, re)) return std::nullopt;
  return rect{int(std::stof(m[1])), int(std::stof(m[2])), int(std::stof(m[3]) + 0.5f), int(std::stof(m[4]) + 0.5f)};
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\f')) s.pop_back();
  return s;
}

}  // namespace

TEST(demo_screenshot, persian_panel_reads_back_by_ocr) {
  if (!have("/usr/bin/tesseract") || !have("/usr/bin/convert")) GTEST_SKIP() << "tesseract or ImageMagick missing";
  if (run("tesseract --list-langs 2>/dev/null").find("fas") == std::string::npos) GTEST_SKIP() << "no Persian OCR data";
  auto x = separ_test::xvfb_server::start("1280x720x24");
  if (!x) GTEST_SKIP() << "Xvfb is not installed or would not start";

  fs::path dir = fs::temp_directory_path() / ("separ-demo-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string common = std::string(SEPAR_BINARY) + " --demo --seed 3 --profile " + (dir / "p.db").string();
  std::string dump = run(common + " --headless --dump-ui --at 1 2>/dev/null");
  fs::path shot = dir / "demo.png";
  run("DISPLAY=" + x->display() + " SDL_AUDIODRIVER=dummy " + common + " --screenshot " + shot.string() +
      " --at 1 >/dev/null 2>&1");
  ASSERT_TRUE(fs::exists(shot)) << "no screenshot";

  struct expected_line {
    const char* element;
    const char* text;
  };
  const expected_line lines[] = {
      {"demo_title", "شروع عملیات -ماموریت: ۱۳"},
      {"demo_message", "تعداد کافی نیست به فروشگاه مراجعه کنید"},
  };
  for (const auto& l : lines) {
    auto r = find_rect(dump, l.element);
    ASSERT_TRUE(r) << l.element << " not in the dump:\n" << dump;
    // Light text on a dark panel: grey, inverted and enlarged is what the OCR reads best.
    fs::path crop = dir / (std::string(l.element) + ".png");
    run("/usr/bin/convert " + shot.string() + " -crop " + std::to_string(r->w) + "x" + std::to_string(r->h + 8) +
        "+" + std::to_string(r->x) + "+" + std::to_string(r->y - 4) + " -colorspace Gray -negate -resize 200% " +
        crop.string());
    EXPECT_EQ(trim(run("tesseract " + crop.string() + " - -l fas 2>/dev/null")), l.text) << l.element;
  }
  fs::remove_all(dir);
}
