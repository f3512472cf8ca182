// The shop's panel in the menu's headless world (a real profile, no server) with the game's own
// missile records and the server's catalogue, behind a recording stand-in for the menu's screen.
#include "game/menu/menu_shop.hpp"

#include <gtest/gtest.h>

#include "engine/ui/builders.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/data/catalogue.hpp"
#include "game/data/content.hpp"
#include "game/data/profile_keys.hpp"
#include "game/menu/missile_shop.hpp"
#include "game/menu/reward_unlock.hpp"
#include "tests/game/menu/menu_fixture.hpp"

namespace game {
namespace {

using S = safe_calculator;

using test::recording_view;

// Runs the real shop over a real profile, with the surrounding menu replaced by recording_view.
// SetUp() loads the missile records and unpacks the server's catalogue into the profile; open()
// then builds the shop and reward panels on that data. Tests may change the profile between the
// two steps, and they call open() before using shop_, reward_, camera_ or element(). They act
// mostly through taps and check the elements, the stored values and what the view recorded.
class menu_shop_test : public test::menu_world {
protected:
  void SetUp() override {
    make_dir();
    add_systems([](engine::world& w) -> engine::render_system& {
      return w.add_system<engine::render_system>(w, engine::render_options{});
    });
    auto content = load_content(content_dir());
    ASSERT_TRUE(content) << content.error;
    records_ = content.value->missiles.missiles;
    // One record per known id. The cards, models and camera poses are all found by a record's
    // position in this list.
    ASSERT_EQ(records_.size(), keys::missile_ids.size());
    // The server's catalogue, as a first start receives it: figures, ranges and the first stock.
    const auto catalogue = read_content_file(content_dir() / "server" / "missiles.json");
    ASSERT_TRUE(catalogue);
    ASSERT_TRUE(unpack_missile_catalogue(prefs(), *catalogue));
  }

  // The shop on the menu's object, its panel on a canvas and the reward panel above, built as
  // the menu builds them, then opened.
  void open(bool open_shop = true) {
    engine::object& canvas = ui().create_canvas("menu", 0);
    canvas.get<engine::canvas>()->reference = {1280.f, 720.f};
    auto& panel = engine::create_panel(canvas, "panel_item", {0.f, 0.f, 0.f, 0.f});
    // The panel starts hidden, so it is open_panel_item() that has to bring it up.
    panel.owner().set_active(false);
    view_.panels[panel_shop] = panel.owner().handle();
    // The higher order, 30 against 0, puts the reward panel above the shop, so it covers the shop
    // while it is shown.
    engine::object& overlay = ui().create_canvas("menu_reward", 30);
    overlay.get<engine::canvas>()->reference = {1280.f, 720.f};
    camera_ = &w().create("menu_camera");
    // The menu's own view. The glide test expects the camera back at exactly this point after the
    // shop is left.
    camera_->set_position({0.f, 5.f, -20.f});
    engine::object& owner = w().create("menu");
    reward_ = &owner.add<reward_unlock>();
    shop_ = &owner.add<menu_shop>();
    shop_->view = &view_;
    // The records have to be in place before build(), and the same goes for the view.
    shop_->all_missiles = records_;
    reward_->build(overlay);
    shop_->build(panel.owner(), camera_->handle());
    frame();
    if (open_shop) {
      shop_->open_panel_item();
      frame();
    }
  }

  // A missing element is reported as a failure, and the menu object is returned so that there is
  // something to refer to. That object exists only after open().
  engine::object& element(const std::string& name) {
    engine::object* o = ui().find_element(name);
    if (!o) {
      ADD_FAILURE() << "no element " << name;
      return *w().find("menu");
    }
    return *o;
  }
  std::string text_of(const std::string& name) { return element(name).get<engine::ui_text>()->text; }
  btn_choose_item_shop& card(const std::string& id) { return *element("card_" + id).get<btn_choose_item_shop>(); }
  std::string card_count(const std::string& id) { return card(id).txt_count.get()->text; }
  // Reads the image's own flag, so the answer does not depend on whether the card's panel is
  // visible.
  bool card_locked(const std::string& id) { return card(id).lock_img.get()->active_self(); }
  int index_of(const std::string& id) {
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i].uniq_key == id) return int(i);
    ADD_FAILURE() << "no record " << id;
    return 0;
  }
  // Looks the record up in the shop's list, not in records_, so that tests compare the screen with
  // the figures the shop itself works from.
  const strct_missile_details& record(const std::string& id) { return shop_->all_missiles[size_t(index_of(id))]; }
  void select(const std::string& id) { tap("card_" + id); }

