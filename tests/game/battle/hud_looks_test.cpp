// What the HUD shows of the match as it runs: the counters' values, the border bar, the rampage
// banner, the score labels on the field, and the launchers' cancel zone, which must lie where
// nothing can be aimed at.
#include <optional>
#include <regex>

#include "engine/physics/camera_ray.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/ui_dump.hpp"
#include "game/battle/ambience/drag_cam.hpp"
#include "game/battle/hud/hud_tunables.hpp"
#include "game/battle/level/health_bar_mngr.hpp"
#include "hud_fixture.hpp"

using namespace game;
using namespace game::test;

namespace {

// The element of that name in the UI dump (depth first), as the dump shows it.
std::optional<nlohmann::json> dumped(const nlohmann::json& tree, const std::string& name) {
  for (const auto& e : tree) {
    if (e.value("name", "") == name) return e;
    if (e.contains("children"))
      if (auto found = dumped(e["children"], name)) return found;
  }
  return std::nullopt;
}

const glm::vec4 white{1, 1, 1, 1}, red{1, 0, 0, 1}, yellow{1, 235.f / 255.f, 4.f / 255.f, 1};

}  // namespace

class hud_looks_test : public hud_test {
protected:
  std::string dumped_text(const std::string& name) {
    auto e = dumped(engine::dump_ui_json(ui()), name);
    return e && e->contains("text") ? (*e)["text"].get<std::string>() : "<no text in " + name + ">";
  }
  glm::vec4 bar_colour() { return ui().find_element("marzbar")->get<engine::ui_image>()->color; }
  // A unit just before the border on lane `lane`, walking through it.
  ai_movement& runner(size_t lane) {
    const glm::vec3 p = ai().jaspawnner[lane]->position();
    return place("truck", {p.x, 0, -20}, lane);
  }
};

TEST_F(hud_looks_test, each_counter_value_holds_exactly_the_text_it_is_given_beside_its_word) {
  open(0, design(0, {}, {}, {}, 180));
  start_match();
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 150);
  game().scormngr.updatetxt(prefs());
  const int allowed = border().enemycount;
  runner(0);
  for (int i = 0; i < 300 && events("cross").empty(); ++i) w().frame(1.0 / 60.0);
  ASSERT_EQ(events("cross").size(), 1u);
  ASSERT_LT(timer().time, 179) << "a few seconds into a three-minute match";
  EXPECT_TRUE(std::regex_match(timer().txt_time, std::regex("0[12]:[0-5][0-9]"))) << timer().txt_time;
  struct row {
    const char* element;
    std::string text;
  };
  for (const row& r : {row{"txt_time", timer().txt_time},
                       {"txt_money", "150"},
                       {"txt_marz", std::to_string(allowed - 1)},
                       {"txt_time_label", "زمان"},
                       {"txt_money_label", "پول"},
                       {"txt_marz_label", "مرز"}})
    EXPECT_EQ(dumped_text(r.element), r.text) << r.element;
}

TEST_F(hud_looks_test, the_timer_value_is_mm_ss_from_the_frame_the_match_starts) {
  open(0, design(0, {}, {}, {}, 180));
  EXPECT_EQ(dumped_text("txt_time"), "03:00") << "before the start: the level's whole time";
  tap("btn_close_choose_missile");
  // The tap's release frame closes the hint and starts the timer: its first step runs at once.
  ui().feed_pointer(0, engine::pointer_kind::down, ui().find_element("btn_close_hint")->get<engine::rect_transform>()->screen_rect().center());
  w().frame(1.0 / 60.0);
  ui().feed_pointer(0, engine::pointer_kind::up, ui().pointer_position(0));
  w().frame(1.0 / 60.0);
  EXPECT_EQ(dumped_text("txt_time"), "02:59");
  EXPECT_EQ(timer().txt_time, "02:59");
}

TEST_F(hud_looks_test, the_border_bar_is_yellow_while_a_counted_unit_is_inside_red_at_its_crossing_then_white) {
  open(0, design(0, {}, {}, {}, 600));
  start_match();
  EXPECT_TRUE(shown("marzbar"));
  EXPECT_EQ(bar_colour(), white);
  runner(0);
  bool yellow_seen = false;
  for (int i = 0; i < 300 && events("cross").empty(); ++i) {
    w().frame(1.0 / 60.0);
    yellow_seen = yellow_seen || bar_colour() == yellow;
  }
  EXPECT_TRUE(yellow_seen);
  w().frame(1.0 / 60.0);
  EXPECT_EQ(bar_colour(), red);
  run(2.9);
  EXPECT_EQ(bar_colour(), red) << "for 3 s";
  run(0.2);
  EXPECT_EQ(bar_colour(), white);
  // The bar always shows what the border says.
  for (const glm::vec4 c : {red, yellow, white}) {
    border().marzbar = c;
    w().frame(1.0 / 60.0);
    EXPECT_EQ(bar_colour(), c);
  }
}

TEST_F(hud_looks_test, a_level_without_a_border_shows_no_border_bar) {
  for (int mode : {1, 2, 6}) {
    open(0, one_level(mode));
    start_match();
    EXPECT_FALSE(shown("marzbar")) << mode;
  }
}

