// The shop's panel, laid out at 1280x720 like the rest of the menu: the cards on the right, the
// selected kind's figures, price and buy button on the left, and between them the screen left
// clear for the kind's model, which stands in the menu's world.
#include "game/menu/menu_shop.hpp"

#include <algorithm>

#include <glm/gtc/constants.hpp>

#include "engine/prefs/profile_system.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/builders.hpp"
#include "game/data/profile_keys.hpp"
#include "game/looks/missile_look.hpp"
#include "game/menu/menu.hpp"
#include "game/menu/menu_panels.hpp"
#include "game/menu/missile_shop.hpp"

namespace game {

namespace {

using namespace menu_ui;

constexpr glm::vec2 top_left{0.f, 0.f}, top_right{1.f, 0.f}, top_mid{0.5f, 0.f}, centre{0.5f, 0.5f},
    right_mid{1.f, 0.5f}, bottom_mid{0.5f, 1.f};
constexpr glm::vec4 colour_disabled{0.4f, 0.4f, 0.42f, 1.f};
constexpr glm::vec4 colour_column{0.05f, 0.08f, 0.14f, 0.88f};
constexpr glm::vec4 colour_plate{0.1f, 0.14f, 0.22f, 1.f};
constexpr glm::vec4 colour_bar_back{0.f, 0.f, 0.f, 0.55f};
// The card backgrounds: the selected card's and every other's.
constexpr glm::vec4 colour_card_selected{1.f, 0.92156863f, 0.015686275f, 1.f};
constexpr glm::vec4 colour_card{0.f, 0.f, 0.f, 1.f};

constexpr glm::vec2 card_size{100.f, 94.f};
constexpr float card_gap = 6.f;
constexpr int card_columns = 4;
// Four cards and three gaps make 4 * 100 + 3 * 6 = 418, the width also written out for the totals
// plate above the list; change both together.
constexpr glm::vec2 cards_size{card_columns * card_size.x + (card_columns - 1) * card_gap, 600.f};
// From a margin of 16 the column ends at x = 446, while the cards start at 1280 - 16 - 418 = 846.
// That leaves 400 units clear for the model at the reference width, and more on a wider screen.
constexpr glm::vec2 column_size{430.f, 600.f};
constexpr float panel_top = 100.f;

// The showcase stands apart from whatever else the menu's world shows: one kind beside the next
// along +X, each seen from the side with its nose to the screen's left.
constexpr glm::vec3 showcase_origin{0.f, 0.f, 400.f};
constexpr float showcase_spacing = 40.f;
constexpr float model_span = 2.2f;

// The glide: how many steps, how far apart, and how fast it closes in.
constexpr int glide_steps = 200;
constexpr double glide_step_seconds = 0.01;
constexpr float glide_rate = 5.f;

engine::ui_image& stretched(engine::object& parent, std::string name, glm::vec4 colour, float inset = 0.f) {
  // The size of 10 by 10 is a placeholder: the stretch on the next line ties the picture to its
  // parent's edges, less the inset.
  auto& i = engine::create_image(parent, std::move(name), {10.f, 10.f}, colour);
  i.owner().get<engine::rect_transform>()->stretch(inset, inset, inset, inset);
  // These pictures lie over a card's button, so they have to let the pointer through or the card
  // could not be pressed.
  i.raycast_target = false;
  return i;
}

// A padlock of `size` (its body and shackle) under `parent`.
void padlock(engine::object& parent, glm::vec2 anchor, glm::vec2 at, float size) {
  engine::object& lock = engine::create_element(parent, "padlock", {size, size});
  place(lock, anchor, at, {size, size});
  // For a size of 60 the bar is 8.4 thick. The posts stand at -15 and 15, and the top piece is 30
  // + 8.4 = 38.4 wide, so it reaches their outer edges. The posts are 30 high and the body 33,
  // which overlap by 3 and leave no gap.
  const float bar = size * 0.14f;
  image(lock, "lock_body", bottom_mid, {0.f, 0.f}, {size * 0.8f, size * 0.55f}, colour_gold);
  image(lock, "lock_shackle_left", top_mid, {-size * 0.25f, 0.f}, {bar, size * 0.5f}, colour_gold);
  image(lock, "lock_shackle_right", top_mid, {size * 0.25f, 0.f}, {bar, size * 0.5f}, colour_gold);
  image(lock, "lock_shackle_top", top_mid, {0.f, 0.f}, {size * 0.5f + bar, bar}, colour_gold);
}

// A figure's row: its name on the right, its bar (filled from the right) on the left.
engine::ui_image& figure_bar(engine::object& column, std::string name, const char* word, float y) {
  label(column, name + "_label", word, 24.f, top_right, {-20.f, y}, {100.f, 34.f}, engine::text_align::right,
        colour_dim_text);
  // The offset of 7 centres the bar of 20 on its word, whose row is 34 high.
  engine::ui_image& back = image(column, name + "_back", top_right, {-130.f, y + 7.f}, {280.f, 20.f}, colour_bar_back);
  engine::ui_image& fill = stretched(back.owner(), std::move(name), colour_gold, 2.f);
  // Filling starts from the right, in the reading direction. The bar stays at zero until
  // set_txt_missile gives it a value.
  fill.fill = engine::fill_method::horizontal;
  fill.origin = engine::fill_origin::right;
  fill.fill_amount = 0.f;
  return fill;
}

// Writes a text if its element still exists and silently does nothing otherwise, so callers need
// no test of their own.
template <class T> void set(const engine::ref<T>& r, const std::string& s) {
  if (auto* t = r.get()) t->text = s;
}

}  // namespace

item_picture pic_card(const strct_missile_details& m) { return {missile_colour(m)}; }

void btn_choose_item_shop::select_item() {
  if (auto* s = mymenu.get()) {
    // The index must be set before show_missile, which reads it for the model, the frames, the
    // camera and the figures. That call repaints the existing cards without rebuilding them, so
    // the card whose click is running is not destroyed here.
    s->nm_missile = nm;
    s->show_missile();
  }
}

// The world must have a profile_system before the shop is used: the result of the search is
// dereferenced without a test.
engine::pref_store& menu_shop::prefs() const { return owner_world().find_system<engine::profile_system>()->store(); }

profile menu_shop::checked_profile() const {
  engine::world* w = &owner_world();
  auto back_to_start = [w] {
    // Loads the start-up scene only where the world has one; elsewhere the callback does nothing.
    if (w->scenes().has_scene(engine::scene_manager::start_up)) w->scenes().load(engine::scene_manager::start_up);
  };
  // The world's profile, not this shop: a ban's scene change may end the shop first.
  auto write = [w] { return w->find_system<engine::profile_system>()->flush(); };
  // Each call makes a new profile object over the same store, so what one of them wrote is there
  // for the next, as buy() relies on.
  return profile{prefs(), back_to_start, write};
}

const strct_missile_details* menu_shop::selected() const {
  // An empty list or an index outside it gives null, on which the callers return early. Otherwise
  // the pointer leads into all_missiles and must not be kept across a refill of that list.
  if (nm_missile < 0 || size_t(nm_missile) >= all_missiles.size()) return nullptr;
  return &all_missiles[size_t(nm_missile)];
}

bool menu_shop::shown() const {
  const auto* p = panel_.get();
  return p && p->active_in_hierarchy();
}

void menu_shop::build(engine::object& panel, engine::ref<engine::object> camera) {
  panel_ = panel.handle();
  cam = camera;
  // The pose to return to when the shop closes is taken here, once. The camera must therefore
  // already stand in the menu's normal view when build() runs.
  if (auto* c = cam.get()) home_ = {c->position(), c->rotation()};
  // A reward part assigned before build() is kept; only when there is none is it looked for on the
  // shop's own object.
  if (!reward_mngr)
    if (auto* r = owner().get<reward_unlock>()) reward_mngr = r->handle<reward_unlock>();
  // Has to come before build_showcase, which makes one model and one camera pose for each entry of
  // this list.
  set_variable_missile_data(prefs(), all_missiles);
  engine::ref<menu_shop> self = handle<menu_shop>();
  // Makes click handlers that hold a handle to the shop, so a press after the shop is gone has no
  // effect.
  auto on = [self](void (menu_shop::*f)()) {
    return [self, f] {
      if (auto* s = self.get()) (s->*f)();
    };
  };

  label(panel, "txt_title_shop", "فروشگاه موشک", 40.f, top_mid, {0.f, 18.f}, {420.f, 64.f}, engine::text_align::center,
        colour_gold);
  button(panel, "btn_close_item", "بازگشت", top_left, {16.f, 22.f}, {170.f, 58.f}, on(&menu_shop::close_panel_item),
         colour_button_quiet);
  // The player's totals, beside the title: what a price is weighed against.
  engine::object& totals =
      image(panel, "totals", top_right, {-16.f, 22.f}, {418.f, 58.f}, {0.f, 0.f, 0.f, 0.45f}).owner();
  label(totals, "txt_money_label", "پول", 24.f, right_mid, {-14.f, 0.f}, {60.f, 58.f}, engine::text_align::right,
        colour_dim_text);
  txt_money = label(totals, "txt_money_shop", "", 28.f, right_mid, {-80.f, 0.f}, {120.f, 58.f},
                    engine::text_align::right, colour_gold)
                  .handle<engine::ui_text>();
  label(totals, "txt_diamonds_label", "ستاره", 24.f, right_mid, {-216.f, 0.f}, {70.f, 58.f}, engine::text_align::right,
        colour_dim_text);
  txt_diamonds = label(totals, "txt_diamonds_shop", "", 28.f, right_mid, {-292.f, 0.f}, {110.f, 58.f},
                       engine::text_align::right, colour_gold)
                     .handle<engine::ui_text>();

  auto& cards = engine::create_scroll_list(panel, "list_btn_item", true, cards_size);
  cards.owner().get<engine::ui_image>()->color = {0.f, 0.f, 0.f, 0.f};
  place(cards.owner(), top_right, {-16.f, panel_top}, cards_size);
  // Rows scrolled beyond the 600 units of the list are cut off; otherwise they would be drawn over
  // the title and past the panel's lower edge.
  cards.owner().get<engine::rect_transform>()->clip_children = true;
  engine::object* content = cards.content.get();
  content->name = "content_btn_item";
  content->get<engine::list_layout>()->spacing = card_gap;
  content_btn_item = content->handle();

  engine::object& column =
      image(panel, "panel_missile_info", top_left, {16.f, panel_top}, column_size, colour_column).owner();
  txt_name_missile = label(column, "txt_name_missile", "", 40.f, top_mid, {0.f, 12.f}, {400.f, 60.f},
                           engine::text_align::center, colour_gold)
                         .handle<engine::ui_text>();
  missile_power_bar = figure_bar(column, "missile_power_bar", "قدرت", 86.f).handle<engine::ui_image>();
  missile_radius_bar = figure_bar(column, "missile_radius_bar", "شعاع", 128.f).handle<engine::ui_image>();
  missile_speed_bar = figure_bar(column, "missile_speed_bar", "سرعت", 170.f).handle<engine::ui_image>();
  auto& special =
      label(column, "txt_special_missile", "", 23.f, top_mid, {0.f, 218.f}, {390.f, 132.f}, engine::text_align::right);
  special.wrap = true;
  // Short texts start directly under the bars. The area ends at 218 + 132 = 350, just above the
  // offer at 362.
  special.valign = engine::vertical_align::top;
  txt_special_missile = special.handle<engine::ui_text>();

  // The offer: the pack and the price, or the line of a kind not sold for money.
  engine::object& price = engine::create_element(column, "price_line", {400.f, 96.f});
  place(price, top_mid, {0.f, 362.f}, {400.f, 96.f});
  price_line = price.handle();
  label(price, "txt_give_count_label", "تعداد در بسته:", 24.f, top_right, {-10.f, 0.f}, {170.f, 44.f},
        engine::text_align::right, colour_dim_text);
  txt_give_count_missile = label(price, "txt_give_count_missile", "", 28.f, top_right, {-186.f, 0.f}, {120.f, 44.f},
                                 engine::text_align::right)
                               .handle<engine::ui_text>();
  label(price, "txt_cost_label", "قیمت:", 24.f, top_right, {-10.f, 50.f}, {170.f, 44.f}, engine::text_align::right,
        colour_dim_text);
  // The coin stands before the figure, as the price is read: from the right.
  engine::object& coin = image(price, "img_money", top_right, {-186.f, 58.f}, {28.f, 28.f}, colour_gold).owner();
  txt_cost_missile = label(price, "txt_cost_missile", "", 28.f, top_right, {-222.f, 50.f}, {120.f, 44.f},
                           engine::text_align::right, colour_gold)
                         .handle<engine::ui_text>();
  image(coin, "img_money_inner", centre, {0.f, 0.f}, {14.f, 14.f}, {0.75f, 0.55f, 0.05f, 1.f});
  img_money = coin.handle();
  // Occupies the same place as the price line. set_txt_cost shows one and hides the other, so the
  // two are not visible together.
  auto& external = label(column, "txt_not_for_money", text_not_for_money, 26.f, top_mid, {0.f, 372.f}, {400.f, 80.f},
                         engine::text_align::center, colour_dim_text);
  external.wrap = true;
  external.owner().set_active(false);
  txt_not_for_money = external.handle<engine::ui_text>();

  // The button spans 504 to 578 in the column of 600. The lock below spans 362 to 588, starting
  // level with the price line, so it hides both. Moving the offer or the button means resizing the
  // lock too.
  btn_buy = button(column, "btn_buy", "خرید", bottom_mid, {0.f, -22.f}, {260.f, 74.f}, on(&menu_shop::buy),
                   colour_button, 32.f)
                .handle();

  // The lock covers the offer and the button: a locked kind shows what it needs instead.
  engine::object& lock = button(column, "btn_lock", "", bottom_mid, {0.f, -12.f}, {400.f, 226.f},
                                on(&menu_shop::show_lock_text), {0.02f, 0.03f, 0.06f, 1.f});
  // The label made by the button builder is not used: the wrapped line txt_lock below takes its
  // place and leaves room for the padlock.
  if (auto* l = lock.find_child("label")) l->set_active(false);
  padlock(lock, top_mid, {0.f, 26.f}, 60.f);
  auto& lock_line = label(lock, "txt_lock", "", 28.f, top_mid, {0.f, 104.f}, {380.f, 96.f});
  lock_line.wrap = true;
  lock_line.color = colour_gold;
  txt_lock = lock_line.handle<engine::ui_text>();
  lock.set_active(false);
  btn_lock = lock.handle();

  build_showcase();
  // An index set earlier is brought into the list. The test for an empty list is needed because
  // std::clamp requires the lower bound not to exceed the upper, which would be -1 here.
  if (!all_missiles.empty()) nm_missile = std::clamp(nm_missile, 0, int(all_missiles.size()) - 1);
}

void menu_shop::build_showcase() {
  engine::world& w = owner_world();
  engine::object& root = w.create("shop_showcase");
  root.set_position(showcase_origin);
  engine::mesh_handle stand;
  if (auto* r = w.find_system<engine::render_system>())
    stand = r->register_mesh("shop_stand", engine::make_cylinder(1.f, 0.2f, 24));
  // Both lists are filled once per kind in the loop, so position i means the same kind in models,
  // pos_cam and all_missiles. show_missile and change_cam depend on that.
  models.clear();
  pos_cam.clear();
  for (size_t i = 0; i < all_missiles.size(); ++i) {
    const strct_missile_details& m = all_missiles[i];
    const missile_look look = make_missile_look(w, m);
    const glm::vec3 at = showcase_origin + glm::vec3(float(i) * showcase_spacing, 0.f, 0.f);
    engine::object& model = w.create("model_" + m.uniq_key, &root);
    // In the rotation that follows, the right factor acts first: it raises the nose by 0.18
    // radians about X, and then the quarter turn about Y swings it from +Z to +X. Swapping the
    // factors would roll the model instead of raising it.
    model.set_position(at);
    // Nose to +X, a little raised, as if on its launch rail.
    model.set_rotation(glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0)) *
                       glm::angleAxis(-0.18f, glm::vec3(1, 0, 0)));
    add_missile_model(model, look);
    // The generated model is about 2.2 of its length units long.
    const float span = model_span * look.length;
    // The stand is a child of the model, so it appears and disappears with it. Its position and
    // its identity rotation are set in world terms, which keeps it upright under the tilted
    // missile.
    engine::object& base = w.create("stand", &model);
    base.set_position(at - glm::vec3(0.f, 0.3f * span, 0.f));
    base.set_rotation(glm::quat(1.f, 0.f, 0.f, 0.f));
    base.local_scale = glm::vec3(0.3f * span, 0.5f, 0.3f * span);
    auto& r = base.add<engine::mesh_renderer>();
    r.mesh = stand;
    engine::material metal;
    metal.base_color = {0.18f, 0.2f, 0.24f, 1.f};
    r.materials = {metal};
    model.set_active(false);
    models.push_back(model.handle());
    // Seen from the side, a little above, far enough that the whole kind fits the clear middle
    // (a third of the screen's width).
    const float distance = 2.2f * span + 2.f;
    // This object serves to work out the view: look_at gives the rotation, and the pose is copied
    // into pos_cam. For a length of 1 the span is 2.2, so the eye stands 2.2 * 2.2 + 2 = 6.84 back
    // and about 2.05 up.
    engine::object& eye = w.create("pos_cam_" + m.uniq_key, &root);
    eye.set_position(at + glm::vec3(0.f, 0.3f * distance, -distance));
    eye.look_at(at);
    pos_cam.push_back({eye.position(), eye.rotation()});
  }
}

