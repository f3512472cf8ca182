// The missile choice, the panels before the match and the launcher bar.
#include "engine/prefs/pref_store.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/launcher_factory.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

using hud::set_text;
using hud::show;

namespace {

// Returns the first entry with this key, or null. The pointer leads into the director's own list,
// so it must not be kept across a change to that list.
const strct_enemy_description* description_of(const aimanager& ai, const std::string& key) {
  for (const auto& d : ai.lvl_mngr.allenemy_description)
    if (d.uniqe_name == key) return &d;
  return nullptr;
}

}  // namespace

void btn_select_missile::choose() {
  if (is_lock) return;
  if (auto* ui = my_ui.get()) ui->choose_item(nm_item);
}

// Both conditions must hold: with a need of 12, 11 diamonds lock the missile and 12 open it, while
// allslot at 1 opens it whatever the total. `nm` must be a valid index into all_items.missiles.
bool ui_game::is_locked(int32_t nm) const {
  const auto& r = all_items.missiles[size_t(nm)];
  return prefs().get_int(keys::all_diamonds) < r.nm_diamond_need && prefs().get_int(keys::allslot) != 1;
}

// Replaces the selection in memory with the stored one, so picks that close_choose_missile has not
// saved are lost.
void ui_game::get_all_item_card() {
  selected_item = hud::read_slot_map(prefs().get_string(keys::all_slot_item), all_items.missiles.size());
  show_item();
}

// Rebuilds the cards, the slots and the launchers from selected_item, so a change to the selection
// needs only this call to appear everywhere. The map is compacted first so that all three are
// drawn from the same arrangement.
void ui_game::show_item() {
  auto* cards = view.content_btn_choose_missile.get();
  if (cards) hud::clear_children(*cards);
  hud::compact(selected_item);
  const auto& items = all_items.missiles;
  // The check on `cards` sits in the loop condition so that a missing card list still lets the
  // slots and launchers refresh.
  for (size_t i = 0; cards && i < items.size(); ++i) {
    engine::object& o = hud::make_card(*cards, i, items[i]);
    auto& card = o.add<btn_select_missile>();
    card.my_ui = handle<ui_game>();
    card.nm_item = int32_t(i);
    // The children found here are used without a null check, so make_card has to create each of
    // them under exactly these names.
    card.pic_item = o.find_child("pic_item")->handle();
    card.tik = o.find_child("tik")->handle();
    card.img_lock = o.find_child("img_lock")->handle();
    card.txt_msg = card.img_lock.get()->find_child("txt_msg")->handle();
    card.txt_count = o.find_child("txt_count")->handle();
    card.tik.get()->set_active(hud::is_chosen(selected_item, int32_t(i)));
    card.txt_count.get()->get<engine::ui_text>()->text = std::to_string(prefs().get_int(keys::missile_stock(items[i].uniq_key)));
    if (is_locked(int32_t(i))) {
      card.is_lock = true;
      card.img_lock.get()->set_active(true);
      card.txt_msg.get()->get<engine::ui_text>()->text =
          std::to_string(items[i].nm_diamond_need) + std::string(hud_tune::txt_stars_needed);
    }
  }
  if (auto* slots = view.content_slots.get()) {
    hud::clear_children(*slots);
    // A negative value marks an empty slot, which is drawn without a missile.
    for (const auto& [k, v] : selected_item) hud::make_slot(*slots, k, v >= 0 ? &items[size_t(v)] : nullptr);
  }
  // setslotmooshak clears only the list of handles. The old buttons must be removed first or they
  // would stay beside the new ones.
  remove_all_slot_missile();
  auto* d = ai.get();
  setslotmooshak(d && d->game_mode == aimanager::mode::sea);
}

void ui_game::choose_item(int32_t nm) {
  hud::choose_item(selected_item, nm);
  show_item();
}

bool ui_game::is_count_validate() const { return hud::is_count_validate(selected_item); }

// Makes one launcher for each kind that launcher_kinds returns for the selection and the game
// mode. Without a bar or a director the existing list is left untouched.
void ui_game::setslotmooshak(bool sea_mode) {
  auto* b = bar.get();
  auto* d = ai.get();
  if (!b || !d) return;
  b->list_missile_selected.clear();
  for (int32_t k : hud::launcher_kinds(selected_item, d->game_mode, all_items.missiles.size()))
    create_btn_slot_missile(k, sea_mode);
}

