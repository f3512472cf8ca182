/*
 * Runs the choice before a match on state kept in the HUD. Opening the panel pauses the game and
 * loads the saved slot map; a tap on a card changes that map, and the cards, slots and launcher
 * buttons are then rebuilt from it. Closing the panel saves the map and brings up the hint for the
 * level's mode. Closing the hint ends the pause and starts the spawning, so the panels have to be
 * left in that order.
 */
#include "game/battle/hud/hud_choice.hpp"

#include "engine/prefs/pref_store.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/launcher_factory.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {

// Returns a pointer into the director's own list, or null when no entry has this key; callers use
// it at once and do not keep it.
const strct_enemy_description* description_of(const aimanager& ai, const std::string& key) {
  for (const auto& d : ai.lvl_mngr.allenemy_description)
    if (d.uniqe_name == key) return &d;
  return nullptr;
}

}  // namespace

// The lock is the one add_card stored when it built the card; it is not worked out again on a tap.
void btn_select_missile::choose() {
  if (is_lock) return;
  if (auto* ui = my_ui.get()) ui->choose_item(nm_item);
}

namespace hud {

void missile_choice::open_panel_choose_missile() {
  hud_.game_pause = true;
  show_panel(hud_.view.panel_choose_missile, true, "panel_choose_missile");
  get_all_item_card();
  const aimanager* d = hud_.ai.get();
  const lvl_design* design = d ? d->design() : nullptr;
  if (design && !design->key_new_enemy.empty()) show_new_enemy();
  show_enemy_come();
}

// Two ways open a kind: enough stars, or allslot set to 1. With a need of 30, a total of 29 is
// locked and 30 is open. nm must be a valid index into the missiles.
bool missile_choice::is_locked(int32_t nm) const {
  const auto& r = hud_.all_items.missiles[size_t(nm)];
  const auto& prefs = hud_.prefs();
  return prefs.get_int(keys::all_diamonds) < r.nm_diamond_need && prefs.get_int(keys::allslot) != 1;
}

// Replaces the map in memory with the saved one, so choices not yet written by
// close_choose_missile are dropped.
void missile_choice::get_all_item_card() {
  hud_.selected_item = read_slot_map(hud_.prefs().get_string(keys::all_slot_item), hud_.all_items.missiles.size());
  show_item();
}

// The index i is the card's identity throughout: it becomes nm_item, is looked up in the slot map
// for the tick and decides the lock.
void missile_choice::add_card(engine::object& cards, size_t i) {
  const auto& item = hud_.all_items.missiles[i];
  engine::object& o = make_card(cards, i, item);
  auto& card = o.add<btn_select_missile>();
  card.my_ui = hud_.handle<ui_game>();
  card.nm_item = int32_t(i);
  // These names must match the children make_card creates, and txt_msg has to sit under img_lock.
  card.pic_item = o.find_child("pic_item")->handle();
  card.tik = o.find_child("tik")->handle();
  card.img_lock = o.find_child("img_lock")->handle();
  card.txt_msg = card.img_lock.get()->find_child("txt_msg")->handle();
  card.txt_count = o.find_child("txt_count")->handle();
  card.tik.get()->set_active(is_chosen(hud_.selected_item, int32_t(i)));
  const int stock = hud_.prefs().get_int(keys::missile_stock(item.uniq_key));
  card.txt_count.get()->get<engine::ui_text>()->text = std::to_string(stock);
  auto* d = hud_.ai.get();
  const bool sea = d && d->game_mode == aimanager::mode::sea;
  // Concerns looks only: is_lock stays as it is, so a card with no stock still passes its tap on.
  // Without a director sea is false, and an is_ajdar kind counts as unusable.
  look_unusable(o, stock <= 0, item.is_ajdar && !sea);
  if (is_locked(int32_t(i))) {
    card.is_lock = true;
    card.img_lock.get()->set_active(true);
    card.txt_msg.get()->get<engine::ui_text>()->text =
        std::to_string(item.nm_diamond_need) + std::string(hud_tune::txt_stars_needed);
  }
}

void missile_choice::show_item() {
  auto* cards = hud_.view.content_btn_choose_missile.get();
  if (cards) clear_children(*cards);
  // Comes first because the ticks, the slots and the launchers below all read this map.
  compact(hud_.selected_item);
  const auto& items = hud_.all_items.missiles;
  for (size_t i = 0; cards && i < items.size(); ++i) add_card(*cards, i);
  if (auto* slots = hud_.view.content_slots.get()) {
    clear_children(*slots);
    // A negative value marks an empty slot, which is built with a null item.
    for (const auto& [k, v] : hud_.selected_item) make_slot(*slots, k, v >= 0 ? &items[size_t(v)] : nullptr);
  }
  // The old buttons go before new ones are made: setslotmooshak empties the bar's list but leaves
  // the button objects, which would otherwise stay beside the new ones.
  remove_all_slot_missile();
  auto* d = hud_.ai.get();
  setslotmooshak(d && d->game_mode == aimanager::mode::sea);
}

void missile_choice::choose_item(int32_t nm) {
  // The qualifier picks the free function that edits the map; a bare name would find this method
  // and recurse.
  hud::choose_item(hud_.selected_item, nm);
  show_item();
}

bool missile_choice::is_count_validate() const { return hud::is_count_validate(hud_.selected_item); }

// Without a bar or a director no launcher is made. The kinds depend on the director's game_mode,
// while sea_mode is only handed on to each button.
void missile_choice::setslotmooshak(bool sea_mode) {
  auto* b = hud_.bar.get();
  auto* d = hud_.ai.get();
  if (!b || !d) return;
  b->list_missile_selected.clear();
  for (int32_t k : launcher_kinds(hud_.selected_item, d->game_mode, hud_.all_items.missiles.size()))
    create_btn_slot_missile(k, sea_mode);
}

void missile_choice::create_btn_slot_missile(int32_t nm, bool sea_mode) {
  if (auto* b = hud_.bar.get()) ::game::create_btn_slot_missile(*b, hud_.all_items.missiles[size_t(nm)], sea_mode);
}

// The list keeps its entries: their handles read as gone.
void missile_choice::remove_all_slot_missile() {
  auto* b = hud_.bar.get();
  if (auto* content = b ? b->content_btn_missile_spawner.get() : nullptr) clear_children(*content);
}

// The game stays paused here; close_hint is what lifts the pause.
void missile_choice::close_choose_missile() {
  hud_.prefs().set_string(keys::all_slot_item, write_slot_map(hud_.selected_item));
  show_panel(hud_.view.panel_choose_missile, false, "panel_choose_missile");
  show_hint();
}

void missile_choice::show_hint() {
  auto* d = hud_.ai.get();
  const lvl_design* design = d ? d->design() : nullptr;
  if (!design) return;
  using cm = lvl_design::chalesh_mode;
  // The director refuses a level whose mode is unknown before this panel can open.
  assert(design->mode_is_known() && "the level's mode is checked when the level is set up");
  // Indexed by the numeric value of the mode, so a change in the enum's order must be matched
  // here. Value 3 gives 6, and only hints[6] is shown; value 7 gives -1, which equals no index and
  // hides them all.
  static constexpr int hint_of_mode[8] = {0, 1, 3, 6, 2, 5, 7, -1};
  const int hint = hint_of_mode[int(design->mymode)];
  const hud_view& view = hud_.view;
  for (size_t i = 0; i < view.hints.size(); ++i) show(view.hints[i], int(i) == hint);
  // A special level also shows the enemy to be killed, found among the vehicles to spawn by its
  // key. Without a description the label falls back to that key.
  if (design->mymode == cm::special)
    for (const auto& t : d->model_vehicle_spawn)
      if (t.entry.uniqkey == design->key_especial_enemy_for_kill) {
        show(view.img_enemy, true);
        const strct_enemy_description* e = description_of(*d, t.entry.uniqkey);
        if (auto* label = view.img_enemy.get()->find_child("txt_enemy"))
          label->get<engine::ui_text>()->text = e ? e->displayname : t.entry.uniqkey;
      }
  fit_hint_panel(hud_.view);
  show_panel(view.panel_hint, true, "panel_hint");
}

// Without a director nothing happens: the panel stays open and the pause holds.
void missile_choice::close_hint() {
  auto* d = hud_.ai.get();
  if (!d) return;
  hud_.game_pause = false;
  show_panel(hud_.view.panel_hint, false, "panel_hint");
  // In victory mode btnvic appears and the clock is not started here; the other modes start it
  // once spawning has begun.
  const bool victory = d->game_mode == aimanager::mode::victory;
  if (victory) show(hud_.view.btnvic, true);
  d->start_spawn();
  if (hud_.hooks.play_level_music) hud_.hooks.play_level_music(hud_.level_music);
  if (!victory)
    if (auto* t = hud_.mytime_mngr.get()) t->Start_time();
}

void missile_choice::show_new_enemy() {
  auto* d = hud_.ai.get();
  const lvl_design* design = d ? d->design() : nullptr;
  const strct_enemy_description* e = design ? description_of(*d, design->key_new_enemy) : nullptr;
  // A key with no description has nothing to introduce.
  if (!e) return;
  const hud_view& view = hud_.view;
  set_text(view.name_new_enemy, std::string(hud_tune::txt_name) + e->displayname);
  set_text(view.dificulty_new_enemy, std::string(hud_tune::txt_difficulty) + e->dificulty);
  set_text(view.ability_new_enemy, std::string(hud_tune::txt_ability) + e->description);
  show_panel(view.panel_new_enemy, true, "panel_new_enemy");
}

void missile_choice::close_new_enemy() { show_panel(hud_.view.panel_new_enemy, false, "panel_new_enemy"); }

// Makes one item per list entry, normal enemies first, then special, then sea. A name without a
// description is shown as it is, and the last argument tells make_enemy_item so.
void missile_choice::show_enemy_come() {
  auto* content = hud_.view.content_enemy_come.get();
  auto* d = hud_.ai.get();
  const lvl_design* design = d ? d->design() : nullptr;
  if (!content || !design) return;
  clear_children(*content);
  for (const auto* list : {&design->list_normal_ai, &design->list_especial_ai, &design->list_sea_ai})
    for (const std::string& name : *list) {
      const strct_enemy_description* e = description_of(*d, name);
      make_enemy_item(*content, e ? e->displayname : name, e != nullptr);
    }
}

}  // namespace hud
}  // namespace game