TEST_F(hud_looks_test, the_rampage_banner_shows_its_line_for_three_seconds) {
  // A third of 9 s: the rampage starts once fewer than 3 s are left.
  open(0, design(0, {"truck"}, {}, {}, 9));
  start_match();
  EXPECT_FALSE(shown("rampage_banner"));
  for (int i = 0; i < 600 && !timer().rampage_activated; ++i) w().frame(1.0 / 60.0);
  ASSERT_TRUE(timer().rampage_activated);
  w().frame(1.0 / 60.0);
  EXPECT_TRUE(shown("rampage_banner"));
  EXPECT_EQ(dumped_text("txt_rampage"), hud_tune::txt_rampage);
  run(2.9);
  EXPECT_TRUE(shown("rampage_banner"));
  run(0.2);
  EXPECT_FALSE(shown("rampage_banner"));
}

TEST_F(hud_looks_test, score_labels_are_drawn_where_the_unit_died_upright_on_the_screen) {
  open(0, design(0, {}, {}, {}, 600));
  start_match();
  ai_movement& a = place("truck", {-8, 0, 20});
  ai_movement& b = place("truck", {20, 0, 0});
  run(1.0);
  a.take_damage(500, "fajr");
  run(0.4);
  const glm::vec3 where_b = b.owner().position();
  b.take_damage(500, "fajr");
  w().frame(1.0 / 60.0);
  auto labels = w().find_with_tag("score_label");
  ASSERT_EQ(labels.size(), 2u);
  struct row {
    const char* text;
    glm::vec4 colour;
  };
  const row rows[] = {{"20", white}, {"40", red}};
  auto* cam = game().mycam.get()->get<engine::camera>();
  const glm::ivec2 size = ui().screen_size();
  const engine::viewport vp{0, 0, float(size.x), float(size.y)};
  const auto& drawn = ui().build_world_list(cam->owner().position());
  for (size_t i = 0; i < 2; ++i) {
    score_show* s = labels[i]->get<score_show>();
    engine::ui_text* t = s->label();
    ASSERT_TRUE(t) << rows[i].text;
    EXPECT_EQ(t->text, rows[i].text);
    EXPECT_EQ(t->color, rows[i].colour) << rows[i].text;
    engine::object* canvas = t->owner().parent();
    bool listed = false;
    for (const auto& c : drawn)
      if (c.canvas == canvas) {
        listed = true;
        // Its up, as drawn, is the screen's up: the digits neither lean nor read mirrored.
        const auto at = engine::world_to_screen(cam->params(size), c.plane.centre(), vp);
        const auto above = engine::world_to_screen(cam->params(size), c.plane.centre() + c.plane.up_axis() * 20.f, vp);
        const auto right = engine::world_to_screen(cam->params(size), c.plane.centre() + c.plane.right_axis() * 20.f, vp);
        ASSERT_TRUE(at && above && right);
        EXPECT_NEAR(above->x, at->x, 0.25f) << rows[i].text;
        EXPECT_LT(above->y, at->y);
        EXPECT_GT(right->x, at->x);
      }
    EXPECT_TRUE(listed) << rows[i].text << ": on a world canvas the 3D pass draws";
  }
  EXPECT_LT(glm::distance(glm::vec2(labels[1]->position().x, labels[1]->position().z), glm::vec2(where_b.x, where_b.z)),
            1.f);
  const float first = labels[1]->get<score_show>()->label()->font_size;
  run(1.0);
  EXPECT_GT(labels[1]->get<score_show>()->label()->font_size, first) << "grows as it goes";
}

