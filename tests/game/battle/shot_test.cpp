// Every way a missile is fired hands it exactly the shot it should carry.
#include "launch_fixture.hpp"

#include <functional>
#include <sstream>

#include "game/battle/abilities/abilities.hpp"
#include "game/battle/launch/launch_tunables.hpp"
#include "game/battle/launch/shot.hpp"

using namespace game;
using namespace game::test;

namespace {

// The two counts, 2 and 3, differ from each other, so a count copied into the wrong field shows
// just as a dropped one does.
constexpr missile_warhead every_flag{true, true, true, true, true, true, 2, true, true, 3};

// A kind none of whose shot figures is a default, so that a figure left behind shows.
strct_missile_details marked(strct_missile_details r) {
  // The four figures 41 to 44 are all different, so a launch that swaps damage with extra damage
  // or radius fails as surely as one that drops a figure. The record comes in by value, so the
  // caller's own record keeps its real figures.
  r.speed = 41;
  r.damage = 42;
  r.extera_damage = 43;
  r.radius = 44;
  r.scaledecal = {1.5f, 2.f, 2.5f};
  r.scale_watersplash = 1.7f;
  r.is_follower = true;
  r.is_ajdar = true;
  // Both warheads get the same flags, so one expected shot fits a missile whichever of the two it
  // was given.
  r.warhead = r.bomb = every_flag;
  return r;
}

// The shot of a marked kind as its launcher holds it.
shot marked_shot(const std::string& kind, bool sea, engine::ref<engine::object> cam) {
  // The figures are written out again here instead of being read from a marked record, so the
  // expectation doesn't depend on the copying under test. They must be kept equal to those in
  // marked(). Only the kind, the sea flag and the camera differ between cases.
  return {.uniqkey = kind,
          .speed = 41,
          .damage = 42,
          .extera_damage = 43,
          .radius = 44,
          .scaledecal = {1.5f, 2.f, 2.5f},
          .scale_watersplash = 1.7f,
          .iam_folower = true,
          .is_ajdar = true,
          .warhead = every_flag,
          .sea_mode = sea,
          .mycam = cam};
}

// Every field, the warhead's included, so that a difference names the field.
std::string describe(const shot& s) {
  // A field added to the shot or its warhead must be added here too, since the test compares
  // nothing but this text. The camera is printed as an address, so two shots agree on it only when
  // they refer to the same object.
  const missile_warhead& h = s.warhead;
  std::ostringstream o;
  o << "uniqkey=" << s.uniqkey << " speed=" << s.speed << " damage=" << s.damage
    << " extera_damage=" << s.extera_damage << " radius=" << s.radius << " scaledecal=" << s.scaledecal.x
    << ',' << s.scaledecal.y << ',' << s.scaledecal.z << " scale_watersplash=" << s.scale_watersplash
    << " iam_folower=" << s.iam_folower << " is_ajdar=" << s.is_ajdar << " sea_mode=" << s.sea_mode
    << " mycam=" << s.mycam.get() << " | ihavevibrate=" << h.ihavevibrate << " is_dron=" << h.is_dron
    << " is_electricbomb=" << h.is_electricbomb << " is_slower=" << h.is_slower
    << " must_create_fire=" << h.must_create_fire << " must_create_mine=" << h.must_create_mine
    << " nm_mine=" << h.nm_mine << " must_create_muti_explode=" << h.must_create_muti_explode
    << " muti_expl_is_active=" << h.muti_expl_is_active << " nm_multi_explode=" << h.nm_multi_explode;
  return o.str();
}

// A template that builds `p` with its missile's own extra damage and torpedo flag changed.
engine::prefab with_own(engine::prefab p, float extera_damage, bool is_ajdar) {
  // The lambda holds its own copy of `p`, because the caller assigns the result over the very
  // template it passed in. The original build has to run first: it puts the missile component on
  // the root, and the two changes then replace what it set.
  return {p.name, [p, extera_damage, is_ajdar](engine::object& root) {
            p.build(root);
            auto* s = root.get<shelikmissile>();
            s->extera_damage = extera_damage;
            s->is_ajdar = is_ajdar;
          }};
}

const glm::vec3 far_point{-13.5f, 0.f, 200.f};

}  // namespace

