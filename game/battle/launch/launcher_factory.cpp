#include "game/battle/launch/launcher_factory.hpp"

#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/launch/aim_surfaces.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/field/enemy_models.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/missile_templates.hpp"
#include "game/battle/launch/mooshaki_spawner.hpp"
#include "game/battle/launch/shelikmissile.hpp"
#include "game/battle/launch/shot.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {

constexpr glm::vec2 button_size{150.f, 150.f};
constexpr glm::vec2 cancel_size{360.f, 140.f};

engine::ui_image& overlay(engine::object& o, std::string name, glm::vec2 size, glm::vec4 colour) {
  engine::ui_image& img = engine::create_image(o, std::move(name), size, colour);
  img.raycast_target = false;
  return img;
}

// A text of the button on a dark plate of its own: the buttons stand over the field, and a
// white word on snow or on a pale button is lost.
engine::ui_text& plated_text(engine::object& o, const std::string& name, const std::string& text, float size,
                             glm::vec2 anchor, glm::vec2 offset, glm::vec2 box) {
  engine::ui_image& plate = overlay(o, name + "_bg", box, {0.f, 0.f, 0.f, 0.6f});
  plate.owner().get<engine::rect_transform>()->place(anchor, anchor, offset, box);
  engine::ui_text& t = engine::create_text(o, name, text, size, box);
  t.owner().get<engine::rect_transform>()->place(anchor, anchor, offset, box);
  t.raycast_target = false;
  return t;
}

// A part of the hand in fractions of the hand's box, so that the whole hand scales with its box.
void hand_part(engine::object& hand, const std::string& name, glm::vec2 from, glm::vec2 to, glm::vec4 colour) {
  engine::ui_image& img = overlay(hand, name, {1.f, 1.f}, colour);
  auto* t = img.owner().get<engine::rect_transform>();
  t->set_anchors(from, to);
  t->offset_min = t->offset_max = glm::vec2(0.f);
}

// The tutorial's pointing hand: a raised finger over a fist with its thumb, white on a dark
// edge so it reads on snow as on sea. Its pivot is the fingertip, the point that presses.
// It lives on a canvas of its own under the HUD's, so it never hides a banner or a panel.
engine::ui_image& make_hand(engine::object& button) {
  auto* ui = button.owner_world().find_system<engine::ui_system>();
  engine::object* canvas = ui->find_element("tut_hud");
  if (!canvas) canvas = &ui->create_canvas("tut_hud", 3);
  engine::ui_image& hand = overlay(*canvas, "tut", launch_tune::tut_hand_size, {0.f, 0.f, 0.f, 0.f});
  hand.owner().get<engine::rect_transform>()->place({0.f, 0.f}, {0.4f, 0.f}, {0, 0}, launch_tune::tut_hand_size);
  constexpr glm::vec4 edge{0.05f, 0.05f, 0.08f, 0.85f}, skin{1.f, 0.96f, 0.9f, 1.f};
  // A part's dark edge first, then its fill inset by a few per cent.
  const struct { const char* name; glm::vec2 from, to; } parts[] = {
      {"finger", {0.30f, 0.00f}, {0.52f, 0.55f}},
      {"palm", {0.22f, 0.42f}, {0.90f, 1.00f}},
      {"thumb", {0.04f, 0.52f}, {0.30f, 0.80f}},
  };
  for (const auto& p : parts) hand_part(hand.owner(), std::string("tut_edge_") + p.name, p.from, p.to, edge);
  constexpr glm::vec2 inset{0.04f, 0.03f};
  for (const auto& p : parts)
    hand_part(hand.owner(), std::string("tut_") + p.name, p.from + inset, p.to - inset, skin);
  hand.owner().set_active(false);
  return hand;
}

mooshaki_spawner& make_button(engine::object& content, const strct_missile_details& r) {
  engine::ui_image& pic = engine::create_image(content, launcher_name(r.uniq_key), button_size,
                                               parse_colour(r.model.colour));
  engine::object& o = pic.owner();
  // Waiting for fuel: the part still to charge is veiled from the top and the gauge at the
  // edge rises with the fuel; the button's own colours stay, unlike an empty launcher's.
  engine::ui_image& veil = overlay(o, "wait_fuel", button_size, {0.f, 0.f, 0.f, 0.55f});
  veil.fill = engine::fill_method::vertical;
  veil.origin = engine::fill_origin::top;
  veil.fill_amount = 0.f;
  engine::ui_text& name =
      plated_text(o, "txt_displayname", r.displayname, 22.f, {0.5f, 1.f}, {0, -4}, {button_size.x, 36.f});
  engine::ui_text& count = plated_text(o, "counttext", "0", 26.f, {0.5f, 0.f}, {0, 4}, {button_size.x, 40.f});
  constexpr glm::vec2 gauge_size{10.f, button_size.y};
  engine::ui_image& black = overlay(o, "black", gauge_size, {1.f, 0.78f, 0.2f, 0.95f});
  black.owner().get<engine::rect_transform>()->place({0.f, 0.5f}, {0.f, 0.5f}, {0, 0}, gauge_size);
  black.fill = engine::fill_method::vertical;
  black.origin = engine::fill_origin::bottom;
  engine::ui_image& tut = make_hand(o);
  auto& s = o.add<mooshaki_spawner>();
  s.pic = pic.handle<engine::ui_image>();
  s.black = black.handle<engine::ui_image>();
  s.wait_fuel = veil.handle<engine::ui_image>();
  s.txt_displayname = name.handle<engine::ui_text>();
  s.counttext = count.handle<engine::ui_text>();
  s.tut = tut.owner().handle();
  s.stocked_look = {pic.color, name.color, count.color, count.font_size};
  return s;
}