void menu_shop::open_panel_item() {
  if (view) view->show_panel(panel_shop);
  // The cards come first, because show_missile colours the frames of the cards that exist at that
  // moment.
  set_all_missile_btn_shop();
  show_missile();
}

void menu_shop::close_panel_item() {
  if (view) view->show_panel(panel_main);
  // Back to the menu's own view.
  glide_to(home_);
}

void menu_shop::missiles_changed() {
  set_variable_missile_data(prefs(), all_missiles);
  // A closed shop takes only the new data; open_panel_item rebuilds the cards and texts from it
  // anyway.
  if (!shown()) return;
  set_all_missile_btn_shop();
  set_txt_missile();
}

void menu_shop::set_all_missile_btn_shop() {
  engine::object* content = content_btn_item.get();
  if (!content) return;
  // Hidden at once, so that nothing finds the old cards before the frame ends and frees them.
  for (engine::object* old : std::vector<engine::object*>(content->children())) {
    old->set_active(false);
    owner_world().destroy(*old);
  }
  const engine::pref_store& p = prefs();
  engine::object* row = nullptr;
  for (size_t i = 0; i < all_missiles.size(); ++i) {
    const strct_missile_details& m = all_missiles[i];
    // Indices 0, 4, 8 and so on open a new row, so five kinds give one row of four and one of a
    // single card. Index 0 always opens one, which is why `row` is set before its first use.
    if (i % card_columns == 0) {
      row = &engine::create_element(*content, "row_" + std::to_string(i / card_columns), {cards_size.x, card_size.y});
      auto& across = row->add<engine::list_layout>();
      across.vertical = false;
      across.spacing = card_gap;
      // The row keeps its full width of 418 even when it holds fewer than four cards.
      across.fit_content = false;
    }
    auto& b = engine::create_button(*row, "card_" + m.uniq_key, "", card_size, 16.f);
    engine::object& card = b.owner();
    if (auto* l = card.find_child("label")) l->set_active(false);
    // The button's own picture is made clear, so the look of the card comes from the background
    // and the plate laid over it.
    card.get<engine::ui_image>()->color = {0.f, 0.f, 0.f, 0.f};
    auto& c = card.add<btn_choose_item_shop>();
    c.mymenu = handle<menu_shop>();
    c.nm = int(i);
    // The background shows round the plate as the card's frame.
    c.bg = stretched(card, "bg", colour_card).handle<engine::ui_image>();
    engine::object& plate = stretched(card, "plate", colour_plate, 4.f).owner();
    engine::object& picture = create_item_picture(plate, "pic", {80.f, 32.f});
    place(picture, top_mid, {0.f, 5.f}, {80.f, 32.f});
    paint_item_picture(picture, pic_card(m));
    c.pic = picture.handle();
    // Long names take a second line.
    auto& name = label(plate, "txt_name", m.displayname, 15.f, top_mid, {0.f, 37.f}, {90.f, 32.f});
    name.wrap = true;
    name.line_spacing = 0.85f;
    // The stock is read once, when the card is made. A changed count therefore shows only after
    // the cards are rebuilt, as buy() does.
    c.txt_count = label(plate, "txt_count", std::to_string(p.get_int(keys::missile_stock(m.uniq_key))), 17.f,
                        {0.f, 1.f}, {4.f, -1.f}, {80.f, 20.f}, engine::text_align::left, colour_gold)
                      .handle<engine::ui_text>();
    // Over the plate only: a selected locked card keeps its bright frame.
    engine::object& lock = stretched(card, "lock_img", {0.f, 0.f, 0.f, 0.45f}, 4.f).owner();
    padlock(lock, {1.f, 1.f}, {-6.f, -4.f}, 18.f);
    // The overlay lets the pointer through, so a locked kind can still be selected and looked at.
    lock.set_active(chk_lock_missile(p, m));
    c.lock_img = lock.handle();
    engine::ref<btn_choose_item_shop> card_part = c.handle<btn_choose_item_shop>();
    b.on_click = [card_part] {
      if (auto* x = card_part.get()) x->select_item();
    };
  }
}

