/*
 * Builds the pause, win, loose and loading panels, draws the picture of a star and makes the cards
 * of newly opened missile kinds. The builders create their elements once, leave the panels hidden
 * and store handles in the hud_view, through which the panels are shown and filled later. The win
 * and loose boxes share one dimmed frame, so a result is seen only when the frame and one of the
 * boxes are both active. Buttons receive their callbacks from hud_actions during building, so the
 * actions have to be set before that.
 */
#include <array>
#include <cmath>

#include "engine/ui/ui_system.hpp"
#ifdef SEPAR_HUD_UI_GL
#include "engine/ui/ui_window_link.hpp"
#endif
#include "game/battle/hud/hud_view_internal.hpp"
#include "game/battle/hud/hud_view_parts.hpp"

namespace game::hud {

namespace {

constexpr glm::vec2 top_mid{0.5f, 0.f}, bottom_mid{0.5f, 1.f}, centre{0.5f, 0.5f};
constexpr glm::vec2 star_size{120.f, 120.f};
constexpr glm::vec2 new_item_size{150.f, 130.f};
constexpr glm::vec2 end_button{300.f, 96.f};

// The star picture for the screen pass; 0 (a plain square) without a window, as in headless runs.
uint32_t star_texture(engine::world& w) {
#ifdef SEPAR_HUD_UI_GL
  auto* link = w.find_system<engine::ui_window_link>();
  // The link system and its pass can each be missing; either case falls through to the 0 below.
  if (engine::ui_gl_pass* pass = link ? link->pass() : nullptr) {
    const engine::image img = star_image(128);
    return pass->create_texture(img.width, img.height, img.channels, img.pixels.data());
  }
#else
  (void)w;
#endif
  return 0;
}

// One texture serves all six images, the three places and the three stars over them; the colour of
// each image tints the white picture, grey for a place and gold for a star.
void build_stars(engine::object& box, hud_view& v) {
  const uint32_t texture = star_texture(box.owner_world());
  for (int i = 0; i < 3; ++i) {
    // The empty place stays; the star over it shows when earned. Stars read from the right.
    const glm::vec2 at{float(1 - i) * 160.f, 130.f};
    // For i = 0, 1, 2 the x offset is 160, 0, -160, so diamonds[0] is the rightmost star and
    // showing the first n entries fills the row from the right.
    engine::object& place_holder = engine::create_image(box, "star_place_" + std::to_string(i), star_size, colour_empty).owner();
    place(place_holder, top_mid, at, star_size);
    place_holder.get<engine::ui_image>()->texture = texture;
    auto& star = engine::create_image(place_holder, "diamond_" + std::to_string(i), star_size, colour_gold);
    star.texture = texture;
    // The star is a child of its place and inset by 8 on each side, so 104 of the 120 units are
    // gold and a rim of the grey place stays visible around an earned star.
    star.owner().get<engine::rect_transform>()->stretch(8, 8, 8, 8);
    star.raycast_target = false;
    star.owner().set_active(false);
    v.diamonds.push_back(star.owner().handle());
  }
}

void build_new_items(engine::object& box, hud_view& v) {
  engine::object& notice = engine::create_element(box, "obj_new_item", {1000.f, 220.f});
  place(notice, top_mid, {0.f, 360.f}, {1000.f, 220.f});
  text_at(notice, "txt_new_item", "موشک جدید باز شد:", 34.f, top_mid, {0.f, 0.f}, {900.f, 50.f});
  engine::object& content = engine::create_element(notice, "content_new_item", {1000.f, new_item_size.y});
  place(content, top_mid, {0.f, 70.f}, {1000.f, new_item_size.y});
  // At 150 units a card and 12 between them, six cards take 960 of the 1000 units; a seventh runs
  // past the edge and is clipped.
  content.get<engine::rect_transform>()->clip_children = true;
  auto& list = content.add<engine::list_layout>();
  list.vertical = false, list.spacing = 12.f, list.fit_content = false;
  notice.set_active(false);
  v.obj_new_item = notice.handle();
  v.content_new_item = content.handle();
}

// The rows hang from the top at offsets 30, 130, 280 and 360 (title, stars, money, new items) and
// the buttons from the bottom, so a taller row needs the offsets below it moved too.
void build_win(engine::object& frame, hud_view& v, const hud_actions& a) {
  engine::object& box = engine::create_image(frame, "panel_win", {1200.f, 740.f}, colour_box).owner();
  text_at(box, "txt_title", "پیروز شدید!", 56.f, top_mid, {0.f, 30.f}, {900.f, 80.f}).color = colour_gold;
  build_stars(box, v);
  v.txt_win_money = text_at(box, "txt_win_money", "", 38.f, top_mid, {0.f, 280.f}, {900.f, 60.f}).handle<engine::ui_text>();
  build_new_items(box, v);
  // Read from the right: the way on first.
  v.btn_next = button_at(box, "btn_next", "مرحله‌ی بعد", bottom_mid, {340.f, -40.f}, end_button, a.gotonext).handle();
  // Both end boxes hold a restart and a menu button under the same frame, hidden or not; the
  // endings "_win" and "_lose" keep their names apart for lookups by name.
  button_at(box, "btn_restart_win", "دوباره", bottom_mid, {0.f, -40.f}, end_button, a.restart_lvl);
  button_at(box, "btn_menu_win", "منو", bottom_mid, {-340.f, -40.f}, end_button, a.backtomenu);
  box.set_active(false);
  v.panel_win = box.handle();
}

void build_loose(engine::object& frame, hud_view& v, const hud_actions& a) {
  engine::object& box = engine::create_image(frame, "panel_loose", {1100.f, 500.f}, colour_box).owner();
  text_at(box, "txt_title", "شکست خوردید!", 56.f, top_mid, {0.f, 30.f}, {900.f, 80.f}).color = {1.f, 0.4f, 0.35f, 1.f};
  text_at(box, "txt_reason", "دشمن از خط دفاع شما گذشت.", 36.f, top_mid, {0.f, 150.f}, {900.f, 60.f});
  v.txt_loose_money = text_at(box, "txt_loose_money", "", 38.f, top_mid, {0.f, 250.f}, {900.f, 60.f}).handle<engine::ui_text>();
  button_at(box, "btn_restart_lose", "تلاش دوباره", bottom_mid, {190.f, -40.f}, end_button, a.restart_lvl);
  button_at(box, "btn_menu_lose", "منو", bottom_mid, {-190.f, -40.f}, end_button, a.backtomenu);
  box.set_active(false);
  v.panel_loose = box.handle();
}

}  // namespace

// Lays out the ten corners of the star, tests a 4 by 4 grid of points in each pixel against that
// outline and stores the share that falls inside as alpha. A size of 0 gives an image without
// pixels.
engine::image star_image(int size) {
  engine::image img;
  img.width = img.height = size;
  img.pixels.assign(size_t(size) * size_t(size) * 4, 0);
  // The outline: outer points and inner corners in turn, from the top point.
  constexpr float pi = 3.14159265f;
  // With 0.382 as the ratio of the radii, the edges of a regular five-pointed star run straight
  // from point to point. At size 128 the radii are about 61.4 and 23.5.
  const float outer = 0.5f * float(size) * 0.96f, inner = outer * 0.382f;
  // The top point lies a full radius above the centre, the two lowest points only about 0.81 of it
  // below. At size 128 a centre at 64 would leave margins of about 2.6 above and 14.3 below; at
  // 67.84 they are about 6.4 and 10.5.
  const float cx = 0.5f * float(size), cy = 0.5f * float(size) * 1.06f;  // the points' centre sits low
  std::array<glm::vec2, 10> corner;
  for (int k = 0; k < 10; ++k) {
    // Even k gives a point, odd k an inner corner, 36 degrees apart. Rows count downwards, so the
    // start at -pi/2 faces up.
    const float r = k % 2 ? inner : outer, a = -pi / 2.f + float(k) * pi / 5.f;
    corner[size_t(k)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
  }
  // Even-odd test: each edge crossed by a ray from p to the right flips the answer. b trails a and
  // starts at 9, which closes the outline from the last corner to the first.
  auto inside = [&](glm::vec2 p) {
    bool in = false;
    for (size_t a = 0, b = 9; a < 10; b = a++) {
      const glm::vec2 u = corner[a], w = corner[b];
      // The first condition holds only when the ends of the edge lie on different sides of p.y, so
      // w.y - u.y cannot be zero in the division; it has to stay in front.
      if ((u.y > p.y) != (w.y > p.y) && p.x < (w.x - u.x) * (p.y - u.y) / (w.y - u.y) + u.x) in = !in;
    }
    return in;
  };
  constexpr int samples = 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int hits = 0;
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx)
          hits += inside({float(x) + (float(sx) + 0.5f) / samples, float(y) + (float(sy) + 0.5f) / samples});
      std::uint8_t* px = &img.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
      // Pixels outside the star are white too, with alpha 0, so the tint alone decides the colour
      // along the edges.
      px[0] = px[1] = px[2] = 255;
      // The product is an int, so it does not overflow a byte before the division: 16 hits give
      // 255, 8 give 127, none gives 0.
      px[3] = std::uint8_t(255 * hits / (samples * samples));
    }
  return img;
}