void configure(mooshaki_spawner& s, const strct_missile_details& r) {
  load_shot(s, shot_of(r));
  s.key_count = keys::missile_stock(r.uniq_key);
  s.kamkon = r.power_need;
  s.multiply = r.multiply;
  s.have_tut = r.have_tut;
  s.is_aircraft = r.is_aircraft;
  s.is_vertical = r.is_vertical;
  s.must_lock_selector = r.must_lock_selector;
  s.dont_scale_selector = r.dont_scale_selector;
}

engine::object& make_bar_ui(engine::ui_system& ui, launcher_bar& bar) {
  engine::object& canvas = ui.create_canvas("launch_hud", 5);
  engine::object& content = engine::create_element(canvas, "content_btn_missile_spawner", {1200.f, 170.f});
  content.get<engine::rect_transform>()->place({0.5f, 1.f}, {0.5f, 1.f}, {0, -16}, {1200.f, 170.f});
  auto& list = content.add<engine::list_layout>();
  list.vertical = false;
  list.spacing = 12.f;
  list.fit_content = false;
  engine::ui_image& cancel = engine::create_image(canvas, "img_cancel_shoot", cancel_size, {0.8f, 0.1f, 0.1f, 0.6f});
  cancel.owner().get<engine::rect_transform>()->place({0.5f, 0.f}, {0.5f, 0.f}, {0, 24}, cancel_size);
  cancel.owner().set_active(false);
  bar.img_cancel_shoot = cancel.owner().handle();
  bar.content_btn_missile_spawner = content.handle();
  return canvas;
}

// The closing level's rain: missiles of the named kinds, made from their templates on demand.
void hook_random_missiles(aimanager& ai, launcher_bar& bar) {
  auto templates = std::make_shared<std::map<std::string, engine::prefab>>();
  engine::ref<launcher_bar> b = bar.handle<launcher_bar>();
  engine::world* w = &bar.owner_world();
  ai.fire_random_missile = [templates, b, w](const strct_missile_details& r, glm::vec3 start, glm::vec3 hit) {
    auto it = templates->find(r.uniq_key);
    if (it == templates->end()) it = templates->emplace(r.uniq_key, make_missile_templates(*w, r).missile).first;
    engine::object& m = w->instantiate(it->second, start, glm::quat(1, 0, 0, 0));
    auto* s = m.get<shelikmissile>();
    arm_from_record(*s, r, hit);
    if (auto* bar_now = b.get()) s->mycam = bar_now->mycam;
  };
}

}  // namespace

std::string launcher_name(const std::string& uniqkey) { return "launcher_" + uniqkey; }

launcher_bar* build_launcher_bar(engine::world& w, battle_hud& hud, aimanager& ai) {
  auto* ui = w.find_system<engine::ui_system>();
  if (!ui) {
    w.log().error("launchers: no UI system to build the launcher bar on");
    return nullptr;
  }
  engine::object& o = w.create("launcher_bar", &hud.owner());
  auto& bar = o.add<launcher_bar>();
  bar.myui = hud.handle<battle_hud>();
  bar.ai = ai.handle<aimanager>();
  bar.mycam = hud.mycam;
  bar.naftcount = launch_start_fuel;
  make_bar_ui(*ui, bar);
  missile_layer(w);
  add_aim_surfaces(w, ai);
  hook_random_missiles(ai, bar);
  return &bar;
}

mooshaki_spawner& create_btn_slot_missile(launcher_bar& bar, const strct_missile_details& r, bool sea_mode) {
  engine::object* content = bar.content_btn_missile_spawner.get();
  assert(content && "the launcher bar has its content");
  mooshaki_spawner& added = make_button(*content, r);
  configure(added, r);
  missile_kind_templates t = make_missile_templates(bar.owner_world(), r);
  added.selecter = std::move(t.marker);
  added.missile = std::move(t.missile);
  added.sea_mode = sea_mode;
  added.mycam = bar.mycam;
  added.myui = bar.handle<launcher_bar>();
  bar.list_missile_selected.push_back(added.handle<mooshaki_spawner>());
  return added;
}

}  // namespace game
