#pragma once
// An enemy unit: walks the navigation mesh toward its target, shows its health bar, takes
// damage, slows when badly hurt, and when destroyed pays out, books the kill, shows its burnt
// model and explosion and, for some kinds, hurts its neighbours or releases another unit.
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/render/texture_handle.hpp"
#include "game/data/content.hpp"

namespace engine {
class nav_agent;
class collider;
class rigid_body;
class mesh_renderer;
class particle_emitter;
struct material;
}  // namespace engine

namespace game {

class aimanager;
class added_partilce_mngr;
class health_bar_mngr;
class battle_hud;

class ai_movement : public engine::component {
public:
  // --- set on the template ---
  engine::ref<engine::nav_agent> agent;
  engine::ref<engine::rigid_body> rb;
  engine::ref<engine::object> model_base;
  engine::ref<engine::object> model_sookhte;
  engine::ref<engine::collider> box;
  std::vector<engine::ref<engine::object>> listofrb;  // loose parts
  engine::ref<engine::object> explosion;
  engine::ref<health_bar_mngr> my_healthbar;
  engine::ref<engine::object> damaged_partilce;
  std::vector<engine::ref<engine::mesh_renderer>> mat_base_damage;
  std::vector<engine::texture_handle> tmp_curent_texture;
  engine::texture_handle Texture_damage{};
  std::string uniqkey;
  std::string item_2;  // the kind released at death
  engine::prefab score_label;  // builds the floating score (a score_show)
  enemy_flags flags;
  int32_t clon_number = 0;
  float speed_after_hit = 0;

  // --- runtime ---
  engine::ref<engine::object> target;
  engine::ref<aimanager> mymngr;
  int32_t score = 0;
  float maxhealth = 0;
  float health = 0;
  bool is_vanet_chalesh = false;
  float lrp_point = 0;
  bool is_jeep_activated = false;
  bool damage_mat_activated = false;
  bool teslaspeedchanged = false;
  bool in_night = false;
  std::vector<glm::vec3> target_viraj;
  std::vector<engine::ref<engine::object>> list_viraj_point_obj;
  int m = 0;
  float first_speed = 0;
  bool is_dead = false;
  bool is_freezing = false, is_slow = false, is_fireing = false, is_heal = false;
  bool is_hided = false, is_activeshield = false;
  float remain_freez_time = 0, remain_slow_time = 0, remain_fire_time = 0;
  float remain_heal_time = 0, remain_hide_time = 0, remain_shield_time = 0;
  int unit_id = 0;  // the event log's name for this unit
  engine::ref<added_partilce_mngr> myadded_particle;  // none: the states show no effects
  std::vector<std::string> all_key_item_joker;

  // A unit that has been replaced (split, cloned, changed kind) is gone at once, before its
  // object goes at the end of the frame: later hits in the same frame and every "is it still
  // there" test must pass it by.
  bool gone() const { return gone_ || owner().is_destroyed(); }
  void mark_gone() { gone_ = true; }
  bool alive() const { return !gone() && health > 0; }

  void initilize();
  void take_damage(float damage, const std::string& key_item);
  void dead(const std::string& key_item);
  void explode(const std::string& key_item);
  void spawn_score();
  void set_speed();
  void change_mat();
  void restore_material();
  void set_size_healthbar();
  void set_size_percent_healthbar();

  // The states others inflict on the unit and the ones its abilities repeat. A timed state
  // called while on only refreshes its time.
  void fire_action(float damage, const std::string& key_item);
  void freez();
  void slow();
  void heal(float amount);
  void hide_action();
  void shield_action();
  void tesla_action();
  void show_by_monavar();
  void jeep_func();

  // Repeating calls.
  void auto_repairing();
  void set_random_viraj();
  void set_random_point_viraj();
  void face_healthbar_to_cam();

private:
  aimanager* director() const;
  battle_hud* hud() const;
  void start_abilities();
  void start_commander();
  void setrandom();
  bool split(float remaining);
  void book_kill(const std::string& key_item);
  void chain_explosion(const std::string& key_item);
  void push_loose_parts();
  engine::task throw_loose_parts(glm::vec3 from);
  void release_item_2();
  void show(engine::ref<engine::object>& o, bool on);
  bool gone_ = false;
};

}  // namespace game