void menu_shop::show_missile() {
  // At most one model is active; an index outside the list hides them all.
  for (size_t i = 0; i < models.size(); ++i) show(models[i], int(i) == nm_missile);
  if (engine::object* content = content_btn_item.get()) {
    std::vector<btn_choose_item_shop*> cards;
    content->get_all_in_children(cards);
    for (auto* c : cards)
      if (auto* bg = c->bg.get()) bg->color = c->nm == nm_missile ? colour_card_selected : colour_card;
  }
  change_cam();
  set_txt_missile();
}

void menu_shop::set_txt_missile() {
  const strct_missile_details* m = selected();
  if (!m) return;
  const engine::pref_store& p = prefs();
  set(txt_name_missile, m->displayname);
  // One helper serves the three bars: the member pointer tells bar_fill which figure to read from
  // the list, next to the maximum stored in the profile under `max_key`.
  const auto fill = [&](const engine::ref<engine::ui_image>& bar, float value, std::string_view max_key,
                        float strct_missile_details::*figure) {
    if (auto* b = bar.get()) b->fill_amount = bar_fill(value, p.get_float(max_key), all_missiles, figure);
  };
  fill(missile_power_bar, m->damage, keys::max_missile_damage, &strct_missile_details::damage);
  fill(missile_radius_bar, m->radius, keys::max_missile_radius, &strct_missile_details::radius);
  fill(missile_speed_bar, m->speed, keys::max_missile_speed, &strct_missile_details::speed);
  set(txt_special_missile, m->special_txt);
  // The menu's own counters are refreshed along with the shop's, since both show the same stored
  // totals and would otherwise differ after a purchase.
  if (view) {
    view->set_txt_money();
    view->set_txt_diamonds();
  }
  set(txt_money, std::to_string(p.get_int(keys::money)));
  set(txt_diamonds, std::to_string(p.get_int(keys::all_diamonds)));
  set_txt_cost();
  check_lock();
}

