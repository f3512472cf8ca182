#include "game/looks/missile_look.hpp"

#include <string>

#include <glm/gtc/constants.hpp>

#include "engine/render/colour.hpp"
#include "engine/render/low_poly_models.hpp"
#include "engine/render/render_system.hpp"

namespace game {

glm::vec4 missile_colour(const strct_missile_details& r) {
  return engine::read_hex_colour(r.model.colour).value_or(glm::vec4{0.5f, 0.5f, 0.5f, 1.f});
}

missile_look make_missile_look(engine::world& w, const strct_missile_details& r) {
  missile_look look;
  if (auto* render = w.find_system<engine::render_system>())
    look.mesh = render->register_mesh("missile", engine::make_missile_model());
  // The model's slots: paint in the kind's colour, dark metal, and glass that catches the light.
  look.materials.resize(3);
  look.materials[engine::slot_paint].base_color = missile_colour(r);
  look.materials[engine::slot_glow].specular = 0.6f;
  look.length = r.model.length > 0 ? r.model.length : 1.f;
  look.torpedo = r.is_ajdar;
  return look;
}

engine::object& add_missile_model(engine::object& parent, const missile_look& look) {
  engine::object& model = parent.owner_world().create("model", &parent);
  auto& mr = model.add<engine::mesh_renderer>();
  mr.mesh = look.mesh;
  mr.materials = look.materials;
  // Models face -Z; a missile's nose points along its parent's +Z.
  model.local_rotation = glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
  model.local_scale = glm::vec3(look.length);
  return model;
}

}  // namespace game
