// The menu's screen, laid out at 1280x720 (height matched, so a wider phone moves the corner
// parts apart and keeps every button its size). Persian throughout, read from the right.
#include <functional>

#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/menu/menu.hpp"
#include "game/menu/menu_loading.hpp"
#include "game/menu/menu_panels.hpp"

namespace game {

namespace menu_ui {

engine::ui_text& label(engine::object& parent, std::string name, std::string text, float font_size, glm::vec2 anchor,
                       glm::vec2 at, glm::vec2 size, engine::text_align align, glm::vec4 colour) {
  return engine::place_text(parent, std::move(name), std::move(text), font_size, anchor, at, size, align, colour);
}

engine::ui_image& image(engine::object& parent, std::string name, glm::vec2 anchor, glm::vec2 at, glm::vec2 size,
                        glm::vec4 colour) {
  return engine::place_image(parent, std::move(name), anchor, at, size, colour);
}

engine::object& button(engine::object& parent, std::string name, std::string text, glm::vec2 anchor, glm::vec2 at,
                       glm::vec2 size, std::function<void()> on_click, glm::vec4 colour, float font_size) {
  auto& b = engine::place_button(parent, std::move(name), std::move(text), anchor, at, size, font_size, colour,
                                 std::move(on_click));
  // The builder's own label colour is kept on the default gold. On a background of another colour,
  // such as the red of btn_quit, the child named "label" is recoloured to colour_text. The
  // comparison is exact, so a shade only slightly off colour_button already counts as another
  // colour.
  if (colour != colour_button)
    if (engine::object* l = b.owner().find_child("label"))
      if (auto* t = l->get<engine::ui_text>()) t->color = colour_text;
  // Callers get the object, not the button component, because they keep its handle to show or hide
  // it, or hang more elements on it as current_mission does.
  return b.owner();
}

}  // namespace menu_ui

namespace {

// Anchors are fractions of the parent with y growing downwards, so {0, 1} is the bottom left
// corner. An offset from a right or bottom anchor is therefore negative when it moves an element
// inwards: {24, -20} puts btn_quit 24 units in from the left and 20 up from the bottom.
constexpr glm::vec2 centre{0.5f, 0.5f}, top_mid{0.5f, 0.f}, top_right{1.f, 0.f}, top_left{0.f, 0.f},
    bottom_left{0.f, 1.f};

using action = std::function<void()>;
using namespace menu_ui;

// A full-screen panel (hidden), clear or tinted.
engine::object& panel(engine::object& canvas, std::string name, glm::vec4 colour) {
  auto& p = engine::create_panel(canvas, std::move(name), colour);
  // Nothing in this builder switches a panel on again; which one is seen first is decided by
  // whoever uses the stored handles.
  p.owner().set_active(false);
  return p.owner();
}

// A dimmed full-screen overlay (hidden) with a box of `size` in the middle; returns the box.
engine::object& dim_box(engine::object& canvas, std::string name, glm::vec2 size, engine::ref<engine::object>& out) {
  // `out` receives the handle used to show and hide the whole overlay, while the returned box only
  // serves as the parent of the contents.
  auto& box = engine::create_dim_box(canvas, std::move(name), size, colour_dim, colour_box, out);
  // The box's own picture takes no pointer hits, so a tap on its bare area is left to what lies
  // under it. The buttons and the input field inside are elements of their own.
  box.raycast_target = false;
  return box.owner();
}

// Calls a member of the menu while it is there.
action call(engine::ref<menu> self, void (menu::*m)()) {
  // The handler copies the handle and resolves it again at each click, so a click that arrives
  // after the menu is gone does nothing instead of reaching a dead object.
  return [self, m] {
    if (auto* p = self.get()) (p->*m)();
  };
}

// Builds the canvases and panels once and stores their handles in the menu. The builder is a
// temporary inside build_menu_screen, so a click handler must not capture `this` or a reference to
// its members.
class screen_builder {
public:
  screen_builder(menu& m, engine::ui_system& ui) : m_(m), ui_(ui), self_(m.handle<menu>()) {}