  std::vector<strct_missile_details> records_;
  recording_view view_;
  engine::object* camera_ = nullptr;
  menu_shop* shop_ = nullptr;
  reward_unlock* reward_ = nullptr;
};

TEST_F(menu_shop_test, opening_shows_panel_3_with_a_card_per_kind_and_its_stock) {
  open();
  ASSERT_FALSE(view_.shown_panels.empty());
  EXPECT_EQ(view_.shown_panel(), int(panel_shop));
  for (const auto& r : records_) {
    SCOPED_TRACE(r.uniq_key);
    ASSERT_TRUE(shown("card_" + r.uniq_key));
    EXPECT_EQ(card_count(r.uniq_key), std::to_string(prefs().get_int(keys::missile_stock(r.uniq_key))));
    EXPECT_EQ(card(r.uniq_key).nm, index_of(r.uniq_key));
  }
  // The catalogue's first stock reached the cards, not the scene's.
  EXPECT_NE(card_count("oghab"), "0");
  // Every card lies inside the cards' viewport at 1280x720: none is cut off.
  const auto view_rect = element("list_btn_item").get<engine::rect_transform>()->screen_rect();
  for (const auto& r : records_) {
    const auto rc = element("card_" + r.uniq_key).get<engine::rect_transform>()->screen_rect();
    EXPECT_TRUE(glm::all(glm::greaterThanEqual(rc.min, view_rect.min - 0.5f))) << r.uniq_key;
    EXPECT_TRUE(glm::all(glm::lessThanEqual(rc.max, view_rect.max + 0.5f))) << r.uniq_key;
  }
}

TEST_F(menu_shop_test, lock_images_follow_the_stars_and_the_unlock_all_flag) {
  struct profile_case {
    const char* name;
    int stars;
    int allslot;
  };
  // The cases sit on the edges of the rule. Six stars against a need of 6 unlocks, 14 against 15
  // does not, and allslot 1 unlocks everything even with no stars.
  for (const profile_case c : {profile_case{"no stars", 0, 0}, profile_case{"exactly fajr_slow's need", 6, 0},
                               profile_case{"one short of shahab's need", 14, 0}, profile_case{"unlock-all", 0, 1}}) {
    SCOPED_TRACE(c.name);
    S::SetSecureInt(prefs(), keys::all_diamonds, c.stars);
    prefs().set_int(keys::allslot, c.allslot);
    // The first case builds the shop; the later ones reopen the same one, which shows that opening
    // reads the stars and the flag afresh.
    if (!shop_)
      open();
    else
      shop_->open_panel_item();
    for (const auto& r : records_) {
      const bool locked = c.allslot != 1 && c.stars < r.nm_diamond_need;
      EXPECT_EQ(card_locked(r.uniq_key), locked) << r.uniq_key << " needs " << r.nm_diamond_need;
    }
  }
  // Pins the two needs that the case names rest on. If the records change, these lines fail and
  // the cases above need new star counts.
  EXPECT_EQ(record("fajr_slow").nm_diamond_need, 6);
  EXPECT_EQ(record("shahab").nm_diamond_need, 15);
}