// The cancel zone over the sky: at several window sizes and at the rest and the extremes of the
// idle camera's sway, no spawn point, nor the top of any standing unit there, is under it, no ray
// through it meets the ground, the water or a unit, and it overlaps none of the counters. Flying
// kinds at the far row are clear of it with the camera at rest.
TEST_F(hud_looks_test, the_cancel_zone_lies_where_nothing_can_stand_or_be_aimed_at) {
  scene_.ambience = true;
  open(0);
  start_match();
  // The top of each kind's health bar above its ground point, standing and flying apart.
  float standing = 0.f, flying = 0.f;
  std::vector<const enemy_template*> kinds;
  for (const auto& t : ai().model_vehicle_spawn) kinds.push_back(&t);
  for (const auto& t : ai().model_navy_spawn) kinds.push_back(&t);
  for (const enemy_template* t : kinds) {
    ai_movement* u = ai().place_unit(*t, {0, 0, 0}, glm::quat(1, 0, 0, 0), ai().targettomove[0], false);
    const float top = u->my_healthbar->base_healthbar->position().y + 0.5f;
    float& tallest = u->model_base->local_position.y > 1.f ? flying : standing;
    tallest = std::max(tallest, top);
    w().destroy(u->owner());
  }
  ASSERT_GT(standing, 5.f);
  ASSERT_GT(flying, standing);
  engine::object* zone = game().bar.get()->img_cancel_shoot.get();
  ASSERT_TRUE(zone);
  zone->set_active(true);
  engine::object* rig = w().find("cam_rig");
  ASSERT_TRUE(rig && rig->get<drag_cam>());
  const float sway = rig->get<drag_cam>()->idleMaxAngle;
  rig->get<drag_cam>()->set_enabled(false);
  auto* cam = game().mycam.get()->get<engine::camera>();
  auto* physics = w().find_system<engine::physics_system>();
  const engine::layer_mask aimable = physics->mask({"ground", "water", "Default"});
  for (const glm::ivec2 size : {glm::ivec2{1280, 720}, glm::ivec2{1920, 1080}, glm::ivec2{1024, 768}}) {
    ui().set_screen_size(size);
    ui().layout();
    const engine::ui_rect r = zone->get<engine::rect_transform>()->screen_rect();
    const std::string at = std::to_string(size.x) + "x" + std::to_string(size.y);
    EXPECT_GT(r.width(), size.y * 0.2f) << at << ": a zone the finger can find";
    EXPECT_GT(r.height(), size.y * 0.05f) << at;
    for (const char* counter : {"txt_time_bg", "txt_marz_bg", "marzbar_bg", "txt_money_bg", "txt_level_bg", "btn_pause"}) {
      const engine::ui_rect c = ui().find_element(counter)->get<engine::rect_transform>()->screen_rect();
      const bool apart = c.max.x <= r.min.x || r.max.x <= c.min.x || c.max.y <= r.min.y || r.max.y <= c.min.y;
      EXPECT_TRUE(apart) << at << ": " << counter;
    }
    const engine::viewport vp{0, 0, float(size.x), float(size.y)};
    for (float pitch : {-sway, 0.f, sway})
      for (float yaw : {-sway, 0.f, sway}) {
        rig->local_rotation = drag_cam::euler(pitch, yaw);
        const engine::camera_params view = cam->params(size);
        const std::string pose = at + " pitch " + std::to_string(pitch) + " yaw " + std::to_string(yaw);
        std::vector<float> heights{0.f, standing};
        if (pitch == 0.f && yaw == 0.f) heights.push_back(flying);
        for (const auto& spawn : ai().jaspawnner)
          for (float height : heights) {
            auto s = engine::world_to_screen(view, spawn->position() + glm::vec3(0, height, 0), vp);
            ASSERT_TRUE(s) << pose;
            const bool inside = s->x >= r.min.x && s->x <= r.max.x && s->y >= r.min.y && s->y <= r.max.y;
            EXPECT_FALSE(inside) << pose << ": " << height << " above a spawn point at " << s->x << "," << s->y;
          }
        for (float fx : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
          for (float fy : {0.f, 0.5f, 1.f}) {
            const glm::vec2 p = glm::mix(r.min, r.max, glm::vec2(fx, fy));
            auto ray = engine::screen_ray(view, p.x, p.y, vp);
            ASSERT_TRUE(ray);
            EXPECT_FALSE(physics->raycast(*ray, aimable)) << pose << ": aimable at " << p.x << "," << p.y;
          }
      }
  }
}

TEST_F(hud_looks_test, a_release_over_the_cancel_zone_cancels_an_aim_already_set) {
  open(0, design(0, {}, {}, {}, 600), [](engine::pref_store& p) { p.set_int(keys::allslot, 1); });
  start_match();
  mooshaki_spawner& l = *game().bar.get()->list_missile_selected.front().get();
  const int stock = prefs().get_int(l.key_count);
  const float fuel = game().naftcount();
  ai_movement& u = place("truck", {0, 0, 10});
  auto* cam = game().mycam.get()->get<engine::camera>();
  const glm::ivec2 size = ui().screen_size();
  auto on_unit = engine::world_to_screen(cam->params(size), u.owner().position(),
                                         engine::viewport{0, 0, float(size.x), float(size.y)});
  ASSERT_TRUE(on_unit);
  w().frame(1.0 / 60.0);
  ui().feed_pointer(0, engine::pointer_kind::down, l.owner().get<engine::rect_transform>()->screen_rect().center());
  w().frame(1.0 / 60.0);
  ui().feed_pointer(0, engine::pointer_kind::move, glm::vec2(on_unit->x, on_unit->y));
  w().frame(1.0 / 60.0);
  ASSERT_TRUE(l.canset) << "aimed at the unit";
  const glm::vec2 cancel = game().bar.get()->img_cancel_shoot.get()->get<engine::rect_transform>()->screen_rect().center();
  ui().feed_pointer(0, engine::pointer_kind::move, cancel);
  w().frame(1.0 / 60.0);
  ui().feed_pointer(0, engine::pointer_kind::up, cancel);
  w().frame(1.0 / 60.0);
  ASSERT_EQ(events("refusal").size(), 1u);
  EXPECT_EQ(events("refusal")[0]["text"], "لغو شد");
  EXPECT_TRUE(events("launch").empty());
  EXPECT_EQ(prefs().get_int(l.key_count), stock);
  EXPECT_GE(game().naftcount(), fuel);
}