// Adds to the launch fixture a launcher of a marked kind and a way to collect the shots that come
// out of it.
class shot_test : public launch_test {
protected:
  mooshaki_spawner& marked_launcher(const std::string& kind) {
    safe_calculator::SetSecureInt(prefs(), keys::missile_stock(kind), 5);
    return create_btn_slot_missile(*bar_, marked(record(kind)), true);
  }

  // The shot of each missile that shows up within `seconds`, taken as it first shows.
  std::vector<shot> shots_fired(size_t wanted, double seconds) {
    // The missiles are looked at before each frame is run, so one created at once by the firing
    // call is caught before it moves. With 10 seconds the loop looks at most 601 times, and it
    // ends early once enough are found.
    std::vector<shot> out;
    // Handles of the missiles already taken, since the same missile keeps its tag and turns up
    // again on later frames.
    std::vector<engine::ref<engine::object>> seen;
    for (int frame = 0; out.size() < wanted && frame <= int(seconds * 60); ++frame) {
      for (engine::object* o : tagged("missile")) {
        const engine::ref<engine::object> h = o->handle();
        if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
        seen.push_back(h);
        // Copies just the shot out of the missile component, so the result stays valid after the
        // missile is destroyed.
        out.push_back(*o->get<shelikmissile>());
      }
      w().frame(1.0 / 60.0);
    }
    return out;
  }
};

TEST_F(shot_test, each_way_of_firing_hands_its_missiles_exactly_their_shot) {
  struct fired {
    shot expected;
    size_t missiles;
  };
  // Each way of firing is a function called later, not a ready result, because the launcher bar
  // and its camera must come from the battle started for that case.
  const struct {
    const char* path;
    std::function<fired()> fire;
  } paths[] = {
      {"a launcher's one missile",
       [this] {
         mooshaki_spawner& l = marked_launcher("fajr");
         l.start_task(l.spawn_missile(far_point), "launch");
         return fired{marked_shot("fajr", true, bar_->mycam), 1};
       }},
      {"each missile of a launcher's multiple launch",
       [this] {
         mooshaki_spawner& l = marked_launcher("oghab3");
         l.start_task(l.spawn_missile(far_point), "launch");
         // The expected number is the launcher's own multiply, so this case checks what each
         // missile carries, not how many the kind should fire.
         return fired{marked_shot("oghab3", true, bar_->mycam), size_t(l.multiply)};
       }},
      {"an air strike's bombs, which keep their template's extra damage and torpedo flag",
       [this] {
         wire_launcher_bar(*bar_);
         mooshaki_spawner& l = marked_launcher("f14");
         // Launcher and template are made to disagree: false against true for the torpedo flag, 43
         // against 7 for the extra damage. The expected 7 and true can then come only from the
         // template.
         l.is_ajdar = false;
         l.missile = with_own(l.missile, 7, true);
         l.target = {0.f, 0.f, launch_tune::strike_line_z};
         l.start_task(l.spawn_aircraft(), "launch");
         shot bomb = marked_shot("f14", true, bar_->mycam);
         bomb.extera_damage = 7;
         bomb.is_ajdar = true;
         return fired{bomb, 6};  // two jets, three launch points each
       }},
      {"the closing level's rain, which fires its kind's record on land",
       [this] {
         const strct_missile_details r = marked(record("sejil"));
         // The missile starts 120 above its target and falls straight down, with no launcher
         // involved, so the figures have to come from the record itself.
         ai().fire_random_missile(r, {-10.f, 120.f, 0.f}, {-10.f, 0.f, 0.f});
         return fired{marked_shot(r.uniq_key, false, bar_->mycam), 1};
       }},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    start_battle();
    // A fatal failure inside start_battle only leaves that function, so without this check the
    // case would go on with a half-built battle.
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const fired f = p.fire();
    const std::vector<shot> shots = shots_fired(f.missiles, 10);
    // The count is asserted first, because with no shots at all the loop below would pass without
    // comparing anything.
    ASSERT_EQ(shots.size(), f.missiles);
    for (const shot& s : shots) EXPECT_EQ(describe(s), describe(f.expected));
  }
}
