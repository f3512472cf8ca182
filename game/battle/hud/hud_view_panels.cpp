/*
 * Builds the missile choice, new enemy and hint panels, and the pieces that go into their lists:
 * choice cards, slots and enemies to come. The builders create the fixed parts once and store
 * handles to empty containers in the hud_view; the make functions then add one child per call to
 * such a container. look_unusable alters a finished card and finds its parts by the names
 * make_card gave them, so the names in both must agree. fit_hint_panel reads whether the enemy
 * picture is active, so it has to run after that is decided.
 */
#include "engine/ui/ui_system.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/hud/hud_view_internal.hpp"
#include "game/battle/hud/hud_view_parts.hpp"

namespace game::hud {

namespace {

constexpr glm::vec2 top_mid{0.5f, 0.f}, top_right{1.f, 0.f}, centre{0.5f, 0.5f}, bottom_mid{0.5f, 1.f};
constexpr glm::vec2 card_size{200.f, 170.f};
// make_card divides by this to get row and column, and the card area takes its width from it: 7 *
// (200 + 16) = 1512 units, inside the box of 1780.
constexpr int card_columns = 7;
constexpr glm::vec2 card_gap{16.f, 14.f};
constexpr glm::vec2 slot_size{150.f, 110.f};
constexpr glm::vec2 enemy_item_size{120.f, 84.f};
// The hint panel holds its text and its button, and the marked enemy's picture when there is one.
constexpr glm::vec2 hint_size{1200.f, 420.f}, hint_size_with_enemy{1200.f, 560.f};

// What each mode's hint says, by hint index; index 4 has no mode of its own.
constexpr const char* hint_texts[8] = {
    "از مرز دفاع کنید: نگذارید بیش از حد مجاز دشمن از مرز بگذرد. تا پایان زمان مقاومت کنید و همه‌ی دشمنان را نابود کنید.",
    "فرمانده‌ی دشمن را پیش از پایان زمان شکار کنید. هرچه زودتر او را بزنید، ستاره‌ی بیشتری می‌گیرید.",
    "نبرد در شب است: دشمنان در تاریکی پنهان‌اند و فقط در نور منور دیده می‌شوند.",
    "مسیرها وارونه‌اند و مرزی در کار نیست: تا پایان زمان هرچه بیشتر دشمن نابود کنید و امتیاز بگیرید.",
    "آماده‌ی نبرد باشید.",
    "نبرد دریایی: کشتی‌ها و زیردریایی‌ها می‌آیند. اژدر فقط در دریا به کار می‌آید.",
    "دشمن نشان‌دار را پیدا کنید و نابود کنید:",
    "جشن پیروزی! نمایش پایانی را تماشا کنید.",
};

// An image that lets taps through, so that a tap on a card's picture or background reaches the
// card under it.
engine::object& label_image(engine::object& parent, std::string name, glm::vec2 size, glm::vec4 colour) {
  auto& img = engine::create_image(parent, std::move(name), size, colour);
  img.raycast_target = false;
  return img.owner();
}

}  // namespace

void build_choice_panel(engine::object& canvas, hud_view& v, const hud_actions& a) {
  engine::object& box = dim_panel(canvas, "panel_choose_missile", {1780.f, 1010.f}, v.panel_choose_missile);
  text_at(box, "txt_title", "موشک‌های خود را برای این نبرد انتخاب کنید", 46.f, top_mid, {0.f, 18.f}, {1500.f, 70.f});
  text_at(box, "txt_enemy_come", "دشمنان این مرحله:", 32.f, top_right, {-30.f, 100.f}, {280.f, 84.f},
          engine::text_align::right);
  engine::object& come = engine::create_element(box, "content_enemy_come", {1400.f, enemy_item_size.y});
  place(come, top_right, {-320.f, 100.f}, {1400.f, enemy_item_size.y});
  // At 120 units an item and 10 between them, ten enemies take 1290 of the 1400 units; the
  // eleventh is cut at the edge.
  come.get<engine::rect_transform>()->clip_children = true;
  auto& come_list = come.add<engine::list_layout>();
  come_list.vertical = false, come_list.spacing = 10.f, come_list.fit_content = false;
  v.content_enemy_come = come.handle();
  engine::object& cards = engine::create_element(box, "content_btn_choose_missile", {1500.f, 540.f});
  // Rows are 184 units apart, so three of them end at 2 * 184 + 170 = 538, just inside the 540.
  // That is room for 21 cards; a 22nd would start a row at 552, below the area and close to the
  // slots.
  place(cards, top_mid, {0.f, 205.f}, {card_columns * (card_size.x + card_gap.x), 540.f});
  v.content_btn_choose_missile = cards.handle();
  text_at(box, "txt_slots", "جایگاه‌ها:", 32.f, top_right, {-30.f, 770.f}, {200.f, slot_size.y},
          engine::text_align::right);
  engine::object& slots = engine::create_element(box, "content_slots", {1300.f, slot_size.y});
  // Eight slots of 150 with gaps of 12 take 1284 of the 1300 units.
  place(slots, top_right, {-250.f, 770.f}, {1300.f, slot_size.y});
  auto& slot_list = slots.add<engine::list_layout>();
  slot_list.vertical = false, slot_list.spacing = 12.f, slot_list.fit_content = false;
  v.content_slots = slots.handle();
  button_at(box, "btn_close_choose_missile", "شروع نبرد", bottom_mid, {0.f, -20.f}, {360.f, 96.f},
            a.close_choose_missile);
}

void build_new_enemy_panel(engine::object& canvas, hud_view& v, const hud_actions& a) {
  engine::object& box = dim_panel(canvas, "panel_new_enemy", {1100.f, 620.f}, v.panel_new_enemy);
  text_at(box, "txt_title", "دشمن جدید!", 48.f, top_mid, {0.f, 24.f}, {800.f, 70.f});
  engine::object& pic = label_image(box, "pic_new_enemy", {240.f, 240.f}, {0.55f, 0.55f, 0.5f, 1.f});
  place(pic, top_right, {-50.f, 130.f}, {240.f, 240.f});
  v.pic_new_enemy = pic.handle();
  // The three texts share one column to the left of the picture, which ends 50 + 240 = 290 units
  // from the right edge; starting at 320 leaves a gap of 30.
  auto line = [&](const char* name, float y, float h) {
    auto& t = text_at(box, name, "", 34.f, top_right, {-320.f, y}, {720.f, h}, engine::text_align::right);
    t.wrap = true;
    return t.handle<engine::ui_text>();
  };
  v.name_new_enemy = line("name_new_enemy", 130.f, 60.f);
  v.dificulty_new_enemy = line("dificulty_new_enemy", 200.f, 60.f);
  v.ability_new_enemy = line("ability_new_enemy", 270.f, 190.f);
  // The box is 190 units high for a long text; aligned to the top, a short one still starts right
  // under the difficulty line.
  v.ability_new_enemy.get()->valign = engine::vertical_align::top;
  button_at(box, "btn_close_new_enemy", "فهمیدم", bottom_mid, {0.f, -24.f}, {300.f, 90.f}, a.close_new_enemy);
}

void build_hint_panel(engine::object& canvas, hud_view& v, const hud_actions& a) {
  engine::object& box = dim_panel(canvas, "panel_hint", hint_size_with_enemy, v.panel_hint);
  text_at(box, "txt_title", "راهنمای مرحله", 48.f, top_mid, {0.f, 24.f}, {800.f, 70.f});
  // All eight texts are stacked at one spot and start hidden, so only one should be shown at a
  // time. They are pushed in order, which makes the position in v.hints the hint's index.
  for (int i = 0; i < 8; ++i) {
    auto& t = text_at(box, "hint_" + std::to_string(i), hint_texts[i], 36.f, top_mid, {0.f, 110.f},
                      {1080.f, 180.f});
    t.wrap = true;
    t.owner().set_active(false);
    v.hints.push_back(t.owner().handle());
  }
  engine::object& enemy = label_image(box, "img_enemy", {170.f, 130.f}, {0.55f, 0.55f, 0.5f, 1.f});
  place(enemy, top_mid, {0.f, 300.f}, {170.f, 130.f});
  // The text is a child of the picture, so it appears and disappears with it.
  text_at(enemy, "txt_enemy", "", 28.f, centre, {0.f, 0.f}, {170.f, 130.f});
  enemy.set_active(false);
  v.img_enemy = enemy.handle();
  button_at(box, "btn_close_hint", "بزن بریم!", bottom_mid, {0.f, -24.f}, {320.f, 90.f}, a.close_hint);
}

// Finds the box as the parent of img_enemy, so the picture has to stay a direct child of the box.
// Does nothing when the picture is gone.
void fit_hint_panel(hud_view& v) {
  engine::object* enemy = v.img_enemy.get();
  engine::object* box = enemy ? enemy->parent() : nullptr;
  if (!box) return;
  // active_self asks for the picture's own switch, so the height comes out right even while the
  // whole panel is still hidden. The button is anchored to the bottom and follows the new height.
  box->get<engine::rect_transform>()->set_size_delta(enemy->active_self() ? hint_size_with_enemy : hint_size);
}

engine::object& make_card(engine::object& content, size_t index, const strct_missile_details& r) {
  // Cards run from the right edge to the left, then down: index 9 is column 2 of row 1, at x =
  // -432 and y = 184. The unsigned remainder becomes a float before it is negated; negating it
  // first would wrap to a huge number.
  const glm::vec2 at{-float(index % card_columns) * (card_size.x + card_gap.x),
                     float(index / card_columns) * (card_size.y + card_gap.y)};
  // Almost invisible by itself: the parts below give the card its look but let taps through, which
  // leaves this image to receive them.
  engine::object& card = engine::create_image(content, "card_" + r.uniq_key, card_size, {0.f, 0.f, 0.f, 0.01f}).owner();
  place(card, top_right, at, card_size);
  engine::object& tik = label_image(card, "tik", card_size, {0.2f, 0.85f, 0.35f, 1.f});
  // Reaches 6 units past the card on each side. The background, created after it, covers the rest,
  // so the chosen mark shows as a green rim.
  tik.get<engine::rect_transform>()->stretch(-6, -6, -6, -6);
  engine::object& bg = label_image(card, "bg", card_size, {0.16f, 0.2f, 0.3f, 1.f});
  bg.get<engine::rect_transform>()->stretch();
  engine::object& pic = label_image(card, "pic_item", {96.f, 96.f}, card_colour(r));
  place(pic, top_mid, {0.f, 10.f}, {96.f, 96.f});
  text_at(card, "txt_name", r.displayname, 26.f, top_mid, {0.f, 108.f}, {196.f, 34.f});
  auto& count = text_at(card, "txt_count", "0", 24.f, {0.f, 1.f}, {8.f, -4.f}, {90.f, 30.f}, engine::text_align::left);
  count.color = {0.8f, 0.9f, 1.f, 1.f};
  // Created last so that its dark sheet lies over the picture, name and count; its text is a child
  // and shows only with it.
  engine::object& lock = label_image(card, "img_lock", card_size, {0.f, 0.f, 0.f, 0.72f});
  lock.get<engine::rect_transform>()->stretch();
  auto& msg = text_at(lock, "txt_msg", "", 23.f, {0.5f, 0.f}, {0.f, 40.f}, {196.f, 40.f});
  msg.color = colour_gold;
  lock.set_active(false);
  return card;
}

// The two conditions are independent, and a card may get both looks. Parts that are not found are
// passed over.
void look_unusable(engine::object& card, bool empty, bool land_torpedo) {
  if (empty) {
    constexpr float dim = 0.4f;
    // The present colour is multiplied, so a second call on the same card would darken it again
    // (0.16 to 0.064, then 0.026); apply it once to a newly made card.
    for (const char* part : {"bg", "pic_item"})
      if (engine::object* o = card.find_child(part))
        if (auto* img = o->get<engine::ui_image>()) img->color = {img->color.x * dim, img->color.y * dim, img->color.z * dim, 1.f};
    if (engine::object* o = card.find_child("txt_name"))
      if (auto* t = o->get<engine::ui_text>()) t->color = {0.6f, 0.62f, 0.66f, 1.f};
    if (engine::object* o = card.find_child("txt_count"))
      if (auto* t = o->get<engine::ui_text>()) {
        t->color = {1.f, 0.45f, 0.4f, 1.f};
        t->font_size = 30.f;
      }
  }
  if (land_torpedo && !card.find_child("txt_sea_only")) {
    constexpr glm::vec2 size{card_size.x, 40.f};
    // Added after the card's other parts, so the notice lies on top of them.
    engine::object& strip = label_image(card, "txt_sea_only_bg", size, {0.35f, 0.05f, 0.04f, 0.9f});
    place(strip, centre, {0.f, -20.f}, size);
    text_at(strip, "txt_sea_only", std::string(hud_tune::txt_sea_only), 24.f, centre, {0.f, 0.f}, size).color =
        {1.f, 0.93f, 0.8f, 1.f};
  }
}

// A null r means an empty slot: a darker frame with a word in it. r is only read during the call,
// and no pointer to it is kept.
void make_slot(engine::object& content, int slot, const strct_missile_details* r) {
  engine::object& frame = label_image(content, "slot_" + std::to_string(slot), slot_size,
                                      r ? glm::vec4{0.16f, 0.2f, 0.3f, 1.f} : glm::vec4{0.1f, 0.12f, 0.16f, 1.f});
  if (!r) {
    text_at(frame, "txt_empty", "خالی", 24.f, centre, {0.f, 0.f}, slot_size).color = {0.5f, 0.55f, 0.6f, 1.f};
    return;
  }
  engine::object& pic = label_image(frame, "pic", {60.f, 60.f}, card_colour(*r));
  place(pic, top_mid, {0.f, 8.f}, {60.f, 60.f});
  text_at(frame, "txt_name", r->displayname, 22.f, top_mid, {0.f, 72.f}, {146.f, 30.f});
}

void make_enemy_item(engine::object& content, const std::string& name, bool known) {
  // Every item has the same name, so a lookup by name cannot tell one enemy from another.
  engine::object& item = label_image(content, "enemy_come", enemy_item_size,
                                     known ? glm::vec4{0.5f, 0.28f, 0.22f, 1.f} : glm::vec4{0.3f, 0.3f, 0.3f, 1.f});
  text_at(item, "txt_name", name, 22.f, centre, {0.f, 0.f}, enemy_item_size);
}

}  // namespace game::hud