TEST_F(menu_shop_test, selecting_a_card_colours_it_shows_its_model_and_its_figures) {
  open();
  select("fajr");
  const int fajr = index_of("fajr");
  EXPECT_EQ(shop_->nm_missile, fajr);
  for (const auto& r : records_) {
    SCOPED_TRACE(r.uniq_key);
    const glm::vec4 bg = card(r.uniq_key).bg.get()->color;
    EXPECT_EQ(bg,
              r.uniq_key == "fajr" ? glm::vec4(1.f, 0.92156863f, 0.015686275f, 1.f) : glm::vec4(0.f, 0.f, 0.f, 1.f));
    // Exactly one model is active at a time, the selected kind's, so choosing a card also has to
    // hide the model shown before.
    EXPECT_EQ(shop_->models[size_t(index_of(r.uniq_key))].get()->active_self(), r.uniq_key == "fajr");
  }
  const auto& m = record("fajr");
  EXPECT_EQ(text_of("txt_name_missile"), m.displayname);
  EXPECT_EQ(text_of("txt_special_missile"), m.special_txt);
  EXPECT_EQ(text_of("txt_give_count_missile"), std::to_string(m.give_count_missile));
  EXPECT_EQ(text_of("txt_cost_missile"), std::to_string(m.nm_money_need));
  EXPECT_TRUE(shown("img_money"));
  EXPECT_FALSE(shown("btn_lock"));
  // A bar is the kind's figure as a share of the largest in the catalogue, which was stored in the
  // profile when the catalogue was unpacked. The kind with the largest damage would fill it to 1.
  EXPECT_FLOAT_EQ(element("missile_power_bar").get<engine::ui_image>()->fill_amount,
                  m.damage / prefs().get_float(keys::max_missile_damage));
  EXPECT_FLOAT_EQ(element("missile_speed_bar").get<engine::ui_image>()->fill_amount,
                  m.speed / prefs().get_float(keys::max_missile_speed));
  EXPECT_FLOAT_EQ(element("missile_radius_bar").get<engine::ui_image>()->fill_amount,
                  m.radius / prefs().get_float(keys::max_missile_radius));
  EXPECT_GT(view_.money_refreshes, 0);
}

TEST_F(menu_shop_test, bars_with_no_catalogue_maximum_divide_by_the_largest_record) {
  // Both zero and a negative maximum count as missing. They are set before open(), so the shop
  // never sees the usable values. The fallback is the largest figure among the shop's own records,
  // which keeps the share at 1 or below.
  prefs().set_float(keys::max_missile_damage, 0.f);
  prefs().set_float(keys::max_missile_speed, -1.f);
  open();
  select("fajr");
  float top_damage = 0, top_speed = 0;
  for (const auto& r : shop_->all_missiles)
    top_damage = std::max(top_damage, r.damage), top_speed = std::max(top_speed, r.speed);
  EXPECT_FLOAT_EQ(element("missile_power_bar").get<engine::ui_image>()->fill_amount,
                  record("fajr").damage / top_damage);
  EXPECT_FLOAT_EQ(element("missile_speed_bar").get<engine::ui_image>()->fill_amount, record("fajr").speed / top_speed);
}

TEST_F(menu_shop_test, buying_through_btn_buy_adds_the_pack_shows_the_reward_and_uploads) {
  open();
  select("fajr");
  const auto& m = record("fajr");
  // Exactly the price, the smallest sum that buys; the purchase has to leave 0. The second attempt
  // further down has one coin less and is refused.
  S::SetSecureInt(prefs(), keys::money, m.nm_money_need);
  // Stock and pack size are read from the profile before the tap. Afterwards the stock would
  // already include the pack, and both the count and the text in the reward panel are built from
  // the old number.
  const int before = prefs().get_int("fajr_count");
  const int pack = prefs().get_int("fajr_give_count");
  tap("btn_buy");
  EXPECT_EQ(prefs().get_int(keys::money), 0);
  EXPECT_EQ(prefs().get_int("fajr_count"), before + pack);
  EXPECT_EQ(card_count("fajr"), std::to_string(before + pack));
  EXPECT_TRUE(reward_->shown());
  EXPECT_EQ(text_of("txt_desc"), "از <color=#9F0610>" + std::to_string(before) +
                                     "</color><color=#FFFFFF>  به  </color><color=#105B00>" +
                                     std::to_string(before + pack) + "</color>\n" + std::to_string(pack) + " " +
                                     m.displayname + " اضافه شد");
  EXPECT_EQ(element("img_item").find_child("body")->get<engine::ui_image>()->color, pic_card(m).paint);
  EXPECT_EQ(view_.uploads, 1);
  EXPECT_TRUE(view_.alerts.empty());
  // The purchase is on disk: a crash now keeps it.
  EXPECT_EQ(stored_int("fajr_count"), before + pack);
  EXPECT_EQ(stored_int(keys::money), 0);
  // The card stays selected after the rebuild.
  EXPECT_EQ(card("fajr").bg.get()->color, glm::vec4(1.f, 0.92156863f, 0.015686275f, 1.f));
  bool reward_event = false;
  // The reward panel also has to announce itself in the event log, with its name and as shown. One
  // matching event is enough, whatever other panel events were captured.
  for (const auto& e : events("panel")) reward_event |= e["name"] == "panel_reward" && e["shown"] == true;
  EXPECT_TRUE(reward_event);

  tap("btn_close_reward");
  EXPECT_FALSE(reward_->shown());
  // Now one short of the next pack.
  S::SetSecureInt(prefs(), keys::money, m.nm_money_need - 1);
  tap("btn_buy");
  EXPECT_EQ(prefs().get_int("fajr_count"), before + pack);
  EXPECT_FALSE(reward_->shown());
  ASSERT_EQ(view_.alerts.size(), 1u);
  EXPECT_EQ(view_.alerts[0], "پول شما کافی نیست");
  EXPECT_EQ(view_.uploads, 2);
}