void build_pause_panel(engine::object& canvas, hud_view& v, const hud_actions& a) {
  engine::object& box = dim_panel(canvas, "panel_pause", {760.f, 620.f}, v.panel_pause);
  text_at(box, "txt_title", "بازی متوقف شد", 48.f, top_mid, {0.f, 40.f}, {700.f, 70.f});
  // Resuming is bound to the same pause_game action as pausing; hud_actions has no separate one.
  button_at(box, "btn_resume", "ادامه", top_mid, {0.f, 160.f}, {380.f, 100.f}, a.pause_game);
  button_at(box, "btn_pause_setting", "تنظیمات", top_mid, {0.f, 290.f}, {380.f, 100.f}, a.open_settings);
  button_at(box, "btn_pause_menu", "بازگشت به منو", top_mid, {0.f, 420.f}, {380.f, 100.f}, a.backtomenu);
}

// dim_panel makes one box per frame, so the shared frame is created directly here and both boxes
// are built into it.
void build_end_panels(engine::object& canvas, hud_view& v, const hud_actions& a) {
  auto& frame = engine::create_panel(canvas, "panel_win_loose", colour_dim);
  build_win(frame.owner(), v, a);
  build_loose(frame.owner(), v, a);
  frame.owner().set_active(false);
  v.panel_win_loose = frame.owner().handle();
}

