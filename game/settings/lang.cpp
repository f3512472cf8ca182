/*
 * Dresses a label for the language number stored in the profile. `add_lang` attaches the component
 * and fills its slots first; `on_start` then reads the number and applies font, alignment and
 * text, so a number stored later does not reach a label that has already started. `convert_to_rtl`
 * stands apart and writes only to its own text box.
 */
#include "game/settings/lang.hpp"

#include "engine/prefs/profile_system.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

void lang::on_start() {
  if (!txt.get())
    if (auto* own = owner().get<engine::ui_text>()) txt = own->handle<engine::ui_text>();
  auto* label = txt.get();
  if (myfont.empty()) myfont = label_font;
  auto* profile = owner_world().find_system<engine::profile_system>();
  // Without a profile the number is 0, so slot 0 is shown.
  const int32_t n = profile ? profile->store().get_int(keys::lang) : 0;
  font_handler* fonts = this->fonts.get();
  // Each language brings its own side of the line and its face; Arabic keeps the label's font.
  const auto pick = [&](alllanguage l, engine::text_align side, const std::string* font) {
    selected_lang = l;
    if (aligment && label) {
      label->align = side;
      label->valign = engine::vertical_align::middle;
    }
    if (font) myfont = *font;
  };
  if (n == 0) pick(alllanguage::eng, engine::text_align::left, fonts ? &fonts->font_eng : nullptr);
  else if (n == 1) pick(alllanguage::fa, engine::text_align::right, fonts ? &fonts->font_fa : nullptr);
  else if (n == 2) selected_lang = alllanguage::arb;
  label_font = myfont;
  if (n >= 0 && n <= 2) selected_lang = alllanguage(n);
  // An empty slot leaves the label's text alone: `add_lang` gives number 2 an empty text, so at 2
  // the label keeps the words it already had.
  if (n >= 0 && size_t(n) < mylist.size() && !mylist[size_t(n)].text.empty() && label)
    label->text = mylist[size_t(n)].text;
}

void changertl::convert_to_rtl(const std::string& text) {
  if (auto* t = endrtl.get()) {
    t->direction = engine::base_direction::rtl;
    t->text = text;
  }
}

lang& add_lang(engine::ui_text& label, const std::string& persian, engine::ref<font_handler> fonts) {
  auto& l = label.owner().add<lang>();
  l.txt = label.handle<engine::ui_text>();
  l.fonts = fonts;
  l.mylist = {{alllanguage::eng, persian}, {alllanguage::fa, persian}, {alllanguage::arb, ""}};
  return l;
}

}  // namespace game
