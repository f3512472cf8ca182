/*
 * Shows the saved money and stars with a single button that loads the battle. The values are read
 * from the profile once, while the scene is built, so a later change shows only when the scene is
 * built again. Both the UI and the profile system are needed; if either is absent, an error is
 * logged and no object is created.
 */
#include "game/scenes/plain_menu_scene.hpp"

#include "engine/prefs/profile_system.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {

// Places a centred row y units from the parent's top edge. It ignores the pointer, so its wide box
// cannot take clicks meant for the button.
engine::ui_text& line(engine::object& parent, const char* name, std::string text, float size, float y) {
  auto& t = engine::create_text(parent, name, std::move(text), size, {1400.f, 90.f});
  t.owner().get<engine::rect_transform>()->place({0.5f, 0.f}, {0.5f, 0.f}, {0.f, y}, {1400.f, 90.f});
  t.align = engine::text_align::center;
  t.raycast_target = false;
  return t;
}

}  // namespace

void build_plain_menu_scene(engine::world& w) {
  // Restores normal speed in case the scene before left the clock slowed or stopped.
  w.clock().set_time_scale(1);
  auto* ui = w.find_system<engine::ui_system>();
  auto* profile = w.find_system<engine::profile_system>();
  if (!ui || !profile) {
    w.log().error("menu: no UI or profile system; the plain menu cannot be shown");
    return;
  }
  const auto& prefs = profile->store();
  const int level = prefs.get_int(keys::myselectedlvl);
  engine::object& canvas = ui->create_canvas("menu", 0);
  auto& back = engine::create_panel(canvas, "menu_bg", {0.06f, 0.09f, 0.16f, 1.f});
  line(back.owner(), "txt_title", "سپر", 96.f, 140.f).color = {1.f, 0.8f, 0.1f, 1.f};
  line(back.owner(), "txt_money", "پول: " + std::to_string(prefs.get_int(keys::money)), 44.f, 360.f);
  line(back.owner(), "txt_stars", "ستاره‌ها: " + std::to_string(prefs.get_int(keys::all_diamonds)), 44.f, 450.f);
  // The stored level counts from zero, so a saved 12 is shown as 13.
  auto& play = engine::create_button(back.owner(), "btn_play", "بازی مرحله‌ی " + std::to_string(level + 1),
                                     {520.f, 120.f}, 42.f);
  play.owner().get<engine::rect_transform>()->place({0.5f, 0.f}, {0.5f, 0.f}, {0.f, 640.f}, {520.f, 120.f});
  play.owner().get<engine::ui_image>()->color = {0.96f, 0.78f, 0.22f, 1.f};
  engine::world* world = &w;
  play.on_click = [world] {
    // Does nothing when no battle scene is registered.
    if (world->scenes().has_scene(engine::scene_manager::battle)) world->scenes().load(engine::scene_manager::battle);
  };
}

}  // namespace game
