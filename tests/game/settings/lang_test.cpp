// Language labels: the slot, font and alignment "lang" picks, and what shows at 0 for the
// Persian interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/prefs/profile_system.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/data/profile_keys.hpp"
#include "game/settings/lang.hpp"

using namespace game;

namespace {

// A world with a profile, a 1920 by 1080 UI and a font handler whose two faces have made-up names,
// so a test can see which one a label took. The profile lives in a directory of its own, removed
// with the struct.
struct lang_world {
  std::filesystem::path dir;
  engine::world w{5};
  engine::ui_system* ui = nullptr;
  engine::ref<font_handler> fonts;
  explicit lang_world(int lang_value) {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("separ-lang-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    auto& p = w.add_system<engine::profile_system>(w, dir / "profile.db");
    // A negative value leaves the key unwritten, which is how a profile that never chose a
    // language looks. The value is stored before any label exists, so the first frame already
    // finds it.
    if (lang_value >= 0) p.store().set_int(keys::lang, lang_value);
    ui = &w.add_system<engine::ui_system>(w, glm::ivec2{1920, 1080});
    auto& f = w.create(font_handler_object).add<font_handler>();
    f.font_eng = "eng_face";
    f.font_fa = "fa_face";
    fonts = f.handle<font_handler>();
  }
  ~lang_world() {
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

TEST(lang_label, the_stored_language_picks_slot_font_and_side) {
  struct row {
    int lang;  // -1: never written
    alllanguage selected;
    const char* text;
    const char* font;
    engine::text_align align;
  };
  // An unwritten key and 0 both pick English, and 1 picks Persian on the right. The unknown value
  // 7 also reports eng as selected, yet leaves the text, font and alignment as built, so
  // selected_lang alone does not show that a slot was applied.
  for (const row r : {row{-1, alllanguage::eng, "english", "eng_face", engine::text_align::left},
                      {0, alllanguage::eng, "english", "eng_face", engine::text_align::left},
                      {1, alllanguage::fa, "فارسی", "fa_face", engine::text_align::right},
                      // Arabic keeps the label's own font; its empty slot leaves the text alone.
                      {2, alllanguage::arb, "as built", "own_face", engine::text_align::center},
                      {7, alllanguage::eng, "as built", "own_face", engine::text_align::center}}) {
    lang_world lw(r.lang);
    engine::object& canvas = lw.ui->create_canvas("c");
    auto& t = engine::create_text(canvas, "label", "as built");
    // Neither left nor right, so an alignment that was never changed can be told from either
    // choice.
    t.align = engine::text_align::center;
    auto& l = t.owner().add<lang>();
    // The fields are filled after the component is added but before the first frame, which is when
    // they are applied. The label itself is not assigned; lang has to find it on its own object.
    l.fonts = lw.fonts;
    l.label_font = "own_face";
    l.aligment = true;
    l.mylist = {{alllanguage::eng, "english"}, {alllanguage::fa, "فارسی"}, {alllanguage::arb, ""}};
    lw.w.frame(1.0 / 60.0);
    EXPECT_EQ(l.txt.get(), &t) << "the label on the same object";
    EXPECT_EQ(l.selected_lang, r.selected) << r.lang;
    EXPECT_EQ(t.text, r.text) << r.lang;
    EXPECT_EQ(l.label_font, r.font) << r.lang;
    EXPECT_EQ(t.align, r.align) << r.lang;
  }
}

TEST(lang_label, at_lang_0_our_labels_show_persian_on_their_own_side_in_the_persian_face) {
  lang_world lw(0);
  // Puts back the handler's built-in English face in place of "eng_face", because this test is
  // about the face a label really gets at language 0.
  lw.w.find(font_handler_object)->get<font_handler>()->font_eng = font_handler{}.font_eng;
  engine::object& canvas = lw.ui->create_canvas("c");
  auto& t = engine::create_text(canvas, "label", "");
  // The label starts empty, so the Persian text seen after the frame was put there by the
  // component that add_lang attached.
  add_lang(t, "تنظیمات", lw.fonts);
  lw.w.frame(1.0 / 60.0);
  EXPECT_EQ(t.text, "تنظیمات");
  EXPECT_EQ(t.align, engine::text_align::start) << "a Persian label keeps its right-to-left start";
  EXPECT_EQ(t.owner().get<lang>()->label_font, "persian");
}

TEST(changertl, shows_typed_text_right_to_left) {
  lang_world lw(0);
  engine::object& canvas = lw.ui->create_canvas("c");
  auto& t = engine::create_text(canvas, "out", "");
  // Starts left to right so that the change of direction shows. The text comes out as it went in:
  // its letters are not reversed, only the base direction changes.
  t.direction = engine::base_direction::ltr;
  auto& c = t.owner().add<changertl>();
  c.endrtl = t.handle<engine::ui_text>();
  // Works at once through endrtl; no frame has to run.
  c.convert_to_rtl("سلام");
  EXPECT_EQ(t.text, "سلام");
  EXPECT_EQ(t.direction, engine::base_direction::rtl);
}
