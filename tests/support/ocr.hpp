#pragma once
// Test support: reading back what a picture shows, through the command-line tools the machine
// has (tesseract with its Persian data, ImageMagick's convert), and saving pictures to look at.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/render/render_system.hpp"
#include "engine/ui/ui_types.hpp"

namespace separ_test {

// What `cmd` writes on its standard output.
inline std::string run_command(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p.get())) out.append(buf, n);
  return out;
}

// Whether tesseract can read Persian here.
inline bool persian_ocr_available() {
  return run_command("tesseract --list-langs 2>&1").find("fas") != std::string::npos;
}

// The Persian text tesseract reads inside `area` (screen pixels) of the picture `png`, the
// crop kept beside it as ocr-<tag>.png; light text on a dark ground is inverted first, and a
// `single_line` area is read as one line. Nothing when tesseract or its Persian data is missing.
inline std::optional<std::string> read_persian(const std::filesystem::path& png, const engine::ui_rect& area,
                                               const std::string& tag, bool light_text, bool single_line) {
  if (!persian_ocr_available()) return std::nullopt;
  const auto crop = png.parent_path() / ("ocr-" + tag + ".png");
  char geometry[64];
  std::snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", int(area.width()), int(area.height()), int(area.min.x),
                int(area.min.y));
  run_command("/usr/bin/convert '" + png.string() + "' -crop " + geometry + " -colorspace gray" +
              (light_text ? " -negate" : "") + " -resize 200% '" + crop.string() + "'");
  std::string text = run_command("tesseract '" + crop.string() + "' - -l fas" + (single_line ? " --psm 7" : "") +
                                 " 2>/dev/null");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\f')) text.pop_back();
  // The reader sometimes takes Persian yeh and kaf for their Arabic forms.
  for (auto [arabic, persian] : {std::pair{"\u064A", "\u06CC"}, {"\u0643", "\u06A9"}})
    for (size_t at; (at = text.find(arabic)) != std::string::npos;) text.replace(at, std::strlen(arabic), persian);
  return text;
}

// Where a test keeps a picture to be looked at: `file` in the build folder's `folder`, made if
// missing, with no picture of an earlier run left there.
inline std::filesystem::path shot_path(const std::string& folder, const std::string& file) {
  const char* bin = std::getenv("SEPAR_BINARY_DIR");
  // Outside ctest, never the folder the test was started from: that may be the source tree.
  const std::filesystem::path dir = (bin ? std::filesystem::path(bin) : std::filesystem::temp_directory_path()) / folder;
  std::filesystem::create_directories(dir);
  const auto path = dir / file;
  std::filesystem::remove(path);
  return path;
}

// A renderer drawing into a hidden window of `width` by `height` pixels, for pictures.
inline engine::render_options offscreen(int width, int height) {
  engine::render_options o;
  o.headless = false;
  o.hidden = true;
  o.width = width;
  o.height = height;
  return o;
}

}  // namespace separ_test