void build_loading(engine::object& canvas, hud_view& v) {
  auto& screen = engine::create_panel(canvas, "loadingscreen", {0.03f, 0.04f, 0.07f, 1.f});
  text_at(screen.owner(), "txt_loading", "در حال بارگذاری", 48.f, centre, {0.f, -80.f}, {900.f, 80.f});
  engine::object& back = engine::create_image(screen.owner(), "loading_bg", {900.f, 36.f}, {0.2f, 0.2f, 0.25f, 1.f}).owner();
  place(back, centre, {0.f, 40.f}, {900.f, 36.f});
  auto& bar = engine::create_image(back, "loading_percent_bar", {900.f, 36.f}, colour_button);
  bar.owner().get<engine::rect_transform>()->stretch(3, 3, 3, 3);
  bar.fill = engine::fill_method::horizontal;
  // Filling starts at the right edge and grows leftwards, in the reading direction; fill_amount
  // runs from 0 for empty to 1 for full.
  bar.origin = engine::fill_origin::right;
  bar.fill_amount = 0.f;
  v.loading_percent_bar = bar.handle<engine::ui_image>();
  screen.owner().set_active(false);
  v.loadingscreen = screen.owner().handle();
}

// The card gets no place of its own: the list layout on the notice's content lines the cards up.
void make_new_item(engine::object& content, const strct_missile_details& r) {
  auto& card = engine::create_image(content, "new_item_" + r.uniq_key, new_item_size, {0.16f, 0.2f, 0.3f, 1.f});
  card.raycast_target = false;
  auto& pic = engine::create_image(card.owner(), "pic_item", {70.f, 70.f}, card_colour(r));
  pic.raycast_target = false;
  place(pic.owner(), top_mid, {0.f, 8.f}, {70.f, 70.f});
  text_at(card.owner(), "txt_name", r.displayname, 24.f, top_mid, {0.f, 86.f}, {146.f, 34.f});
}

}  // namespace game::hud
