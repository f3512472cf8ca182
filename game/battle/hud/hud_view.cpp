#include "game/battle/hud/hud_view.hpp"

#include "game/battle/field/enemy_models.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/hud_view_internal.hpp"
#include "game/battle/hud/hud_view_parts.hpp"

namespace game::hud {

namespace {

constexpr glm::vec2 top_right{1.f, 0.f}, top_left{0.f, 0.f}, top_mid{0.5f, 0.f}, bottom_mid{0.5f, 1.f};

engine::ui_text& counter(engine::object& canvas, std::string name, glm::vec2 anchor, glm::vec2 at) {
  constexpr glm::vec2 size{250.f, 84.f};
  engine::object& bg = engine::create_image(canvas, name + "_bg", size, {0.f, 0.f, 0.f, 0.5f}).owner();
  place(bg, anchor, at, size);
  bg.get<engine::ui_image>()->raycast_target = false;
  auto& t = text_at(bg, std::move(name), "", 36.f, {0.5f, 0.5f}, {0, 0}, size);
  t.owner().get<engine::rect_transform>()->stretch(10, 0, 10, 0);
  return t;
}

void build_fuel_bar(engine::object& canvas, hud_view& v) {
  constexpr glm::vec2 size{900.f, 36.f};
  engine::object& back = engine::create_image(canvas, "naft_bg", size, {0.05f, 0.05f, 0.06f, 0.8f}).owner();
  place(back, bottom_mid, {0.f, -210.f}, size);
  back.get<engine::ui_image>()->raycast_target = false;
  auto& fill = engine::create_image(back, "naft", size, hud_tune::naft_color_dif);
  fill.owner().get<engine::rect_transform>()->stretch(3, 3, 3, 3);
  fill.fill = engine::fill_method::horizontal;
  fill.origin = engine::fill_origin::right;
  fill.raycast_target = false;
  v.naft = fill.handle<engine::ui_image>();
  text_at(canvas, "txt_naft", "سوخت", 32.f, bottom_mid, {540.f, -210.f}, {160.f, 50.f},
          engine::text_align::right);
}

}  // namespace

void build_match_bar(engine::object& canvas, hud_view& v, const hud_actions& a) {
  v.btn_pause = button_at(canvas, "btn_pause", "مکث", top_right, {-24.f, 24.f}, {140.f, 84.f}, a.pause_game).handle();
  v.txt_money = counter(canvas, "txt_money", top_right, {-184.f, 24.f}).handle<engine::ui_text>();
  v.txt_level = counter(canvas, "txt_level", top_right, {-454.f, 24.f}).handle<engine::ui_text>();
  v.txt_time = counter(canvas, "txt_time", top_left, {24.f, 24.f}).handle<engine::ui_text>();
  v.txt_marz = counter(canvas, "txt_marz", top_left, {294.f, 24.f}).handle<engine::ui_text>();
  // A dark strip keeps the line readable over the sky and the sand.
  engine::object& strip = engine::create_image(canvas, "msg_line", {1500.f, 70.f}, {0.f, 0.f, 0.f, 0.55f}).owner();
  place(strip, top_mid, {0.f, 190.f}, {1500.f, 70.f});
  strip.get<engine::ui_image>()->raycast_target = false;
  auto& msg = text_at(strip, "txt_msg_missile", "", hud_tune::msg_font_start, {0.5f, 0.5f}, {0.f, 0.f}, {1500.f, 70.f});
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
