#pragma once
#include "engine/text/font_set.hpp"
#include "engine/text/shaper.hpp"
#include "engine/text/utf8.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engine::test {

// The game's own font set: fonts-noto-core and fonts-dejavu-core are required packages, so
// their absence is a failure rather than a skip.
class text_test : public ::testing::Test {
protected:
  void SetUp() override {
    const auto requests = persian_ui_fonts();
    auto r = library_.load(requests);
    ASSERT_TRUE(r.fonts) << r.error->message;
    fonts_ = std::make_unique<font_set>(std::move(*r.fonts));
  }
  font_set& fonts() { return *fonts_; }

  font_library library_;
  std::unique_ptr<font_set> fonts_;
};

// Reverses code points: writes a right-to-left word the way it appears left to right.
inline std::string rev(std::string_view utf8) {
  std::u32string s = utf8_to_utf32(utf8);
  return utf32_to_utf8(std::u32string(s.rbegin(), s.rend()));
}

// The line's characters in the order its glyphs are drawn, left to right.
inline std::string visual(const shaped_text& t, const shaped_line& line) {
  std::u32string out;
  bool first = true;
  uint32_t prev = 0;
  for (const auto& g : line.glyphs) {
    if (!first && g.cluster == prev) continue;
    // A cluster spans up to the next larger cluster on the line.
    uint32_t end = line.text_end;
    for (const auto& o : line.glyphs)
      if (o.cluster > g.cluster && o.cluster < end) end = o.cluster;
    out.append(t.text, g.cluster, end - g.cluster);
    prev = g.cluster;
    first = false;
  }
  return utf32_to_utf8(out);
}

}  // namespace engine::test
