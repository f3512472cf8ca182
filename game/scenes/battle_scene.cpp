#include "game/scenes/battle_scene.hpp"


#include "engine/core/mover.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/render_system.hpp"
#include "game/battle/level/aimanager.hpp"
#include "game/battle/level/battle_hud.hpp"
#include "game/battle/level/battle_start.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/battle/level/battlefield_objects.hpp"
#include "game/battle/level/enemy_templates.hpp"
#include "game/battle/level/marzmanager.hpp"
#include "game/battle/level/timemanager.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {

std::optional<battlefield_layout> load_layout(engine::world& w) {
  auto text = read_content_file(content_dir() / "battlefield.json");
  auto parsed = parse_battlefield_layout(text ? *text : std::string());
  if (!parsed) {
    w.log().error("battle: content/battlefield.json: " + parsed.error);
    return std::nullopt;
  }
  return std::move(*parsed.value);
}

int ground_of(const std::vector<lvl_design>& designs, int level) {
  if (level < 0 || size_t(level) >= designs.size()) return 0;
  return designs[size_t(level)].nm_ground;
}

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

// The remaining time as a bar over the far end of the field, until the HUD shows it as text.
void add_timer_bar(engine::world& w, engine::object& root, timemanager& t, const battlefield_layout& l) {
  engine::object& o = w.create("timer_bar", &root);
  o.set_position(l.camera_look_at + glm::vec3(0, 18, 40));
  auto& bar = o.add<engine::bar_view>();
  bar.offset = {0, 0, 0};
  bar.look.size = {40.f, 1.2f};
  bar.look.fill_color = {0.95f, 0.8f, 0.2f, 1.f};
  engine::ref<engine::bar_view> view = bar.handle<engine::bar_view>();
  engine::ref<timemanager> timer = t.handle<timemanager>();
  t.show_time = [view, timer](const std::string&) {
    auto *b = view.get();
    auto *tm = timer.get();
    if (b && tm && tm->time_start > 0) b->look.fill = float(tm->time) / float(tm->time_start);
  };
}

}  // namespace

void build_battle_scene(engine::world& w) {
  auto content = load_content(content_dir());
  auto layout = load_layout(w);
  auto* profile = w.find_system<engine::profile_system>();
  if (!content || !layout || !profile) {
    w.log().error("battle: the battle cannot be built: " +
                  (content ? std::string(profile ? "" : "no profile") : content.error));
    return;
  }
  auto& prefs = profile->store();
  engine::object& root = w.create("battle_root");
  std::vector<lvl_design> designs = battle_level_designs(prefs, content.value->builtin_levels);
  const battlefield_objects field =
      build_battlefield(w, root, *layout, ground_of(designs, prefs.get_int(keys::myselectedlvl)));

  engine::object& hud_obj = w.create("ui_game", &root);
  auto& hud = hud_obj.add<battle_hud>();
  hud.mycam = field.camera;
  hud.all_items = content.value->missiles;
  set_variable_missile_data(prefs, hud.all_items.missiles);

  unit_art art{make_damage_texture(w), make_score_label()};
  enemy_template_set templates = make_enemy_templates(w, content.value->enemies, art);
  engine::object& ai_obj = w.create("aimanager", &root);
  auto& ai = ai_obj.add<aimanager>();
  ai.myui = hud.handle<battle_hud>();
  hud.ai = ai.handle<aimanager>();
  ai.model_vehicle_spawn = std::move(templates.vehicles);
  ai.model_navy_spawn = std::move(templates.navy);
  ai.spawnchalesh = std::move(templates.commander);
  ai.lvl_mngr = make_level_store(content.value->enemies, std::move(designs));
  wire_director(ai, field, w);
  if (auto* b = field.border.get()) b->myui = hud.handle<battle_hud>();

  engine::object& timer_obj = w.create("timemanager", &root);
  auto& timer = timer_obj.add<timemanager>();
  timer.ai = ai.handle<aimanager>();
  timer.myui = hud.handle<battle_hud>();
  engine::object& banner = w.create("rampage_obj", &root);
  // Hidden before its component arrives, so that the banner's first showing is the rampage's.
  banner.set_active(false);
  banner.add<ramapge>();
  timer.rampage_obj = banner.handle();
  add_timer_bar(w, root, timer, *layout);

  engine::object& start = w.create("battle_start", &root);
  auto& autostart = start.add<battle_autostart>();
  autostart.myui = hud.handle<battle_hud>();
  autostart.ai = ai.handle<aimanager>();
  autostart.timer = timer.handle<timemanager>();
  autostart.music = layout->music;
}

}  // namespace game