  void build() {
    engine::object& panels = canvas("menu", 0);
    engine::object& overlays = canvas("menu_overlays", 20);
    // Nothing is placed on this canvas here, but canvas() still records it in m_.canvases between
    // the overlays and the loading canvas. Removing the line would shift the position of the
    // loading canvas in that list.
    engine::object& reward = canvas("menu_reward", 30);
    engine::object& loading = canvas("menu_loading", 40);
    // One slot for each panel number up to panel_change_name, sized before the indexed writes
    // below. Slots that get no panel here stay empty handles, so a reader has to test what get()
    // returns.
    m_.list_panels.assign(size_t(panel_change_name) + 1, {});
    m_.list_panels[panel_sign_in] = sign_in(panels).handle();
    m_.list_panels[panel_main] = main_panel(panels).handle();
    // The map and the shop fill their panels themselves.
    m_.list_panels[panel_map] = panel(panels, "panel_lvl", {0.03f, 0.05f, 0.09f, 0.82f}).handle();
    m_.list_panels[panel_shop] = panel(panels, "panel_item", {0.f, 0.f, 0.f, 0.f}).handle();
    update_panel(overlays);
    ban_panel(overlays);
    alert(overlays);
    (void)reward;
    build_loading_screen(loading, m_);
  }

private:
  engine::object& canvas(std::string name, int order) {
    engine::object& c = ui_.create_canvas(std::move(name), order);
    // The positions and sizes in this builder are written in units of this reference. A canvas
    // without it would scale them differently from the others.
    if (auto* cv = c.get<engine::canvas>()) cv->reference = reference;
    m_.canvases.push_back(c.handle());
    return c;
  }

  // Goes through self_, so the resulting handler owns its own copy of the menu's handle and
  // outlives this builder.
  action on_menu(void (menu::*f)()) { return call(self_, f); }

  engine::object& sign_in(engine::object& canvas) {
    engine::object& p = panel(canvas, "panel_singin", {0.f, 0.f, 0.f, 0.f});
    auto& title = label(p, "txt_title", "سپر", 110.f, top_mid, {0.f, 70.f}, {600.f, 140.f});
    title.color = colour_gold;
    label(p, "txt_subtitle", "دفاع هوایی و دریایی", 34.f, top_mid, {0.f, 200.f}, {700.f, 56.f}).color = colour_dim_text;
    engine::object& b = image(p, "box_singin", top_mid, {0.f, 290.f}, {560.f, 330.f}, {0.05f, 0.08f, 0.14f, 0.85f}).owner();
    // Three buttons of height 78 stand 96 apart, at 30, 126 and 222, which leaves gaps of 18. The
    // last ends at 300 in a box 330 high, so the margin below equals the 30 above.
    constexpr glm::vec2 size{470.f, 78.f};
    // Both account buttons lead to show_later_feature; of the three, only the guest button below
    // has a handler of its own.
    m_.btn_singin = button(b, "btn_singin", "ورود با حساب کاربری", top_mid, {0.f, 30.f}, size, on_menu(&menu::show_later_feature),
                           colour_button_quiet).handle();
    m_.btn_get_code = button(b, "btn_get_code", "ورود با کد ایمیل", top_mid, {0.f, 126.f}, size,
                             on_menu(&menu::show_later_feature), colour_button_quiet).handle();
    m_.btn_quest = button(b, "btn_quest", "ورود به عنوان مهمان", top_mid, {0.f, 222.f}, size,
                          on_menu(&menu::show_panel_quest)).handle();
    guest_panel(p);
    return p;
  }

  // The name box is a child of the sign-in panel, not of the overlay canvas, so it is visible only
  // while both it and that panel are active.
  void guest_panel(engine::object& sign_in) {
    engine::ref<engine::object> out;
    engine::object& b = dim_box(sign_in, "panel_quest_login", {620.f, 340.f}, out);
    m_.panel_quest_login = out;
    label(b, "txt_quest_title", "نام خود را در بازی بنویسید", 32.f, top_mid, {0.f, 24.f}, {560.f, 56.f});
    // No menu member keeps a handle to this field, unlike the panel around it. Its element name
    // and its type are what is left to find it by, so take care when renaming it.
    auto& input = engine::create_input_field(b, "inp_quest_name", "نام بازیکن", {500.f, 72.f}, 30.f);
    input.character_limit = 24;
    place(input.owner(), top_mid, {0.f, 100.f}, {500.f, 72.f});
    // The confirming button stands on the right, where reading starts. It spans -5 to 235 and the
    // closing one -235 to -45, so the pair is centred with a gap of 40.
    button(b, "btn_quest_login", "ثبت نام", top_mid, {115.f, 220.f}, {240.f, 76.f}, on_menu(&menu::login_quest));
    button(b, "btn_close_quest", "بستن", top_mid, {-140.f, 220.f}, {190.f, 76.f}, on_menu(&menu::toggle_guest_panel),
           colour_button_quiet);
  }

