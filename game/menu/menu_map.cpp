/*
 * Shows the level designs as pages of cards and decides whether a pressed card may start its
 * level. The cards are created once and refilled for each page, so a card's level changes as the
 * player turns pages. Designs are read through a pointer to the owner's list, and locks and stars
 * come from the profile. A press travels from the button to its card and then to the map, which
 * checks the level, stores the choice and calls the start callback. The free functions at the top
 * hold the index and page rules that the menu uses too.
 */
#include "game/menu/menu_map.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/prefs/profile_system.hpp"
#include "engine/ui/builders.hpp"
#include "game/data/profile_keys.hpp"
#include "game/menu/menu_panels.hpp"

namespace game {

namespace {

// Indexed by the design's mode. The blanks and the Arabic yeh are the game's own spelling.
constexpr std::array<const char*, 8> mode_names = {
    " چالش معمولی", " چالش فرمانده", " چالش امتياز", "چالش دشمن خاص",
    " چالش شب",     "چالش دریایی",   "پایان",        "بی نهایت",
};

// Takes the three bytes from the top down and sets alpha to 1: 0xb4bec6 gives 180, 190 and 198
// over 255, about 0.71, 0.75 and 0.78.
constexpr glm::vec4 rgb(uint32_t hex) {
  return {float((hex >> 16) & 0xffu) / 255.f, float((hex >> 8) & 0xffu) / 255.f, float(hex & 0xffu) / 255.f, 1.f};
}

// The terrain colours the battle paints its grounds with, in nm_ground order (the battlefield's
// content file; a test holds the two together).
constexpr std::array<glm::vec4, 6> ground_colors = {
    rgb(0xb4bec6),  // snow plain
    rgb(0xa48a5c),  // desert
    rgb(0x5b8242),  // green valley
    rgb(0x8e9aa5),  // storm pass
    rgb(0x2f6f9a),  // gulf
    rgb(0x2a5f88),  // strait
};

constexpr const char* locked_alert = "بایستی مرحله ی قبلتر را با پیروزی تمام کنید";
// A design from a newer catalogue than this game knows how to play.
constexpr const char* unknown_level_alert = "این ماموریت در این نسخه ی بازی قابل اجرا نیست؛ بازی را به روز کنید";

using namespace menu_ui;

constexpr glm::vec4 colour_card{0.11f, 0.16f, 0.26f, 0.97f};
constexpr glm::vec4 colour_star{1.f, 0.78f, 0.12f, 1.f};
constexpr glm::vec4 colour_band{0.f, 0.f, 0.f, 0.38f};
constexpr glm::vec4 colour_lock{0.02f, 0.03f, 0.06f, 0.62f};

// Canvas units of the menu's 1280x720 screen.
constexpr glm::vec2 card_size{340.f, 220.f};
constexpr glm::vec2 page_button_size{180.f, 64.f};
constexpr glm::vec2 star_size{30.f, 30.f};

constexpr glm::vec2 middle{0.5f, 0.5f};

}  // namespace

// Rounds up, so a part-filled page counts: at 6 levels a page, 13 designs give (13 + 5) / 6 = 3
// pages. An empty list still has one page, which keeps the clamps on page numbers valid.
int map_page_count(size_t designs) {
  const size_t pages = (designs + levels_per_page - 1) / levels_per_page;
  return int(std::max<size_t>(pages, 1));
}

// At 6 levels a page and 13 designs, level 7 opens page 1, while a stored 40 would give page 6 and
// is held to the last page, 2.
int opening_page(int lvlcanplay, size_t designs) {
  return std::clamp(std::max(lvlcanplay, 0) / levels_per_page, 0, map_page_count(designs) - 1);
}

int clamp_level(int index, size_t designs) {
  // The 0 returned for an empty list is not a usable index, so callers must check for that before
  // reading a design.
  if (designs == 0) return 0;
  return std::clamp(index, 0, int(designs) - 1);
}

// A null result marks a mode this game has no name for; level_playable refuses such a design and
// fill_button leaves its text blank.
const char* mode_text(int mode) {
  if (mode < 0 || size_t(mode) >= mode_names.size()) return nullptr;
  return mode_names[size_t(mode)];
}

std::optional<glm::vec4> ground_color(int nm_ground) {
  if (nm_ground < 0 || size_t(nm_ground) >= ground_colors.size()) return std::nullopt;
  return ground_colors[size_t(nm_ground)];
}

size_t ground_count() { return ground_colors.size(); }

// Drawing always needs a colour, so an unknown ground turns neutral here, while level_playable
// still refuses it.
glm::vec4 ground_picture(int nm_ground) { return ground_color(nm_ground).value_or(neutral_ground_color); }

bool level_playable(const lvl_design& design, std::string& refusal) {
  // A design counts as playable when its mode has a name and its ground has a colour. A new mode
  // or ground therefore needs its entry in the tables above before its levels will start.
  if (!mode_text(int(design.mymode)) || !ground_color(design.nm_ground)) {
    refusal = unknown_level_alert;
    return false;
  }
  // Cleared so that a string reused by the caller does not keep an earlier refusal.
  refusal.clear();
  return true;
}

std::string page_text(int page, size_t designs) {
  return std::to_string(page + 1) + "/" + std::to_string(map_page_count(designs));
}

std::string mission_text(int level) { return "ماموریت " + std::to_string(level + 1); }

// --- lvlghofl ---

void lvlghofl::Startchk(const engine::pref_store& prefs) {
  // The stored value is the highest open index: at 3, level 3 is open and level 4 is locked.
  const bool lock = prefs.get_int(keys::lvlcanplay) < mylvl;
  show(ghofl, lock);
  // The mode stays a surprise until the level opens; the number shows either way, and the
  // button stays pressable so that a press on a locked level says why it does not start.
  show(txt_chalesh, !lock);
  show(txt_name, true);
  if (auto* b = my_btn.get()) b->interactable = true;
  // The stored count is held to the number of star icons, so a value out of range shows none or
  // all of them.
  const int stars = std::clamp(prefs.get_int(keys::level_stars(mylvl)), 0, int(diamonds.size()));
  for (size_t i = 0; i < diamonds.size(); ++i) show(diamonds[i], int(i) < stars);
}

void lvlghofl::open_lvl() {
  if (auto* m = mymenu.get()) m->open_lvl(mylvl);
}

bool lvlghofl::locked() const {
  // Reads the overlay and not the profile, so the answer is as of the last Startchk.
  const auto* g = ghofl.get();
  return g && g->active_self();
}

int lvlghofl::stars_shown() const {
  int n = 0;
  // Looks at each icon's own flag, so the count holds even while the panel is hidden.
  for (const auto& d : diamonds)
    if (const auto* o = d.get(); o && o->active_self()) ++n;
  return n;
}

// --- menu_map ---

void menu_map::build(engine::object& panel, const std::vector<lvl_design>* designs) {
  // Only the pointer is kept, so the list must outlive its use here and be changed in place.
  designs_ = designs;
  panel_ = panel.handle();
  // The buttons may outlive the map by a frame when the scene ends.
  auto on_map = [self = handle<menu_map>()](void (menu_map::*f)()) -> std::function<void()> {
    return [self, f] {
      if (auto* m = self.get()) (m->*f)();
    };
  };

  label(panel, "txt_map_title", "انتخاب ماموریت", 36.f, {0.5f, 0.f}, {0.f, 45.f}, {600.f, 64.f});
  button(panel, "btn_close_lvl", "بازگشت", {0.f, 0.f}, {110.f, 45.f}, page_button_size,
         on_map(&menu_map::close_panel_lvl));

  // Drops the handles of an earlier build, which set_all_lvl_ghofl would otherwise go on filling.
  all_lvl_ghofl.clear();
  for (int k = 0; k < levels_per_page; ++k) {
    // Right to left, top row first, as a Persian page reads.
    const glm::vec2 at{370.f * float(1 - k % 3), k < 3 ? -110.f : 130.f};
    // Card 0 sits at x 370, card 2 at -370, and card 3 begins the lower row at 370 again.
    auto& btn = engine::create_button(panel, "lvl_" + std::to_string(k), {}, card_size, 24.f);
    engine::object& card = btn.owner();
    place(card, middle, at, card_size);
    card.get<engine::ui_image>()->color = colour_card;
    auto& b = card.add<lvlghofl>();
    b.mymenu = handle<menu_map>();
    b.my_btn = btn.handle<engine::button>();

    const glm::vec2 pic_size{card_size.x - 24.f, 120.f};
    auto& pic = image(card, "pic_mission", middle, {0.f, -40.f}, pic_size, neutral_ground_color);
    b.pic_mission = pic.handle<engine::ui_image>();
    // Light text stays readable on the snow and the desert.
    image(card, "band_name", middle, {0.f, -40.f}, {pic_size.x, 54.f}, colour_band);

    b.txt_name = label(card, "txt_name", {}, 32.f, middle, {0.f, -40.f}, {card_size.x - 40.f, 50.f})
                     .handle<engine::ui_text>();
    b.txt_chalesh = label(card, "txt_chalesh", {}, 24.f, middle, {0.f, 45.f}, {card_size.x - 40.f, 40.f},
                          engine::text_align::center, colour_gold)
                        .handle<engine::ui_text>();
    for (int s = 0; s < stars_per_level; ++s) {
      // First star on the right.
      auto& star =
          image(card, "diamond_" + std::to_string(s), middle, {40.f * float(1 - s), 85.f}, star_size, colour_star);
      // Pushed in order from the right, because Startchk lights the first icons in this list.
      b.diamonds.push_back(star.owner().handle());
    }

    auto& lock = engine::create_image(card, "ghofl", card_size, colour_lock);
    lock.owner().get<engine::rect_transform>()->stretch();
    // The lock covers the whole card, so it must let presses through to the button, which answers
    // them with the alert.
    lock.raycast_target = false;
    // Shares its spot with the mode text, which Startchk hides while the level is locked.
    label(lock.owner(), "txt_lock", "قفل", 28.f, middle, {0.f, 45.f}, {200.f, 40.f});
    b.ghofl = lock.owner().handle();

    engine::ref<lvlghofl> self = b.handle<lvlghofl>();
    btn.on_click = [self] {
      if (auto* l = self.get()) l->open_lvl();
    };
    all_lvl_ghofl.push_back(self);
  }

  button(panel, "btn_prev_page", "قبلی", {0.5f, 1.f}, {230.f, -50.f}, page_button_size,
         on_map(&menu_map::prev_page_lvl));
  button(panel, "btn_next_page", "بعدی", {0.5f, 1.f}, {-230.f, -50.f}, page_button_size,
         on_map(&menu_map::next_page_lvl));
  auto& page = label(panel, "txt_page", {}, 32.f, {0.5f, 1.f}, {0.f, -50.f}, {200.f, 64.f});
  // "2/11" is a fraction, read left to right even on a Persian screen.
  page.direction = engine::base_direction::ltr;
  txt_page = page.handle<engine::ui_text>();

  nm_page_lvl = 0;
  set_all_lvl_ghofl();
}

// Null without a profile system; callers then use level 0 or leave the locks and stars as they
// are.
engine::pref_store* menu_map::prefs() const {
  auto* profile = owner_world().find_system<engine::profile_system>();
  return profile ? &profile->store() : nullptr;
}

void menu_map::open_panel_lvl() {
  if (view) view->show_panel(panel_map);
  // Each opening goes back to the page of the highest open level, not the page last viewed.
  set_all_txtinlvl();
}

void menu_map::close_panel_lvl() {
  if (view) view->show_panel(panel_main);
}

void menu_map::next_page_lvl() {
  const int last = page_count() - 1;
  // Wraps from the last page to the first.
  nm_page_lvl = nm_page_lvl < last ? nm_page_lvl + 1 : 0;
  set_all_lvl_ghofl();
}

void menu_map::prev_page_lvl() {
  const int last = page_count() - 1;
  // Wraps from the first page to the last. The min handles a list that has shrunk: on page 5 with
  // a last page of 2, it gives min(5, 3) - 1 = 2.
  nm_page_lvl = nm_page_lvl <= 0 ? last : std::min(nm_page_lvl, last + 1) - 1;
  set_all_lvl_ghofl();
}

void menu_map::set_last_page_lvl() {
  const auto* p = prefs();
  // Changes the page and its text only; the cards keep their old levels until set_all_lvl_ghofl
  // runs.
  nm_page_lvl = opening_page(p ? p->get_int(keys::lvlcanplay) : 0, design_count());
  write_page_text();
}

void menu_map::set_all_lvl_ghofl() {
  // The designs may have shrunk since the page was chosen.
  nm_page_lvl = std::clamp(nm_page_lvl, 0, page_count() - 1);
  write_page_text();
  for (size_t k = 0; k < all_lvl_ghofl.size(); ++k)
    if (auto* b = all_lvl_ghofl[k].get()) fill_button(*b, int(k) + levels_per_page * nm_page_lvl);
}

void menu_map::set_all_txtinlvl() {
  // The page has to be chosen before the cards are filled from it.
  set_last_page_lvl();
  set_all_lvl_ghofl();
}

bool menu_map::shown() const {
  const auto* p = panel_.get();
  // Checks the parents too, since the panel's own flag can be on under a hidden canvas.
  return p && p->active_in_hierarchy();
}

void menu_map::write_page_text() {
  if (auto* t = txt_page.get()) t->text = page_text(nm_page_lvl, design_count());
}

void menu_map::fill_button(lvlghofl& b, int level) {
  b.mymenu = handle<menu_map>();
  b.mylvl = level;
  const bool exists = level >= 0 && size_t(level) < design_count();
  // The last page may have fewer levels than cards, so the spare ones are hidden, and the return
  // below keeps them from reading past the list.
  b.owner().set_active(exists);
  if (!exists) return;
  const lvl_design& d = (*designs_)[size_t(level)];
  if (auto* t = b.txt_name.get()) t->text = mission_text(level);
  if (auto* t = b.txt_chalesh.get()) {
    const char* mode = mode_text(int(d.mymode));
    t->text = mode ? mode : "";
  }
  if (auto* p = b.pic_mission.get()) p->color = ground_picture(d.nm_ground);
  if (const auto* p = prefs()) b.Startchk(*p);
}

void menu_map::open_lvl(int level) {
  auto* profile = owner_world().find_system<engine::profile_system>();
  if (!profile) return;
  if (level < 0 || size_t(level) >= design_count()) {
    // A button left from a longer list: show the page as the list now stands.
    set_all_lvl_ghofl();
    return;
  }
  engine::pref_store& p = profile->store();
  // Compares with the profile as it is now, not with the lock drawn on the card. The lock is
  // tested before playability, so a locked level gives that reason first.
  if (p.get_int(keys::lvlcanplay) < level) {
    if (view) view->show_alert_msg(locked_alert);
    return;
  }
  std::string refusal;
  if (!level_playable((*designs_)[size_t(level)], refusal)) {
    if (view) view->show_alert_msg(refusal);
    return;
  }
  // Stored and flushed only after all the checks, so a refused press leaves the current mission as
  // it was.
  p.set_int(keys::myselectedlvl, level);
  profile->flush();
  if (view) view->set_txt_last_mission();
  // The callback is empty until the menu sets it, and calling an empty std::function would throw.
  if (start_level) start_level(level);
}

}  // namespace game
