/*
 * Reads the screen into a plain view: the phase, and whatever that phase shows of cards, hint,
 * launchers, fuel and units. look() finds the panels in one go, tests them in order of precedence
 * and stops at the first that settles the phase, so later fields keep their defaults. The helpers
 * treat hidden objects as absent, which keeps the bot from knowing more than a player could see.
 */
#include "tools/bot/bot_view.hpp"

#include <glm/geometric.hpp>

#include "engine/ui/graphics.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/launch/launch_steps.hpp"
#include "game/battle/launch/launcher_factory.hpp"
#include "game/battle/level/ai_movement.hpp"
#include "game/battle/level/health_bar_mngr.hpp"

namespace bot {

namespace {

// Takes null as not shown, and an object under a hidden parent is not shown either.
bool shown(const engine::object* o) { return o && o->active_in_hierarchy(); }

const engine::object* child(const engine::object& o, std::string_view name) {
  const engine::object* c = o.find_child(name);
  return shown(c) ? c : nullptr;
}

std::string text_of(const engine::object* o) {
  auto* t = o ? o->get<engine::ui_text>() : nullptr;
  return t ? t->text : std::string();
}

// Empty, non-numeric or out-of-range text gives 0, while trailing characters are ignored: "12/20"
// reads as 12.
int number_of(const engine::object* o) {
  const std::string t = text_of(o);
  try {
    return t.empty() ? 0 : std::stoi(t);
  } catch (const std::exception&) {
    return 0;
  }
}

void read_cards(engine::object& panel, view& v) {
  const engine::object* list = child(panel, "content_btn_choose_missile");
  if (!list) return;
  for (const engine::object* c : list->children()) {
    if (!shown(c) || c->name.rfind("card_", 0) != 0) continue;
    seen_card card;
    // The five characters dropped are the "card_" prefix tested above; what remains is the missile
    // id.
    card.id = c->name.substr(5);
    card.locked = child(*c, "img_lock") != nullptr;
    card.chosen = child(*c, "tik") != nullptr;
    card.stock = number_of(child(*c, "txt_count"));
    v.cards.push_back(card);
  }
  if (const engine::object* coming = child(panel, "content_enemy_come"))
    for (const engine::object* e : coming->children())
      if (shown(e)) v.coming.push_back(text_of(child(*e, "txt_name")));
}

void read_hint(engine::object& panel, view& v) {
  for (int i = 0; i < 8; ++i)
    if (child(panel, "hint_" + std::to_string(i))) v.hint = i;
  if (const engine::object* img = child(panel, "img_enemy")) v.marked = text_of(child(*img, "txt_enemy"));
}

void read_field(engine::world& w, view& v) {
  for (engine::object* o : w.find_with_tag("enemy")) {
    auto* u = o->get<game::ai_movement>();
    if (!u || !u->alive() || !shown(u->model_base.get())) continue;
    seen_unit s;
    s.id = u->unit_id;
    s.key = u->uniqkey;
    s.position = o->position();
    // percent_right is zero on a full bar and goes negative as it shrinks: -30 on a width of 120
    // gives 0.75. Without a usable bar the unit keeps its default health.
    if (auto* bar = u->my_healthbar.get(); bar && bar->bg_width > 0)
      s.health = std::clamp(1.f + bar->percent_right / bar->bg_width, 0.f, 1.f);
    v.units.push_back(s);
  }
}

}  // namespace

view look(engine::world& w) {
  view v;
  auto* ui = w.find_system<engine::ui_system>();
  if (!ui) return v;
  // One layout for the whole look: reading changes nothing on the screen.
  const auto found = ui->find_elements({"panel_win", "panel_loose", "panel_choose_missile", "panel_new_enemy",
                                        "panel_hint", "btn_pause", "panel_pause", "content_btn_missile_spawner",
                                        "naft", "txt_msg_missile"});
  // The results are picked by position, so this order must match the list of names above.
  engine::object *const win = found[0], *const loose = found[1], *const choose = found[2],
                        *const new_enemy = found[3], *const hint = found[4], *const pause_button = found[5],
                        *const paused = found[6], *const bar = found[7], *const naft = found[8],
                        *const message = found[9];
  if (win) {
    v.now = phase::won;
    return v;
  }
  if (loose) {
    v.now = phase::lost;
    return v;
  }
  if (choose) {
    read_cards(*choose, v);
    // A new-enemy panel counts only while the choice panel is up, and it goes first because it
    // must be closed before cards are tapped.
    v.now = new_enemy ? phase::new_enemy : phase::choice;
    return v;
  }
  if (hint) {
    read_hint(*hint, v);
    v.now = phase::hint;
    return v;
  }
  if (!pause_button) return v;
  // A paused battle is still read in full below; only the phase differs.
  v.now = paused ? phase::paused : phase::match;
  if (bar)
    for (const engine::object* l : bar->children())
      if (shown(l) && l->name.rfind("launcher_", 0) == 0)
        v.launchers.push_back({l->name.substr(9), number_of(child(*l, "counttext"))});
  if (naft)
    if (auto* img = naft->get<engine::ui_image>()) v.fuel = img->fill_amount;
  v.message = text_of(message);
  read_field(w, v);
  return v;
}

// The pointer leads into v and is good only as long as that view.
const seen_launcher* launcher(const view& v, const std::string& id) {
  for (const auto& l : v.launchers)
    if (l.id == id) return &l;
  return nullptr;
}

// The drag's straight length as a share of screen height, so a pace holds at any resolution: 600
// pixels on a screen 800 high is 0.75. Empty when the button or the target's screen point cannot
// be found.
std::optional<float> drag_span(engine::world& w, const std::string& launcher, glm::vec3 at) {
  auto* ui = w.find_system<engine::ui_system>();
  engine::object* button = ui ? ui->find_element(game::launcher_name(launcher)) : nullptr;
  auto* rect = button ? button->get<engine::rect_transform>() : nullptr;
  const auto to = rect ? game::battle_screen_point(w, at) : std::nullopt;
  // A value in to implies that rect, and with it ui, is not null, so ui may be used from here on.
  if (!to || ui->screen_size().y <= 0) return std::nullopt;
  return glm::distance(rect->screen_rect().center(), *to) / float(ui->screen_size().y);
}

}  // namespace bot