  // A counter in the top strip: the word that names it on its right, the value on its left.
  engine::ui_text& counter(engine::object& strip, std::string name, const char* word, float at_x) {
    // At 13 from the top, a height of 64 leaves 13 below in the strip of 90. Inside, the value
    // takes 10 to 110 and the word 110 to 190 of the 200 units, so widening either makes them
    // overlap.
    constexpr glm::vec2 size{200.f, 64.f};
    engine::object& bg = image(strip, name + "_bg", top_left, {at_x, 13.f}, size, {0.f, 0.f, 0.f, 0.45f}).owner();
    label(bg, name + "_label", word, 26.f, {1.f, 0.5f}, {-10.f, 0.f}, {80.f, size.y}, engine::text_align::right).color =
        colour_dim_text;
    // `name` may be moved only here, at its last use: the background and the word above still
    // needed it to form their own names.
    auto& value = label(bg, std::move(name), "", 30.f, {0.f, 0.5f}, {10.f, 0.f}, {100.f, size.y}, engine::text_align::left);
    value.color = colour_gold;
    return value;
  }

  engine::object& main_panel(engine::object& canvas) {
    engine::object& p = panel(canvas, "panel_main", {0.f, 0.f, 0.f, 0.f});
    // Across the whole width, whatever the screen's shape.
    engine::object& strip = image(p, "top_strip", top_mid, {0.f, 0.f}, {1280.f, 90.f}, colour_strip).owner();
    auto* rt = strip.get<engine::rect_transform>();
    // The horizontal anchors 0 and 1 with zero offsets tie both ends to the screen's edges, which
    // replaces the width of 1280 given above. The vertical anchors are both 0, so the offsets 0
    // and 90 fix the height.
    rt->set_anchors({0.f, 0.f}, {1.f, 0.f});
    rt->offset_min = {0.f, 0.f};
    rt->offset_max = {0.f, 90.f};
    m_.txtallmoneyearned = counter(strip, "txtallmoneyearned", "پول", 20.f).handle<engine::ui_text>();
    m_.txtallgetdiamonds = counter(strip, "txtallgetdiamonds", "ستاره", 240.f).handle<engine::ui_text>();
    m_.txt_curent_name_pl_menu =
        label(strip, "txt_curent_name_pl_menu", "", 30.f, top_right, {-24.f, 8.f}, {560.f, 44.f}, engine::text_align::right)
            .handle<engine::ui_text>();
    auto& saved = label(strip, "txt_last_time_update", "", 18.f, top_right, {-24.f, 54.f}, {560.f, 30.f},
                        engine::text_align::right);
    saved.color = colour_dim_text;
    m_.txt_last_time_update = saved.handle<engine::ui_text>();

    current_mission(p);
    // Centres 270 apart with a width of 250 leave gaps of 20. The order runs from the right: map,
    // shop, settings.
    constexpr glm::vec2 wide{250.f, 74.f};
    button(p, "btn_open_map", "نقشه‌ی مراحل", centre, {270.f, 200.f}, wide, on_menu(&menu::open_panel_lvl));
    button(p, "btn_open_shop", "فروشگاه موشک", centre, {0.f, 200.f}, wide, on_menu(&menu::open_panel_item));
    button(p, "btn_setting", "تنظیمات", centre, {-270.f, 200.f}, wide, on_menu(&menu::open_settings), colour_button_quiet);

    later_features(p);
    stores(p);
    button(p, "btn_quit", "خروج", bottom_left, {24.f, -20.f}, {150.f, 58.f}, on_menu(&menu::quit_game),
           {0.55f, 0.16f, 0.14f, 1.f});
    return p;
  }

  void current_mission(engine::object& p) {
    constexpr glm::vec2 size{560.f, 230.f};
    // The whole card is the button, created without text; its picture and title are added on top
    // as children.
    engine::object& b = button(p, "btn_last_mission", "", centre, {0.f, -40.f}, size, on_menu(&menu::loadgamelevel),
                               {0.1f, 0.14f, 0.22f, 0.95f});
    auto& pic = engine::create_image(b, "pic_last_mission", size, {1.f, 1.f, 1.f, 1.f});
    // The wide inset of 74 keeps the bottom of the card free for the title, which is 64 high and
    // sits 5 above the edge. The picture gets the remaining 230 - 8 - 74 = 148 units of height.
    pic.owner().get<engine::rect_transform>()->stretch(8, 8, 8, 74);
    // The picture covers most of the card, so it must let the pointer through for a tap to reach
    // the button behind it.
    pic.raycast_target = false;
    add_sky(pic.owner());
    m_.pic_last_mission = pic.handle<engine::ui_image>();
    auto& t = label(b, "txt_last_mission", "", 34.f, {0.5f, 1.f}, {0.f, -5.f}, {540.f, 64.f});
    t.color = colour_gold;
    m_.txt_last_mission = t.handle<engine::ui_text>();
  }

