#include "game/battle/hud/hud_view.hpp"

#include "game/battle/field/enemy_models.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/hud_view_internal.hpp"
#include "game/battle/hud/hud_view_parts.hpp"
#include "game/battle/level/marzmanager.hpp"

namespace game::hud {

namespace {

constexpr glm::vec2 top_right{1.f, 0.f}, top_left{0.f, 0.f}, top_mid{0.5f, 0.f}, bottom_mid{0.5f, 1.f};
constexpr glm::vec2 counter_size{220.f, 84.f};
constexpr float edge = 24.f;  // from the screen's sides
constexpr float top = 8.f;    // the top row, from the screen's top
constexpr float counter_gap = 20.f;
// The counters' columns from each top corner; the cancel zone sits between them.
constexpr float left_second = edge + counter_size.x + counter_gap;  // the border counter
constexpr float right_second = -(edge + 140.f + counter_gap);       // the money, beside pause
// Its bottom stays above the field's far edge and above the tallest unit standing at the far
// spawn row even with the idle camera swayed 5 degrees down: the strip shows sky. (Only a flying
// kind at the far row, seen with the camera swayed down, can pass through it.)
constexpr glm::vec2 cancel_at{0.f, top}, cancel_size{340.f, 68.f};

// A counter's dark box; `label` (the word that names it) on its right, as Persian reads, and
// its value, named `name`, on its left. Without a label the value fills the box.
engine::ui_text& counter(engine::object& canvas, std::string name, const char* label, glm::vec2 anchor,
                         glm::vec2 at, glm::vec2 size = counter_size, float label_font = 32.f) {
  engine::object& bg = engine::create_image(canvas, name + "_bg", size, {0.f, 0.f, 0.f, 0.5f}).owner();
  place(bg, anchor, at, size);
  bg.get<engine::ui_image>()->raycast_target = false;
  float value_right = 10.f;
  if (label) {
    auto& l = text_at(bg, name + "_label", label, label_font, {1.f, 0.5f}, {-10.f, 0.f}, {96.f, size.y},
                      engine::text_align::right);
    l.color = {0.8f, 0.84f, 0.9f, 1.f};
    value_right = 110.f;
  }
  auto& t = text_at(bg, std::move(name), "", 36.f, {0.5f, 0.5f}, {0, 0}, size);
  t.owner().get<engine::rect_transform>()->stretch(10, 0, value_right, 0);
  return t;
}

// A thin bar under the border counter, framed dark so that its white reads over the sky.
engine::ui_image& border_bar(engine::object& canvas) {
  constexpr glm::vec2 size{counter_size.x, 16.f};
  engine::object& frame = engine::create_image(canvas, "marzbar_bg", size, {0.f, 0.f, 0.f, 0.7f}).owner();
  place(frame, top_left, {left_second, top + counter_size.y + 4.f}, size);
  frame.get<engine::ui_image>()->raycast_target = false;
  auto& bar = engine::create_image(frame, "marzbar", size, {1.f, 1.f, 1.f, 1.f});
  bar.owner().get<engine::rect_transform>()->stretch(3, 3, 3, 3);
  bar.raycast_target = false;
  return bar;
}

engine::object& rampage_banner(engine::object& canvas) {
  constexpr glm::vec2 size{900.f, 110.f};
  engine::object& strip = engine::create_image(canvas, "rampage_banner", size, {0.5f, 0.04f, 0.03f, 0.85f}).owner();
  place(strip, top_mid, {0.f, 280.f}, size);
  strip.get<engine::ui_image>()->raycast_target = false;
  auto& t = text_at(strip, "txt_rampage", std::string(hud_tune::txt_rampage), 64.f, {0.5f, 0.5f}, {0.f, 0.f}, size);
  t.color = {1.f, 0.88f, 0.3f, 1.f};
  strip.set_active(false);
  return strip;
}

void build_fuel_bar(engine::object& canvas, hud_view& v) {
  // Thin, in the band between the border line and the launchers: the line where units cross
  // stays in sight.
  constexpr glm::vec2 size{900.f, 24.f};
  constexpr float from_bottom = -192.f;
  engine::object& back = engine::create_image(canvas, "naft_bg", size, {0.05f, 0.05f, 0.06f, 0.8f}).owner();
  place(back, bottom_mid, {0.f, from_bottom}, size);
  back.get<engine::ui_image>()->raycast_target = false;
  auto& fill = engine::create_image(back, "naft", size, hud_tune::naft_color_dif);
  fill.owner().get<engine::rect_transform>()->stretch(3, 3, 3, 3);
  fill.fill = engine::fill_method::horizontal;
  fill.origin = engine::fill_origin::right;
  fill.raycast_target = false;
  v.naft = fill.handle<engine::ui_image>();
  // Its own dark plate: the word sits over the field, and a white word over snow is lost.
  constexpr glm::vec2 plate_size{110.f, 30.f};
  engine::object& plate = engine::create_image(canvas, "txt_naft_bg", plate_size, {0.f, 0.f, 0.f, 0.6f}).owner();
  place(plate, bottom_mid, {515.f, from_bottom}, plate_size);
  plate.get<engine::ui_image>()->raycast_target = false;
  text_at(plate, "txt_naft", "سوخت", 26.f, {0.5f, 0.5f}, {0.f, 0.f}, plate_size);
}

}  // namespace

void build_match_bar(engine::object& canvas, hud_view& v, const hud_actions& a) {
  v.btn_pause = button_at(canvas, "btn_pause", "مکث", top_right, {-edge, top}, {140.f, 84.f}, a.pause_game).handle();
  v.txt_money = counter(canvas, "txt_money", "پول", top_right, {right_second, top}).handle<engine::ui_text>();
  // The level goes on a second row: the top row leaves the cancel zone room on a 4:3 screen.
  v.txt_level = counter(canvas, "txt_level", nullptr, top_right, {-edge, top + counter_size.y + 10.f},
                        {140.f + counter_gap + counter_size.x, 60.f})
                    .handle<engine::ui_text>();
  v.txt_level.get()->font_size = 30.f;
  v.txt_time = counter(canvas, "txt_time", "زمان", top_left, {edge, top}).handle<engine::ui_text>();
  // Named by what it counts, the crossings still allowed; two words in the label's room.
  v.txt_marz = counter(canvas, "txt_marz", std::string(hud_tune::txt_marz_label).c_str(), top_left,
                       {left_second, top}, counter_size, 25.f)
                   .handle<engine::ui_text>();
  v.marzbar = border_bar(canvas).handle<engine::ui_image>();
  v.rampage_banner = rampage_banner(canvas).handle();
  // A dark strip keeps the line readable over the sky and the sand.
  // Under the level's row and above the field's far edge: the spawn row stays in sight.
  constexpr glm::vec2 msg_size{1500.f, 64.f};
  engine::object& strip = engine::create_image(canvas, "msg_line", msg_size, {0.f, 0.f, 0.f, 0.55f}).owner();
  place(strip, top_mid, {0.f, top + counter_size.y + 10.f + 60.f + 6.f}, msg_size);
  strip.get<engine::ui_image>()->raycast_target = false;
  auto& msg = text_at(strip, "txt_msg_missile", "", hud_tune::msg_font_start, {0.5f, 0.5f}, {0.f, 0.f}, msg_size);
  msg.color = {1.f, 0.93f, 0.55f, 1.f};
  strip.set_active(false);
  v.txt_msg_missile = msg.handle<engine::ui_text>();
  v.msg_line = strip.handle();
  build_fuel_bar(canvas, v);
  v.btnvic = button_at(canvas, "btnvic", "جشن پیروزی", {1.f, 0.5f}, {-24.f, 0.f}, {260.f, 90.f}, {}).handle();
  v.btnvic.get()->set_active(false);
}

hud_view build_hud_view(engine::ui_system& ui, const hud_actions& actions) {
  hud_view v;
  engine::object& bar = ui.create_canvas("hud", 4);
  build_match_bar(bar, v, actions);
  engine::object& panels = ui.create_canvas("hud_panels", 10);
  build_choice_panel(panels, v, actions);
  build_new_enemy_panel(panels, v, actions);
  build_hint_panel(panels, v, actions);
  build_pause_panel(panels, v, actions);
  build_end_panels(panels, v, actions);
  engine::object& loading = ui.create_canvas("hud_loading", 20);
  build_loading(loading, v);
  return v;
}

void place_cancel_zone(engine::object& zone) {
  place(zone, top_mid, cancel_at, cancel_size);
  if (!zone.find_child("txt_cancel"))
    text_at(zone, "txt_cancel", std::string(hud_tune::txt_cancel_zone), 40.f, {0.5f, 0.5f}, {0.f, 0.f}, cancel_size);
}

void follow_battle(hud_view& v, const marzmanager* border, const engine::object* rampage_obj) {
  if (auto* bar = v.marzbar.get()) {
    const bool on = border && border->owner().active_in_hierarchy();
    if (on) bar->color = border->marzbar;
    if (engine::object* frame = bar->owner().parent(); frame && frame->active_self() != on) frame->set_active(on);
    // Where nothing crosses, a count of allowed crossings means nothing.
    if (auto* t = v.txt_marz.get())
      if (engine::object* box = t->owner().parent(); box && box->active_self() != on) box->set_active(on);
  }
  if (engine::object* banner = v.rampage_banner.get()) {
    const bool on = rampage_obj && rampage_obj->active_self();
    if (banner->active_self() != on) banner->set_active(on);
  }
}

glm::vec4 card_colour(const strct_missile_details& r) { return parse_colour(r.model.colour); }

void set_text(const engine::ref<engine::ui_text>& t, const std::string& s) {
  if (auto* x = t.get()) x->text = s;
}

void show(const engine::ref<engine::object>& o, bool on) {
  if (auto* x = o.get()) x->set_active(on);
}

void show_panel(const engine::ref<engine::object>& panel, bool on, const char* name) {
  auto* p = panel.get();
  if (!p || p->active_self() == on) return;
  p->set_active(on);
  p->owner_world().events().emit("panel", {{"name", name}, {"shown", on}});
}

void clear_children(engine::object& o) {
  const std::vector<engine::object*> children = o.children();
  for (engine::object* c : children) {
    c->set_active(false);
    o.owner_world().destroy(*c);
  }
}

}  // namespace game::hud
