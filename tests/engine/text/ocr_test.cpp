// Renders phrases with separ-text-render and reads them back with tesseract: a correctly
// shaped and ordered line reads back letter for letter, a reversed or unjoined one does not.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped,
// so callers judge by the text alone and add 2>&1 when error messages matter.
std::string run(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  std::array<char, 512> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
  return out;
}

std::string trim(std::string s) {
  const char* ws = " \t\r\n\f";
  // For a string of nothing but whitespace the search gives npos, which erases everything. The
  // next line then wraps npos + 1 to 0 and erases from the start of an empty string.
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

// Wraps a string in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ocr_case {
  const char* text;
  float size;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ocr_case.
void PrintTo(const ocr_case& c, std::ostream* os) { *os << c.size << " px"; }

class OcrReadBack : public ::testing::TestWithParam<ocr_case> {};

TEST_P(OcrReadBack, ReadsBackExactly) {
  const std::string langs = run("tesseract --list-langs 2>&1");
  // When tesseract is absent, the shell's own error message lands in langs, holds no fas, and the
  // test is skipped.
  if (langs.find("fas") == std::string::npos) GTEST_SKIP() << "tesseract or its fas data is missing";
  const auto& c = GetParam();
  // ctest runs cases in parallel processes: each needs its own file.
  const auto png = std::filesystem::temp_directory_path() /
                   ("separ_text_ocr_" + std::to_string(getpid()) + ".png");
  const std::string render = std::string(SEPAR_TEXT_RENDER) + " --text " + quote(c.text) + " --size " +
                             std::to_string(c.size) + " --out " + quote(png.string()) + " 2>&1";
  // The renderer must print nothing at all. With both streams captured, its error message shows up
  // in the failure.
  ASSERT_EQ(run(render), "");
  const std::string read = trim(run("tesseract " + quote(png.string()) + " - -l fas 2>/dev/null"));
  std::filesystem::remove(png);
  EXPECT_EQ(read, c.text);
}

// Names come from the index, case0 to case3, because gtest accepts only letters, digits and
// underscores there and the phrases have neither form.
INSTANTIATE_TEST_SUITE_P(Phrases, OcrReadBack,
                         ::testing::Values(ocr_case{"تعداد کافی نیست به فروشگاه مراجعه کنید", 32},
                                           ocr_case{"شروع عملیات -ماموریت:", 32},
                                           ocr_case{"ماموریت 13", 32},
                                           // shrunk from a larger bucket
                                           ocr_case{"تعداد کافی نیست به فروشگاه مراجعه کنید", 21.5f}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
