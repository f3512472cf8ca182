#pragma once
// The settings panel: graphics quality (three buttons for levels 0, 3 and 5), the screen
// post-processing, the weather effects, the volume and the sound switch. Every choice goes to
// the profile at once; the battle reads "effect" and "quality" when a level starts.
#include <array>
#include <functional>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/audio/audio_system.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/controls.hpp"

namespace engine {
class pref_store;
}

namespace game {

namespace settings_tune {
// The engine levels behind the three quality buttons, in button order.
inline constexpr std::array<int, 3> button_levels{0, 3, 5};
inline constexpr float volume_min = 0.f, volume_max = 1.f;  // the mixer's units
}  // namespace settings_tune

class setting_mngr : public engine::component {
public:
  engine::ref<engine::object> panel_setting;
  // The screen post-processing effect; unset: the renderer's own switch.
  std::function<void(bool)> mybeautify;
  engine::ref<engine::toggle> Toggle_snd;
  engine::ref<engine::slider> sld_sound;
  engine::ref<engine::music_source> snd_mngr;  // muted with the sound switch
  std::vector<engine::ref<engine::object>> btn_geraphic_lvl;
  glm::vec4 color_btn_selected{0.95f, 0.72f, 0.18f, 1.f};
  glm::vec4 color_btn_defult{0.22f, 0.26f, 0.32f, 0.95f};
  engine::ref<engine::toggle> Toggle_post;
  engine::ref<engine::toggle> Toggle_effect;

  void on_start() override;

  void open_panel_setting();
  void close_panel_setting();
  void getgraphic();
  void changegraphicsetting(int level);
  void setlect_btn_geraphic(int index);
  void on_off_beutify();
  void on_off_effect();
  void change_vol(float value);
  void change_vol_zero_or_100();
  void reset_sld_snd(engine::slider& s);

  // Which quality button shows the chosen colour; -1 when none does.
  int highlighted_button() const;

private:
  void show_toggles();
  void show_sound();
  engine::pref_store& prefs() const;
  void flush();
  engine::audio_system* mymixer() const { return owner_world().find_system<engine::audio_system>(); }
};

// The button that stands for a stored quality level, or -1 (levels 1, 2 and 4 have none).
int quality_button_for(int level);

}  // namespace game