TEST_F(menu_shop_test, a_locked_kind_shows_its_lock_and_cannot_be_bought) {
  open();
  select("shahab");
  const auto& m = record("shahab");
  ASSERT_GT(m.nm_diamond_need, 0);
  // More than enough money, so a refusal can only be due to the stars.
  S::SetSecureInt(prefs(), keys::money, 100000);
  const int before = prefs().get_int("shahab_count");
  ASSERT_TRUE(shown("btn_lock"));
  EXPECT_EQ(text_of("txt_lock"), lock_text(m.nm_diamond_need));
  // The lock lies over the buy button: a tap there reads the lock.
  tap("btn_buy");
  // The tap above stops at the lock, so this calls the purchase directly. It has to refuse by
  // itself as well, which makes two alerts with the same text, one for each attempt.
  shop_->buy();
  ASSERT_EQ(view_.alerts.size(), 2u);
  EXPECT_EQ(view_.alerts[0], lock_text(m.nm_diamond_need));
  EXPECT_EQ(view_.alerts[1], lock_text(m.nm_diamond_need));
  EXPECT_EQ(prefs().get_int("shahab_count"), before);
  EXPECT_EQ(prefs().get_int(keys::money), 100000);
  EXPECT_EQ(prefs().get_int(keys::ban), 0);
  EXPECT_FALSE(reward_->shown());

  // With exactly the stars it needs (won since: the shop opens again), the same kind sells.
  S::SetSecureInt(prefs(), keys::all_diamonds, m.nm_diamond_need);
  // The stars changed while the shop was open; opening it again brings the locks up to date. A
  // need met exactly is enough, as the comparison is strictly less than.
  shop_->open_panel_item();
  select("shahab");
  EXPECT_FALSE(shown("btn_lock"));
  EXPECT_FALSE(card_locked("shahab"));
  tap("btn_buy");
  EXPECT_TRUE(reward_->shown());
  EXPECT_EQ(prefs().get_int("shahab_count"), before + prefs().get_int("shahab_give_count"));
}

TEST_F(menu_shop_test, a_kind_not_sold_for_money_says_so_and_its_button_does_nothing) {
  // Plenty of stars and money, so neither a lock nor a short purse can be the reason that nothing
  // is sold.
  S::SetSecureInt(prefs(), keys::all_diamonds, 1000);
  S::SetSecureInt(prefs(), keys::money, 100000);
  open();
  ASSERT_TRUE(record("f14").must_externalbuy);
  select("f14");
  EXPECT_TRUE(shown("txt_not_for_money"));
  EXPECT_EQ(text_of("txt_not_for_money"), text_not_for_money);
  EXPECT_FALSE(shown("price_line"));
  EXPECT_FALSE(element("btn_buy").get<engine::button>()->interactable);
  const int before = prefs().get_int("f14_count");
  tap("btn_buy");
  EXPECT_EQ(prefs().get_int("f14_count"), before);
  EXPECT_EQ(prefs().get_int(keys::money), 100000);
  // Back on a kind sold for money, the price returns.
  select("fajr");
  EXPECT_FALSE(shown("txt_not_for_money"));
  EXPECT_TRUE(shown("price_line"));
  EXPECT_TRUE(element("btn_buy").get<engine::button>()->interactable);
}

