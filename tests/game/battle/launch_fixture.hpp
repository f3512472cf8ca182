/*
 * Takes a shot along the player's whole route, from a finger on a launcher button to the missile
 * on the field. start_battle comes first, as it sets the ui_ and bar_ that the other helpers use;
 * launcher then stocks a kind and adds its button. press, drag_to and release feed pointer 0, with
 * field points projected through the bar's camera. The missile helper goes round that route when
 * only the flight matters.
 */
#pragma once
// A battle world with the UI system and the launcher bar, the spawners stopped so that only the
// units a test places stand on the field, and a pointer driven through the UI as a player's.
#include "battle_fixture.hpp"

#include "engine/ui/graphics.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/launch/launcher_bar.hpp"
#include "game/battle/launch/launcher_factory.hpp"
#include "game/battle/launch/missile_templates.hpp"
#include "game/battle/launch/mooshaki_spawner.hpp"
#include "game/battle/launch/shelikmissile.hpp"
#include "game/data/safe_calculator.hpp"

namespace game::test {

// ui_ and bar_ are borrowed from the world. A second start_battle in one test replaces them, so
// launchers and units must be made again after it.
class launch_test : public battle_test {
protected:
  void start_battle(int mode = 0, const battle_scene_options& options = {}) {
    make_world(0);
    // A fatal assertion leaves only the function it stands in, so the failure has to be passed on
    // here by hand.
    if (testing::Test::HasFatalFailure()) return;
    prefs().set_string(keys::alldata_lvl, design(mode, mode == 5 ? std::vector<std::string>{} : std::vector<std::string>{"truck"},
                                                 {}, mode == 5 ? std::vector<std::string>{"boat"} : std::vector<std::string>{}));
    auto* render = w().find_system<engine::render_system>();
    ui_ = &w().add_system<engine::ui_system>(w(), render->screen_size());
    built_ = make_battle_scene(w(), options);
    bar_ = build_launcher_bar(w(), hud(), ai());
    ASSERT_TRUE(bar_);
    w().frame(1.0 / 60.0);
    // The spawners stop before the units are removed, so none can refill the field; the frame
    // after that lets the removal settle.
    ai().cancel_all_spawner();
    for (auto* u : units()) w().destroy(u->owner());
    w().frame(1.0 / 60.0);
  }

  // The kind must be one that all_items holds, since the record is returned by reference.
  const strct_missile_details& record(const std::string& kind) {
    const auto* r = find_missile_record(hud().all_items, kind);
    EXPECT_TRUE(r) << kind;
    return *r;
  }

  mooshaki_spawner& launcher(const std::string& kind, int stock) {
    // The stock is stored with its hash before the button exists, so the button's first frame
    // already finds a valid count.
    safe_calculator::SetSecureInt(prefs(), keys::missile_stock(kind), stock);
    auto& l = create_btn_slot_missile(*bar_, record(kind), ai().game_mode == aimanager::mode::sea);
    w().frame(1.0 / 60.0);
    return l;
  }

  // A missile of `kind` placed by hand at `at`, aimed at `hit`.
  shelikmissile& missile(const std::string& kind, glm::vec3 at, glm::vec3 hit) {
    const auto& r = record(kind);
    // glm takes w first, so this is the identity rotation.
    engine::object& o = w().instantiate(make_missile_templates(w(), r).missile, at, glm::quat(1, 0, 0, 0));
    auto* s = o.get<shelikmissile>();
    arm_from_record(*s, r, hit);
    s->sea_mode = ai().game_mode == aimanager::mode::sea;
    s->is_ajdar = r.is_ajdar;
    return *s;
  }

  glm::vec2 screen_of(glm::vec3 p) {
    auto* cam = bar_->mycam.get()->get<engine::camera>();
    const glm::ivec2 size = ui_->screen_size();
    auto s = engine::world_to_screen(cam->params(size), p, engine::viewport{0, 0, float(size.x), float(size.y)});
    EXPECT_TRUE(s);
    return s ? glm::vec2(s->x, s->y) : glm::vec2(0.f);
  }
  // Costs one frame, so a press moves the clock on as well.
  glm::vec2 button_of(const mooshaki_spawner& l) {
    w().frame(1.0 / 60.0);  // laid out
    return l.owner().get<engine::rect_transform>()->screen_rect().center();
  }

  void press(const mooshaki_spawner& l) { ui_->feed_pointer(0, engine::pointer_kind::down, button_of(l)); }
  void drag_to(glm::vec2 screen) {
    ui_->feed_pointer(0, engine::pointer_kind::move, screen);
    w().frame(1.0 / 60.0);
  }
  void drag_to(glm::vec3 world) { drag_to(screen_of(world)); }
  // Lifts the finger where the last drag left it, so the drag alone decides the target.
  void release() { ui_->feed_pointer(0, engine::pointer_kind::up, ui_->pointer_position(0)); }
  // The cancel zone appears only during a drag, and the frame gives it its place before its centre
  // is read.
  void release_on_cancel() {
    w().frame(1.0 / 60.0);
    ui_->feed_pointer(0, engine::pointer_kind::up,
                      bar_->img_cancel_shoot.get()->get<engine::rect_transform>()->screen_rect().center());
  }
  // Press, drag and release as one shot.
  void fire(const mooshaki_spawner& l, glm::vec3 at) {
    press(l);
    drag_to(at);
    release();
  }

  std::vector<engine::object*> tagged(const char* tag) const { return w_->find_with_tag(tag); }
  engine::object* marker(const mooshaki_spawner& l) const { return l.selecter_obj.get(); }

  engine::ui_system* ui_ = nullptr;
  battle_scene built_;
  launcher_bar* bar_ = nullptr;
};

inline void expect_near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace game::test
