/*
 * Assembles a playable or self-playing battle in a world. The builder first reads the content,
 * layout and profile, then creates the field, HUD, director and timer and links them through
 * handles, and finally installs the optional ambience, sound and abilities. If something required
 * cannot be read, it stops before creating the battle and returns a battle_scene holding at most
 * the settings. Later steps use what earlier ones stored in the builder, so their order matters.
 */
#include "game/scenes/battle_scene.hpp"

#include <optional>

#include "engine/core/mover.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/abilities/abilities.hpp"
#include "game/battle/ambience/ambience_install.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/hud/ui_game.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_start.hpp"
#include "game/battle/level/battlefield_objects.hpp"
#include "game/battle/level/enemy_templates.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/catalogue.hpp"
#include "game/data/profile_keys.hpp"
#include "game/scenes/battle_sound_install.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/settings_panel.hpp"
#include "game/settings/soundmngr.hpp"

namespace game {

battle_scene_options battle_scene_options::played() {
  return {.hud = battle_hud_kind::full, .settings = true, .ambience = true, .sound = true, .abilities = true};
}

// Sound is off to match the plain HUD: build() installs sound only when a full HUD exists, so
// turning it on here alone would have no effect.
battle_scene_options battle_scene_options::self_playing() {
  return {.hud = battle_hud_kind::plain, .settings = true, .ambience = true, .sound = false, .abilities = true};
}

namespace {

// A file that cannot be read goes to the parser as empty text, so reading and parsing share one
// error path. The reason is logged here, and read() adds none of its own for the layout.
std::optional<battlefield_layout> load_layout(engine::world& w) {
  auto text = read_content_file(content_dir() / "battlefield.json");
  auto parsed = parse_battlefield_layout(text ? *text : std::string());
  if (!parsed) {
    w.log().error("battle: content/battlefield.json: " + parsed.error);
    return std::nullopt;
  }
  return std::move(*parsed.value);
}

// The level is a zero-based index into the designs. The negative test must precede the cast, as -1
// would become a huge size_t; with 10 designs, levels -1 and 10 both give ground 0.
int ground_of(const std::vector<lvl_design>& designs, int level) {
  if (level < 0 || size_t(level) >= designs.size()) return 0;
  return designs[size_t(level)].nm_ground;
}

// Copies the field's handles into the director and gives it hooks to change the scene. The hooks
// capture the world by reference, so they must not be called after it is gone.
void wire_director(aimanager& ai, const battlefield_objects& f, engine::world& w) {
  ai.jaspawnner = f.spawn_points;
  ai.targettomove = f.target_points;
  ai.marz = f.marz;
  ai.marz_mngr = f.border;
  ai.pos_missile_spawn = f.pos_missile_spawn;
  ai.pos_start_f14 = f.pos_start_f14;
  ai.pos_end_f14 = f.pos_end_f14;
  ai.monavar = f.monavar;
  ai.abr = f.abr;
  ai.snow = f.snow;
  ai.rain = f.rain;
  ai.destroy_at_end = f.end_volume;
  ai.destroy_at_end_retreat = f.end_volume_retreat;
  ai.list_ground_and_sea = f.grounds;
  ai.list_chalesh_viraj_point = f.commander_points;
  ai.list_all_navmeshblocker = f.blockers;
  // The hooks keep handles rather than pointers and resolve them on every call, so a light or
  // flare that no longer exists is skipped.
  engine::ref<engine::object> light = f.light, flare = f.monavar;
  ai.scene_hooks.set_light = [light, &w](float intensity, glm::vec3 colour) {
    if (auto* o = light.get())
      if (auto* l = o->get<directional_light>()) {
        l->intensity = intensity;
        l->colour = colour;
      }
    // A dim sun means night: the sky, the fog and the ambient light go dark with it, tinted by
    // the light's colour, so that the flare is what lights the field.
    if (auto* r = w.find_system<engine::render_system>(); r && intensity < 0.6f) {
      auto& env = r->scene().env;
      // White light (1, 1, 1) gives a tint of 0.27, hence a zenith of 0.135 and an ambient of
      // 0.324. The added 0.02 keeps the tint above zero for black light. An intensity of exactly
      // 0.6 leaves the environment untouched.
      const glm::vec3 tint = 0.25f * colour + glm::vec3(0.02f);
      env.sky_zenith = tint * 0.5f;
      env.sky_horizon = tint;
      env.fog.color = tint;
      env.ambient = tint * 1.2f;
      env.ambient_ground = tint * 0.5f;
    }
  };
  ai.scene_hooks.set_cloud = [&w](bool on) {
    if (auto* r = w.find_system<engine::render_system>()) r->scene().env.clouds.enabled = on;
  };
  ai.scene_hooks.set_flare_velocity = [flare](glm::vec3 v) {
    if (auto* o = flare.get())
      if (auto* m = o->get<engine::mover>()) m->velocity = v;
  };
}

// The remaining time as a bar over the far end of the field: the plain HUD shows no text.
void add_timer_bar(engine::world& w, engine::object& root, timemanager& t, const battlefield_layout& l) {
  engine::object& o = w.create("timer_bar", &root);
  o.set_position(l.camera_look_at + glm::vec3(0, 18, 40));
  auto& bar = o.add<engine::bar_view>();
  bar.offset = {0, 0, 0};
  bar.look.size = {40.f, 1.2f};
  bar.look.fill_color = {0.95f, 0.8f, 0.2f, 1.f};
  engine::ref<engine::bar_view> view = bar.handle<engine::bar_view>();
  engine::ref<timemanager> timer = t.handle<timemanager>();
  // Takes over the timer's text output: the string is ignored and the numbers are read from the
  // timer itself. With 45 left of 180 the bar fills to 0.25; the time_start test avoids dividing
  // by zero.
  t.show_time = [view, timer](const std::string&) {
    auto *b = view.get();
    auto *tm = timer.get();
    if (b && tm && tm->time_start > 0) b->look.fill = float(tm->time) / float(tm->time_start);
  };
}

// One build: what is read once and the parts made so far, each made by one step below. The
// steps run in the order the header gives, which fixes the order of the components.
class battle_builder {
public:
  battle_builder(engine::world& w, const battle_scene_options& o) : w_(w), o_(o) {}