void menu_shop::set_txt_cost() {
  const strct_missile_details* m = selected();
  if (!m) return;
  const bool for_money = !m->must_externalbuy;
  show(price_line, for_money);
  if (auto* t = txt_not_for_money.get()) t->owner().set_active(!for_money);
  if (auto* b = btn_buy.get()) {
    if (auto* button = b->get<engine::button>()) button->interactable = for_money;
    // A button that does nothing looks it.
    if (auto* img = b->get<engine::ui_image>()) img->color = for_money ? colour_button : colour_disabled;
  }
  // The pack and price texts keep their previous values for a kind not sold for money, which does
  // no harm because the line holding them has just been hidden.
  if (!for_money) return;
  set(txt_give_count_missile, std::to_string(m->give_count_missile));
  set(txt_cost_missile, std::to_string(m->nm_money_need));
  show(img_money, true);
}

void menu_shop::check_lock() {
  const strct_missile_details* m = selected();
  if (!m) return;
  const bool locked = chk_lock_missile(prefs(), *m);
  if (locked) set(txt_lock, lock_text(m->nm_diamond_need));
  // While shown, the lock lies over the buy button, so a press there opens the explanation from
  // show_lock_text instead of starting a purchase.
  show(btn_lock, locked);
}

void menu_shop::show_lock_text() {
  if (const strct_missile_details* m = selected(); m && view) view->show_alert_msg(lock_text(m->nm_diamond_need));
}

