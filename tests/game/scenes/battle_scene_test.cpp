// The battle scene's one builder over its options: each part made once, each handed the parts
// it works with, and the hooks a lower part calls set when it is made.
#include "../battle/hud_fixture.hpp"

#include "game/battle/abilities/monavar.hpp"
#include "game/battle/level/battle_start.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/soundmngr.hpp"

using namespace game;
using namespace game::test;

namespace {

class battle_scene_test : public hud_test {
protected:
  // The live objects named `name` directly under the battle's root.
  int named(const char* name) {
    int n = 0;
    // The director's object hangs directly under the battle's root, so its parent's children are
    // the parts themselves; deeper objects are not counted. An object already marked as destroyed
    // is skipped even if it is still in the list.
    for (engine::object* o : built_.director.get()->owner().parent()->children())
      n += o->name == name && !o->is_destroyed();
    return n;
  }
};

struct variant {
  const char* name;
  battle_scene_options options;
};

// Options not named in a row keep their defaults, so "plain" is the builder with nothing asked
// for. The expectations below are computed from each row's options, so a new row needs no checks
// of its own.
const variant variants[] = {
    {"plain", {}},
    {"full HUD", {.hud = battle_hud_kind::full}},
    {"self-playing", battle_scene_options::self_playing()},
    {"played", battle_scene_options::played()},
};

}  // namespace

TEST_F(battle_scene_test, every_variant_makes_each_part_once_and_hands_it_its_collaborators) {
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    const battle_scene_options& o = v.options;
    const bool full = o.hud == battle_hud_kind::full;
    // Both fields must be set before open(), which builds the battle from them.
    with_audio_ = o.sound;
    scene_ = o;
    open(0);
    // An ASSERT that fails inside open() returns only from open(), so the test stops itself here
    // before it touches parts that were not built.
    ASSERT_FALSE(HasFatalFailure());
    for (const char* part : {"ui_game", "aimanager", "timemanager", "rampage_obj"}) EXPECT_EQ(named(part), 1) << part;
    EXPECT_EQ(named("battle_start"), full ? 0 : 1) << "the full HUD runs the start itself";
    EXPECT_EQ(named("timer_bar"), full ? 0 : 1) << "the full HUD shows the time as text";

    aimanager& d = *built_.director.get();
    EXPECT_EQ(d.myui, built_.hud);
    EXPECT_EQ(timer().myui, built_.hud);
    EXPECT_EQ(border().myui, built_.hud);
    EXPECT_EQ(built_.hud.get()->ai, built_.director);
    EXPECT_EQ(built_.timer.get(), &timer());
    // The HUD is held through a type shared by both kinds, so the cast gives null for every HUD
    // but the full one.
    auto* g = dynamic_cast<ui_game*>(built_.hud.get());
    EXPECT_EQ(g != nullptr, full);
    if (g) {
      EXPECT_EQ(g->mytime_mngr, built_.timer);
      EXPECT_EQ(g->settings, built_.settings);
      EXPECT_EQ(bool(g->hooks.launcher_bar_built), o.abilities);
      // The bar is created later than the HUD, so the hook has to reach it from the HUD's own
      // start.
      EXPECT_EQ(bool(g->bar.get()->fly_air_strike), o.abilities) << "the bar made at the HUD's start";
    }

    EXPECT_EQ(bool(built_.settings.get()), o.settings);
    // Sound needs the full HUD as well as its option. Inside the block below, g is therefore not
    // null, and a variant that has both must also have settings.
    EXPECT_EQ(bool(built_.sound.get()), o.sound && full);
    if (auto* snd = built_.sound.get()) {
      EXPECT_EQ(built_.settings.get()->snd_mngr, snd->src) << "the sound switch mutes the music";
      EXPECT_TRUE(timer().start_30_sec) << "the timer's warning plays";
      EXPECT_TRUE(g->hooks.play_level_music && g->hooks.play_win && g->hooks.play_lose);
    }
    EXPECT_EQ(bool(d.start_unit_abilities), o.abilities);
    // The object in d.monavar is there in every variant; only its monavar component depends on the
    // abilities.
    EXPECT_EQ(d.monavar.get()->get<monavar>() != nullptr, o.abilities) << "the night flare reveals";
    EXPECT_EQ(w().find("cam_rig") != nullptr, o.ambience);
  }
}

TEST_F(battle_scene_test, the_pause_panel_opens_the_settings_the_scene_was_built_with) {
  // The button can be tapped in both cases. Without settings the tap must simply open nothing, and
  // the panel counts as not shown.
  for (const bool settings : {true, false}) {
    SCOPED_TRACE(settings);
    scene_.settings = settings;
    open(0);
    ASSERT_FALSE(HasFatalFailure());
    start_match();
    tap("btn_pause");
    tap("btn_pause_setting");
    EXPECT_EQ(shown("panel_setting"), settings);
  }
}