  battle_scene build() {
    // Settings come before read(), so they are returned even when the battle cannot be built, and
    // before the full HUD and the sound, which both receive out_.settings.
    if (o_.settings && w_.find_system<engine::ui_system>())
      if (setting_mngr* s = install_settings(w_)) out_.settings = s->handle<setting_mngr>();
    if (!read()) return out_;
    make_battle();
    if (o_.ambience) install_battle_ambience(w_, field_, out_.hud);
    // full_hud_ is set only when a full HUD was made, so a plain battle gets no sound even if the
    // options ask for it.
    if (o_.sound && full_hud_) {
      soundmngr& snd = install_battle_sound(w_, *full_hud_, *out_.timer.get(), out_.settings.get());
      out_.sound = snd.handle<soundmngr>();
    }
    // Last: the flare's trigger is then the last collider of the build and its start the last.
    if (o_.abilities) install_abilities(*out_.director.get());
    return out_;
  }

private:
  bool read() {
    auto loaded = load_content(content_dir());
    layout_ = load_layout(w_);
    auto* profile = w_.find_system<engine::profile_system>();
    if (!loaded || !layout_ || !profile) {
      // When only the layout failed, nothing follows the colon, because load_layout has already
      // logged the reason. A content error takes precedence over a missing profile.
      w_.log().error("battle: the battle cannot be built: " +
                     (loaded ? std::string(profile ? "" : "no profile") : loaded.error));
      return false;
    }
    content_ = std::move(*loaded.value);
    prefs_ = &profile->store();
    return true;
  }