TEST_F(menu_shop_test, the_camera_glides_to_the_selected_kind_and_a_new_glide_stops_the_old) {
  open();
  const camera_pose first = shop_->pos_cam[size_t(shop_->nm_missile)];
  // 200 steps of one frame each close in on the pose.
  for (int i = 0; i < 210; ++i) frame();
  // Each step leaves 11/12 of the distance at 60 frames a second. After 200 steps that is about
  // 3e-8 of the start, far below this tolerance.
  EXPECT_LT(glm::distance(camera_->position(), first.position), 1e-3f);
  // The absolute value is needed because a quaternion and its negative describe the same rotation.
  EXPECT_GT(std::abs(glm::dot(camera_->rotation(), first.rotation)), 1.f - 1e-5f);
  // The glide also ends by itself: 210 frames outlast its 200 steps.
  EXPECT_FALSE(shop_->court_cam.running());

  select("karar");
  // A copy of the handle, because the next selection puts a new glide into court_cam and the old
  // one could no longer be asked about. If both ran on, they would pull the camera towards two
  // poses.
  const engine::task_handle karar_glide = shop_->court_cam;
  EXPECT_TRUE(karar_glide.running());
  for (int i = 0; i < 10; ++i) frame();
  select("ghadr");
  EXPECT_FALSE(karar_glide.running());
  EXPECT_TRUE(shop_->court_cam.running());
  const camera_pose ghadr = shop_->pos_cam[size_t(index_of("ghadr"))];
  for (int i = 0; i < 210; ++i) frame();
  EXPECT_LT(glm::distance(camera_->position(), ghadr.position), 1e-3f);
  // The pose looks at the kind's model.
  const glm::vec3 model_at = shop_->models[size_t(index_of("ghadr"))].get()->position();
  // A dot product above 0.999 means the view is less than about 2.6 degrees off the model's
  // centre.
  EXPECT_GT(glm::dot(camera_->forward(), glm::normalize(model_at - camera_->position())), 0.999f);

  // Each step closes frame time x 5 of what remains: a twelfth at 60 frames a second.
  const glm::vec3 from = camera_->position();
  shop_->nm_missile = index_of("fajr");
  // Called directly and with no frame after it, so the camera has taken just the glide's first
  // step when it is measured. With 12 units to go, that step covers 12 * 5 / 60 = 1 unit.
  shop_->show_missile();
  const glm::vec3 to = shop_->pos_cam[size_t(index_of("fajr"))].position;
  const glm::vec3 expected = from + (to - from) * (5.f / 60.f);
  EXPECT_LT(glm::distance(camera_->position(), expected), 1e-3f);

  // Leaving the shop takes the camera back to the menu's own view.
  tap("btn_close_item");
  EXPECT_EQ(view_.shown_panel(), int(panel_main));
  for (int i = 0; i < 210; ++i) frame();
  EXPECT_LT(glm::distance(camera_->position(), glm::vec3(0.f, 5.f, -20.f)), 1e-3f);
}

TEST_F(menu_shop_test, a_new_catalogue_reaches_an_open_shop) {
  open();
  select("fajr");
  prefs().set_string("fajr_fa_name", "فجر نو");
  S::SetSecureInt(prefs(), "fajr_money_need", 77);
  S::SetSecureInt(prefs(), "fajr_diamond_need", 500);
  // Changing the profile alone is not relied on to update the screen; this call tells the open
  // shop to read it again. The selection stays on fajr, so its name, price and lock can be checked
  // at once. The profile has no 500 stars, so the kind locks.
  shop_->missiles_changed();
  frame();
  EXPECT_EQ(text_of("txt_name_missile"), "فجر نو");
  EXPECT_EQ(text_of("txt_cost_missile"), "77");
  EXPECT_TRUE(card_locked("fajr"));
  EXPECT_TRUE(shown("btn_lock"));
}

}  // namespace
}  // namespace game