  void later_features(engine::object& p) {
    constexpr glm::vec2 size{230.f, 56.f};
    struct entry {
      const char* name;
      const char* text;
    };
    constexpr entry later[] = {{"btn_missions", "ماموریت‌های روزانه"}, {"btn_video", "ویدیوی جایزه‌دار"},
                               {"btn_leaderboard", "جدول امتیازات"},   {"btn_change_name", "تغییر نام"},
                               {"btn_support", "پشتیبانی"},            {"btn_news", "اخبار"}};
    // A step of 68 for a height of 56 leaves gaps of 12. The sixth button starts at 120 + 5 * 68 =
    // 460 and ends at 516, so there is room for more before the bottom at 720.
    float y = 120.f;
    for (const auto& e : later) {
      button(p, e.name, e.text, top_right, {-24.f, y}, size, on_menu(&menu::show_later_feature), colour_button_quiet, 22.f);
      y += 68.f;
    }
  }

  void stores(engine::object& p) {
    label(p, "txt_stores", "بازی را در فروشگاه ببینید", 22.f, top_left, {24.f, 120.f}, {230.f, 40.f}).color =
        colour_dim_text;
    constexpr glm::vec2 size{230.f, 56.f};
    button(p, "btn_store_a", "فروشگاه اول", top_left, {24.f, 166.f}, size, on_menu(&menu::updategamebazar),
           colour_button_quiet, 22.f);
    button(p, "btn_store_b", "فروشگاه دوم", top_left, {24.f, 234.f}, size, on_menu(&menu::updategamemyket),
           colour_button_quiet, 22.f);
  }

  void update_panel(engine::object& overlays) {
    engine::object& b = dim_box(overlays, "panel_update", {640.f, 280.f}, m_.panel_update);
    label(b, "txt_update", "نسخه‌ی تازه‌ای از بازی آماده است", 32.f, top_mid, {0.f, 40.f}, {600.f, 60.f});
    label(b, "txt_update_more", "برای دریافت آن به فروشگاه بروید", 24.f, top_mid, {0.f, 104.f}, {600.f, 44.f}).color =
        colour_dim_text;
    // Uses the same handler as btn_store_a on the main panel, so a change to updategamebazar
    // affects both.
    button(b, "btn_update", "به‌روزرسانی", top_mid, {120.f, 180.f}, {240.f, 70.f}, on_menu(&menu::updategamebazar));
    button(b, "btn_close_update", "بعدا", top_mid, {-140.f, 180.f}, {200.f, 70.f}, on_menu(&menu::close_panel_update),
           colour_button_quiet);
  }

  void ban_panel(engine::object& overlays) {
    // Nothing closes it: a banned profile plays no further.
    engine::object& p = panel(overlays, "panel_ban", {0.1f, 0.02f, 0.03f, 0.94f});
    m_.panel_ban = p.handle();
    label(p, "txt_ban", "حساب کاربری شما مسدود شده است", 44.f, centre, {0.f, -40.f}, {1000.f, 80.f}).color =
        {1.f, 0.5f, 0.45f, 1.f};
    label(p, "txt_ban_more", "تغییر دادن داده‌های بازی مجاز نیست", 28.f, centre, {0.f, 40.f}, {1000.f, 56.f}).color =
        colour_dim_text;
  }

  void alert(engine::object& overlays) {
    engine::object& b = dim_box(overlays, "panel_msg", {820.f, 300.f}, m_.panel_msg);
    auto& t = label(b, "txt_msg_alert", "", 30.f, top_mid, {0.f, 24.f}, {760.f, 160.f});
    // The message is set later and may be long; without wrapping it would run on as one line past
    // the 760 units of the text area.
    t.wrap = true;
    m_.txt_msg_alert = t.handle<engine::ui_text>();
    button(b, "btn_close_msg", "باشه", {0.5f, 1.f}, {0.f, -24.f}, {200.f, 70.f}, on_menu(&menu::close_panel_msg));
    m_.btn_help = button(b, "btn_help", "راهنما", {0.5f, 1.f}, {-250.f, -24.f}, {200.f, 70.f},
                         on_menu(&menu::close_panel_msg), colour_button_quiet).handle();
    m_.btn_retry = button(b, "btn_retry", "تلاش دوباره", {0.5f, 1.f}, {250.f, -24.f}, {200.f, 70.f},
                          on_menu(&menu::retry_base_data), colour_button_quiet).handle();
    // Both extra buttons start hidden, so a plain alert offers just the closing one. The handles
    // are used without a test because the objects were created a few lines above.
    m_.btn_help.get()->set_active(false);
    m_.btn_retry.get()->set_active(false);
  }

  menu& m_;
  engine::ui_system& ui_;
  engine::ref<menu> self_;
};

}  // namespace

void build_menu_screen(menu& m) {
  auto* ui = m.owner_world().find_system<engine::ui_system>();
  if (!ui) {
    // Without a UI system the function only warns and returns. None of the menu's handles are
    // filled then, so code using them has to cope with empty ones.
    m.owner_world().log().warning("menu: no UI system; the menu has no screen");
    return;
  }
  screen_builder(m, *ui).build();
}

}  // namespace game