void menu_shop::change_cam() {
  // A negative index becomes a huge number in the cast and fails the test, so the camera then
  // stays where it is.
  if (size_t(nm_missile) < pos_cam.size()) glide_to(pos_cam[size_t(nm_missile)]);
}

void menu_shop::glide_to(const camera_pose& target) {
  // The running glide must end before another begins, or two tasks would pull the camera towards
  // different poses.
  court_cam.stop();
  if (cam) court_cam = start_task(chngpos_cam(target), "chngpos_cam");
}

// The target is taken by value because the coroutine goes on after glide_to has returned; a
// reference could then point to a pose that no longer exists.
engine::task menu_shop::chngpos_cam(camera_pose target) {
  for (int step = 0; step < glide_steps; ++step) {
    // Looked up again on every step, since the camera may be destroyed while the task waits. The
    // glide then simply ends.
    engine::object* c = cam.get();
    if (!c) co_return;
    // Each step covers a share of the remaining way, so the camera slows as it arrives. At 60
    // frames a second that share is about 0.0167 * 5 = 0.083. A frame longer than 0.2 seconds
    // would give more than 1, and the clamp below keeps it from overshooting.
    const float t = float(owner_world().clock().delta()) * glide_rate;
    c->set_position(glm::mix(c->position(), target.position, std::clamp(t, 0.f, 1.f)));
    c->set_rotation(glm::slerp(c->rotation(), target.rotation, std::clamp(t, 0.f, 1.f)));
    co_await engine::seconds{glide_step_seconds};
  }
}

void menu_shop::buy() {
  const strct_missile_details* m = selected();
  if (!m) return;
  // The decision and its message come from buy_with_money; this method only reacts to the outcome.
  // `m` stays valid through the whole method because the list of kinds is not refilled here.
  const buy_result r = buy_with_money(checked_profile(), *m);
  if (r.outcome == buy_outcome::bought) {
    // A purchase is kept at once: the money and the stock reach the file together.
    checked_profile().flush();
    if (auto* reward = reward_mngr.get()) reward->show_reward_manually(pic_card(*m), r.message);
    // New cards are needed for the new stock count. They start in the unselected colour, so
    // show_missile has to follow to mark the selected one again and refresh the totals.
    set_all_missile_btn_shop();
    show_missile();
  } else if (!r.message.empty() && view) {
    // A refusal reaches the player only if it carries a message; an empty one passes silently.
    view->show_alert_msg(r.message);
  }
  // The silent upload, whatever came of it; the menu sends it only for an account.
  if (view) view->upload_profile();
}

}  // namespace game
