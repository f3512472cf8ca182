#include "game/looks/missile_look.hpp"

#include <charconv>
#include <string>

#include <glm/gtc/constants.hpp>

#include "engine/render/low_poly_models.hpp"
#include "engine/render/render_system.hpp"

namespace game {

namespace {

// Two hex digits at `at` of "#rrggbb", or -1.
int hex_byte(std::string_view text, size_t at) {
  unsigned v = 0;  // unsigned: no sign is taken for a digit
  const char* first = text.data() + at;
  auto [end, ec] = std::from_chars(first, first + 2, v, 16);
  return ec == std::errc() && end == first + 2 ? int(v) : -1;
}

}  // namespace

glm::vec4 missile_colour(const strct_missile_details& r) {
  const std::string_view text = r.model.colour;
  if (text.size() == 7 && text[0] == '#') {
    const int red = hex_byte(text, 1), green = hex_byte(text, 3), blue = hex_byte(text, 5);
    if (red >= 0 && green >= 0 && blue >= 0) return {red / 255.f, green / 255.f, blue / 255.f, 1.f};
  }
  return {0.5f, 0.5f, 0.5f, 1.f};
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
