/*
 * Assembles the menu from a backdrop, a camera, a music player and one object that carries the
 * menu's components. Only the profile system is required: without rendering, UI, audio, content or
 * online settings the matching part is skipped or left empty and the menu is still built. The menu
 * object is kept inactive until its data and handles are in place, so new wiring belongs before
 * the final activation.
 */
#include "game/scenes/menu_scene.hpp"

#include <cmath>

#include "engine/audio/audio_system.hpp"
#include "engine/platform/platform.hpp"
#include "engine/prefs/profile_system.hpp"
#include "engine/render/low_poly_models.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/field/battlefield_layout.hpp"
#include "game/data/content.hpp"
#include "game/menu/menu.hpp"
#include "game/menu/menu_map.hpp"
#include "game/menu/menu_shop.hpp"
#include "game/menu/menu_sync.hpp"
#include "game/menu/reward_unlock.hpp"
#include "game/online/online_settings.hpp"
#include "game/settings/setting_mngr.hpp"
#include "game/settings/settings_panel.hpp"
#include "game/settings/sound_files.hpp"
#include "game/settings/soundmngr.hpp"

namespace game {

namespace {

// The menu theme is track 0 of the battlefield's list; the player asks for it through a design
// of its own.
const lvl_design& menu_theme_design() {
  // Static because the music player's callback hands out its address, which must stay valid after
  // the scene is built.
  static const lvl_design d = [] {
    lvl_design m;
    m.nm_track_snd = 0;
    return m;
  }();
  return d;
}

// A quiet harbour behind the panels: sea, a shore, a ship at anchor and a launcher on the
// quay, under an evening sky.
void build_backdrop(engine::world& w, engine::render_system& r, engine::object& root) {
  auto& env = r.scene().env;
  env.sky_zenith = {0.08f, 0.14f, 0.3f};
  env.sky_horizon = {0.55f, 0.45f, 0.42f};
  env.sun.direction = {-0.5f, -0.6f, 0.6f};
  env.sun.color = {1.f, 0.82f, 0.62f};
  env.sun.intensity = 0.9f;
  // The name serves both as object name and as mesh key. A mesh already registered under it is
  // reused, so building the menu again registers no duplicate, and two different shapes must not
  // share a name.
  auto add = [&](const char* name, const engine::mesh_data& mesh, glm::vec3 at, float yaw_degrees,
                 glm::vec4 colour) -> engine::object& {
    engine::object& o = w.create(name, &root);
    o.set_position(at);
    o.set_rotation(glm::angleAxis(glm::radians(yaw_degrees), glm::vec3(0, 1, 0)));
    auto& m = o.add<engine::mesh_renderer>();
    m.mesh = r.find_mesh(name);
    if (!m.mesh) m.mesh = r.register_mesh(name, mesh);
    engine::material mat;
    mat.base_color = colour;
    // One copy of the material for each submesh, and at least one even when the mesh reports none.
    m.materials.assign(std::max<size_t>(mesh.submesh_count(), 1), mat);
    return o;
  };
  engine::plane_options sea;
  sea.size = {400.f, 400.f};
  sea.cells_x = sea.cells_z = 40;
  sea.height = [](float x, float z) { return 0.15f * std::sin(0.35f * x) * std::cos(0.27f * z); };
  // Colours the water by the sideways tilt of its surface: level water has n.x = 0 and green 0.27,
  // and slopes turn slightly lighter or darker, which makes the waves visible.
  sea.color = [](glm::vec3, glm::vec3 n) { return glm::vec4(0.1f, 0.27f + 0.2f * n.x, 0.42f, 1.f); };
  add("menu_sea", engine::make_plane(sea), {0.f, 0.f, 0.f}, 0.f, glm::vec4(1.f));
  add("menu_quay", engine::make_box({60.f, 1.6f, 14.f}), {0.f, 0.5f, -6.f}, 0.f, {0.52f, 0.5f, 0.46f, 1.f});
  add("menu_ship", engine::make_ship_model(), {30.f, 0.2f, 42.f}, 100.f, glm::vec4(1.f));
  // The quay is 1.6 high and centred at 0.5, so its top is at 0.5 + 0.8 = 1.3, the height at which
  // the tank is placed.
  add("menu_tank", engine::make_tank_model(), {7.f, 1.3f, -4.f}, -30.f, glm::vec4(1.f));
}

engine::object& make_camera(engine::world& w, engine::object& root) {
  engine::object& cam = w.create("menu_camera", &root);
  // Behind the quay on the -z side and looking toward +z, so the tank is in front and the ship, at
  // z = 42, lies in the distance.
  cam.set_position({0.f, 7.f, -22.f});
  cam.look_at({0.f, 3.f, 10.f});
  cam.add<engine::camera>().fov_y_degrees = 50.f;
  return cam;
}

soundmngr& make_music(engine::world& w, engine::object& root, const battlefield_lists& field) {
  engine::object& obj = w.create("soundmngr", &root);
  auto& snd = obj.add<soundmngr>();
  auto& src = obj.add<engine::music_source>();
  snd.src = src.handle<engine::music_source>();
  snd.current_design = [] { return &menu_theme_design(); };
  auto* audio = w.find_system<engine::audio_system>();
  // Only the first track is loaded, which puts it at index 0, the index the theme's design asks
  // for. Without a mixer or a track list the player exists with no tracks.
  if (audio && audio->available() && !field.music.empty())
    snd.soundmarahel.push_back(audio->load_music(sound_files::music_track(content_dir(), field.music.front())));
  return snd;
}

// The server and the store pages, from the settings.
void connect(engine::world& w, menu& m, menu_sync& sync) {
  // A failed load is only a warning: the store addresses keep the values they had and sync.connect
  // is not called.
  auto loaded = online::load_online_settings(content_dir() / "settings.json");
  if (!loaded.settings) {
    w.log().warning("menu: no online settings (" + loaded.error + "); the menu stays offline");
    return;
  }
  m.store_address_a = loaded.settings->store_address_a;
  m.store_address_b = loaded.settings->store_address_b;
  sync.connect(*loaded.settings, engine::platform::read_device_facts());
}

}  // namespace

void build_menu_scene(engine::world& w) {
  if (!w.find_system<engine::profile_system>()) {
    w.log().error("menu: no profile; the menu cannot be built");
    return;
  }
  auto content = load_content(content_dir());
  // Not fatal: the menu goes on with empty content, so there are no built-in levels, missiles or
  // music tracks.
  if (!content) w.log().error("menu: content: " + content.error);
  const game_content empty;
  // A reference to one of two locals, valid only until this function returns.
  const game_content& c = content ? *content.value : empty;

  engine::object& root = w.create("menu_root");
  engine::object& cam = make_camera(w, root);
  if (auto* r = w.find_system<engine::render_system>()) build_backdrop(w, *r, root);
  setting_mngr* settings = w.find_system<engine::ui_system>() ? install_settings(w) : nullptr;
  soundmngr& music = make_music(w, root, c.battlefield);
  // Gives the settings the same music source the player uses, so they act on the menu's music.
  if (settings) settings->snd_mngr = music.src;

  // Asleep while its parts are added and given what they need: it wakes with all of them.
  engine::object& obj = w.create("menu", &root);
  obj.set_active(false);
  auto& m = obj.add<menu>();
  auto& sync = obj.add<menu_sync>();
  obj.add<menu_map>();
  obj.add<menu_shop>().all_missiles = c.missiles.missiles;
  obj.add<reward_unlock>();
  m.builtin_levels = c.builtin_levels;
  m.camera = cam.handle();
  m.snd_mngr = music.handle<soundmngr>();
  if (settings) m.settings = settings->handle<setting_mngr>();
  // Has to come before the activation below, so that the components wake with the store addresses
  // and connection already set.
  connect(w, m, sync);
  obj.set_active(true);
}

}  // namespace game