void ui_game::create_btn_slot_missile(int32_t nm, bool sea_mode) {
  // The leading `::game::` reaches the free function; the plain name would find this member, whose
  // parameters differ.
  if (auto* b = bar.get()) ::game::create_btn_slot_missile(*b, all_items.missiles[size_t(nm)], sea_mode);
}

// The list keeps its entries: their handles read as gone.
void ui_game::remove_all_slot_missile() {
  auto* b = bar.get();
  if (auto* content = b ? b->content_btn_missile_spawner.get() : nullptr) hud::clear_children(*content);
}

void ui_game::close_choose_missile() {
  // get_all_item_card reads this value back, which is how the choice carries over to a later
  // match.
  prefs().set_string(keys::all_slot_item, hud::write_slot_map(selected_item));
  show_panel(view.panel_choose_missile, false, "panel_choose_missile");
  show_hint();
}

void ui_game::show_hint() {
  auto* d = ai.get();
  const lvl_design* design = d ? d->design() : nullptr;
  if (!design) return;
  using cm = lvl_design::chalesh_mode;
  // The director refuses a level whose mode is unknown before this panel can open.
  assert(design->mode_is_known() && "the level's mode is checked when the level is set up");
  // Indexed by the mode's number, the table gives the position in view.hints, and the two orders
  // differ: mode 2 shows hint 3 and mode 4 shows hint 2. The last mode has -1, which equals no
  // position, so every hint is hidden.
  static constexpr int hint_of_mode[8] = {0, 1, 3, 6, 2, 5, 7, -1};
  const int hint = hint_of_mode[int(design->mymode)];
  for (size_t i = 0; i < view.hints.size(); ++i) show(view.hints[i], int(i) == hint);
  // The enemy to destroy is shown only if its key is among the vehicles to spawn. Its label falls
  // back to the raw key when there is no description.
  if (design->mymode == cm::special)
    for (const auto& t : d->model_vehicle_spawn)
      if (t.entry.uniqkey == design->key_especial_enemy_for_kill) {
        show(view.img_enemy, true);
        const strct_enemy_description* e = description_of(*d, t.entry.uniqkey);
        if (auto* label = view.img_enemy.get()->find_child("txt_enemy"))
          label->get<engine::ui_text>()->text = e ? e->displayname : t.entry.uniqkey;
      }
  show_panel(view.panel_hint, true, "panel_hint");
}

// This is where play begins: fuel starts to flow, enemies spawn and the music plays. Without a
// director it returns early, leaving the panel open and the match paused.
void ui_game::close_hint() {
  auto* d = ai.get();
  if (!d) return;
  game_pause = false;
  show_panel(view.panel_hint, false, "panel_hint");
  const bool victory = d->game_mode == aimanager::mode::victory;
  if (victory) show(view.btnvic, true);
  d->start_spawn();
  if (hooks.play_level_music) hooks.play_level_music(level_music);
  // In victory mode the timer is never started here; btnvic is shown instead.
  if (!victory)
    if (auto* t = mytime_mngr.get()) t->Start_time();
}

void ui_game::show_new_enemy() {
  auto* d = ai.get();
  const lvl_design* design = d ? d->design() : nullptr;
  const strct_enemy_description* e = design ? description_of(*d, design->key_new_enemy) : nullptr;
  // A key with no description has nothing to introduce.
  if (!e) return;
  set_text(view.name_new_enemy, std::string(hud_tune::txt_name) + e->displayname);
  set_text(view.dificulty_new_enemy, std::string(hud_tune::txt_difficulty) + e->dificulty);
  set_text(view.ability_new_enemy, std::string(hud_tune::txt_ability) + e->description);
  show_panel(view.panel_new_enemy, true, "panel_new_enemy");
}

void ui_game::close_new_enemy() { show_panel(view.panel_new_enemy, false, "panel_new_enemy"); }

void ui_game::show_enemy_come() {
  auto* content = view.content_enemy_come.get();
  auto* d = ai.get();
  const lvl_design* design = d ? d->design() : nullptr;
  if (!content || !design) return;
  hud::clear_children(*content);
  // The order on screen is normal, special, then sea enemies, and a name listed twice gets two
  // items. A name without a description is shown as it is, with false telling make_enemy_item that
  // none was found.
  for (const auto* list : {&design->list_normal_ai, &design->list_especial_ai, &design->list_sea_ai})
    for (const std::string& name : *list) {
      const strct_enemy_description* e = description_of(*d, name);
      hud::make_enemy_item(*content, e ? e->displayname : name, e != nullptr);
    }
}

}  // namespace game