  void make_battle() {
    engine::object& root = w_.create("battle_root");
    std::vector<lvl_design> designs = load_level_cache(*prefs_, content_.builtin_levels);
    // ground_of has to read the designs here, before they are moved into the director below.
    field_ = build_battlefield(w_, root, *layout_, ground_of(designs, prefs_->get_int(keys::myselectedlvl)));
    battle_hud* hud = nullptr;
    // The plain HUD is created before the director, but the full one only after the timer, whose
    // handle it needs. Swapping these changes the order of the components.
    if (o_.hud == battle_hud_kind::plain) hud = &make_hud<battle_hud>(root);
    aimanager& ai = make_director(root, std::move(designs));
    timemanager& timer = make_timer(root, ai);
    if (o_.hud == battle_hud_kind::full) hud = full_hud_ = &make_full_hud(root, timer);
    // `hud` is dereferenced unchecked, so a further battle_hud_kind would need its own creation
    // step above. The links to the director, timer and border can only be made now that all of
    // them exist.
    engine::ref<battle_hud> h = hud->handle<battle_hud>();
    hud->ai = ai.handle<aimanager>();
    ai.myui = h;
    timer.myui = h;
    if (auto* b = field_.border.get()) b->myui = h;
    out_.hud = h;
    if (o_.hud == battle_hud_kind::plain) {
      add_timer_bar(w_, root, timer, *layout_);
      auto& autostart = w_.create("battle_start", &root).add<battle_autostart>();
      autostart.myui = h;
      autostart.ai = ai.handle<aimanager>();
      autostart.timer = timer.handle<timemanager>();
      autostart.music = layout_->music;
    }
  }

  template <class Hud> Hud& make_hud(engine::object& root) {
    auto& hud = w_.create("ui_game", &root).add<Hud>();
    hud.mycam = field_.camera;
    hud.all_items = content_.missiles;
    // Works on the HUD's own item list, so all_items must be assigned first.
    set_variable_missile_data(*prefs_, hud.all_items.missiles);
    return hud;
  }

  aimanager& make_director(engine::object& root, std::vector<lvl_design> designs) {
    unit_art art{make_damage_texture(w_), make_score_label()};
    enemy_template_set templates = make_enemy_templates(w_, content_.enemies, art);
    auto& ai = w_.create("aimanager", &root).add<aimanager>();
    ai.model_vehicle_spawn = std::move(templates.vehicles);
    ai.model_navy_spawn = std::move(templates.navy);
    ai.spawnchalesh = std::move(templates.commander);
    // The templates above are built from the same content_.enemies, which is therefore passed on
    // without being moved; only the designs are given away.
    ai.lvl_mngr = make_level_store(content_.enemies, std::move(designs));
    wire_director(ai, field_, w_);
    out_.director = ai.handle<aimanager>();
    return ai;
  }

  timemanager& make_timer(engine::object& root, aimanager& ai) {
    auto& timer = w_.create("timemanager", &root).add<timemanager>();
    timer.ai = ai.handle<aimanager>();
    engine::object& banner = w_.create("rampage_obj", &root);
    // Hidden before its component arrives, so that the banner's first showing is the rampage's.
    banner.set_active(false);
    banner.add<ramapge>();
    timer.rampage_obj = banner.handle();
    out_.timer = timer.handle<timemanager>();
    return timer;
  }

  ui_game& make_full_hud(engine::object& root, timemanager& timer) {
    ui_game& hud = make_hud<ui_game>(root);
    hud.mytime_mngr = timer.handle<timemanager>();
    hud.music = layout_->music;
    hud.settings = out_.settings;
    // Set only with abilities on, matching the install_abilities step at the end of build().
    if (o_.abilities) hud.hooks.launcher_bar_built = [](launcher_bar& bar) { wire_launcher_bar(bar); };
    return hud;
  }

  engine::world& w_;
  const battle_scene_options o_;
  game_content content_;
  std::optional<battlefield_layout> layout_;
  // Points into the profile system's store, which the builder does not own; null until read()
  // succeeds.
  engine::pref_store* prefs_ = nullptr;
  battlefield_objects field_;
  ui_game* full_hud_ = nullptr;
  battle_scene out_;
};

}  // namespace

// The builder is a temporary that dies on return, so no hook set during the build may capture its
// members; the existing ones hold handles or the world.
battle_scene make_battle_scene(engine::world& w, const battle_scene_options& options) {
  return battle_builder(w, options).build();
}

void build_battle_scene(engine::world& w) { make_battle_scene(w, {}); }

// Options not named here keep the defaults of battle_scene_options, whereas played() sets the
// other features explicitly.
void build_battle_scene_with_hud(engine::world& w) { make_battle_scene(w, {.hud = battle_hud_kind::full}); }

}  // namespace game
