#pragma once
// Labels that switch between language versions, and the text box that shows typed Persian
// shaped right to left.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/ui/graphics.hpp"

namespace game {

enum class alllanguage { eng = 0, fa = 1, arb = 2 };

struct txt_language {
  alllanguage selected_language = alllanguage::eng;
  std::string text;
};

// The scene's fonts by language, as font roles of the UI's font set. "lang" stays 0 unless
// the server's settings write it, and 0 picks the "English" slot: our interface is Persian,
// so that slot holds the Persian face.
inline constexpr const char* font_handler_object = "font_handler";  // the object that holds it

class font_handler : public engine::component {
public:
  std::string font_eng = "persian";
  std::string font_fa = "persian";
};

class lang : public engine::component {
public:
  engine::ref<engine::ui_text> txt;  // null: the label on this object
  engine::ref<font_handler> fonts;   // the scene's fonts; null: the label keeps its own
  std::string myfont;                // empty: the label's own font
  alllanguage selected_lang = alllanguage::eng;
  // By language number. Slot 0 is what the player sees (see font_handler): it holds Persian.
  std::vector<txt_language> mylist;
  bool aligment = false;  // also set the alignment; left off on Persian labels, which keep theirs
  // The font the label draws with. The UI's font set picks a face per character, so this is
  // recorded for the label rather than forced on its glyphs.
  std::string label_font = "persian";

  // At its start rather than its creation, so that the fields set right after adding it count.
  void on_start() override;
};

class changertl : public engine::component {
public:
  engine::ref<engine::ui_text> endrtl;
  void convert_to_rtl(const std::string& text);
};

// A label with its language slots: `persian` in slot 0 (what shows at "lang" 0) and in slot 1,
// `english` in slot 2's place only when given. Adds `lang` to the text's object.
lang& add_lang(engine::ui_text& label, const std::string& persian, engine::ref<font_handler> fonts = {});

}  // namespace game
