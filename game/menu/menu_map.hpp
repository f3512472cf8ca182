#pragma once
// The menu's paged level map: six level buttons a page, each with its number, ground picture,
// mode name, lock and stars, and the page indicator. The map only reads the level designs the
// menu holds and the profile; what it writes is the chosen level, before the battle loads.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/handle.hpp"
#include "engine/core/object.hpp"
#include "game/data/level_design.hpp"
#include "game/menu/menu_view.hpp"

namespace engine {
class ui_image;
class ui_text;
class button;
class pref_store;
}  // namespace engine

namespace game {

inline constexpr int levels_per_page = 6;
// Star images on each level button (a level earns at most three).
inline constexpr int stars_per_level = 3;

// Pages of a list of `designs` levels: rounded up, so the last levels of a count that is not a
// multiple of six have a page, and at least one, so that an empty list reads "1/1".
int map_page_count(size_t designs);
// The page the map opens on: the one holding the next level to win, or the last page once
// every level is won ("lvlcanplay" then equals the level count or more).
int opening_page(int lvlcanplay, size_t designs);
// A design index that can be shown or started: within 0..designs-1 (0 when there is none).
int clamp_level(int index, size_t designs);
// The mode name shown on a level button, as the game has always written it (leading blanks
// and all); nullptr for a mode the game does not know.
const char* mode_text(int mode);

// The picture of a battlefield ground, indexed by a design's nm_ground: the colour of its
// terrain as the battle paints it. Nothing for a ground the battle has not got.
std::optional<glm::vec4> ground_color(int nm_ground);
// How many grounds have a picture.
size_t ground_count();
// Shown for a level whose ground has no picture.
inline constexpr glm::vec4 neutral_ground_color{0.36f, 0.37f, 0.40f, 1.f};
// ground_color, or the neutral picture.
glm::vec4 ground_picture(int nm_ground);

// Whether the battle can play this design: false, with the Persian alert to show, for a mode
// or a ground this version of the game does not know.
bool level_playable(const lvl_design& design, std::string& refusal);

// The page indicator: "page/pages" with Latin digits, the page counted from 1.
std::string page_text(int page, size_t designs);
// "ماموریت " and the level's number counted from 1.
std::string mission_text(int level);

class menu_map;

// One level button of the map page. The map fills it (mylvl, texts, picture); the button then
// checks its own lock and stars against the profile.
class lvlghofl : public engine::component {
public:
  engine::ref<menu_map> mymenu;
  engine::ref<engine::button> my_btn;
  engine::ref<engine::ui_image> pic_mission;
  engine::ref<engine::object> ghofl;  // the lock overlay
  engine::ref<engine::ui_text> txt_name;
  engine::ref<engine::ui_text> txt_chalesh;
  std::vector<engine::ref<engine::object>> diamonds;  // star images, in order
  int mylvl = 0;

  // The lock and the stars of mylvl, read from `prefs`.
  void Startchk(const engine::pref_store& prefs);
  // The button's handler: the map decides whether the level starts.
  void open_lvl();

  bool locked() const;
  // How many star images show.
  int stars_shown() const;
};

class menu_map : public engine::component {
public:
  // The menu's screen: panels and the alert.
  menu_view* view = nullptr;
  // Starts the battle on a level the map let through ("myselectedlvl" already written and
  // flushed): the menu loads scene 2 behind its loading screen.
  std::function<void(int level)> start_level;

  // Builds the map inside `panel` (the menu's panel 2). `designs` is the menu's level store,
  // which must outlive the map; its contents may change, after which the menu refills the map.
  void build(engine::object& panel, const std::vector<lvl_design>* designs);

  // Shows the map on the page of the next level to win.
  void open_panel_lvl();
  // Back to the main panel.
  void close_panel_lvl();
  // Both wrap: past the last page is the first, before the first the last.
  void next_page_lvl();
  void prev_page_lvl();
  // The opening page and its indicator.
  void set_last_page_lvl();
  // The page's six buttons (those past the last design hidden) and the indicator.
  void set_all_lvl_ghofl();
  // Both, in that order: what the menu calls when the designs or the profile changed.
  void set_all_txtinlvl();
  bool shown() const;

  // The press of a level button.
  void open_lvl(int level);

  int page() const { return nm_page_lvl; }
  int page_count() const { return map_page_count(design_count()); }
  size_t design_count() const { return designs_ ? designs_->size() : 0; }
  const std::vector<engine::ref<lvlghofl>>& buttons() const { return all_lvl_ghofl; }

private:
  engine::pref_store* prefs() const;
  void write_page_text();
  void fill_button(lvlghofl& b, int level);

  const std::vector<lvl_design>* designs_ = nullptr;
  engine::ref<engine::object> panel_;
  std::vector<engine::ref<lvlghofl>> all_lvl_ghofl;
  engine::ref<engine::ui_text> txt_page;
  int nm_page_lvl = 0;
};

}  // namespace game
