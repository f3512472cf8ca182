/*
 * Checks how a missile record becomes something that can be drawn: its colour text turns into a
 * paint colour, its length into a scale, and the result hangs as a child under the missile's
 * object. The colour test works on the record alone. The model test first builds a world with a
 * render system, then makes a look and attaches it.
 */
#include "game/looks/missile_look.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "engine/render/low_poly_models.hpp"
#include "engine/render/render_system.hpp"

namespace game {
namespace {

strct_missile_details kind(std::string colour, float length = 2.f, bool torpedo = false) {
  strct_missile_details r;
  r.uniq_key = "fajr";
  r.model.colour = std::move(colour);
  r.model.length = length;
  r.is_ajdar = torpedo;
  return r;
}

TEST(missile_look, colour_reads_rrggbb_and_anything_else_is_grey) {
  const glm::vec4 grey{0.5f, 0.5f, 0.5f, 1.f};
  // Upper and lower case digits both count, and 80 in hex gives 128 / 255. The grey cases cover a
  // short text, seven characters without "#", letters outside hex at either end, a trailing space,
  // and signs, which a general number parser might accept.
  const struct {
    const char* text;
    glm::vec4 colour;
  } cases[] = {
      {"#ff0000", {1.f, 0.f, 0.f, 1.f}},
      {"#00FF80", {0.f, 1.f, 128.f / 255.f, 1.f}},
      {"#c8c8c0", {200.f / 255.f, 200.f / 255.f, 192.f / 255.f, 1.f}},
      {"", grey},
      {"#fff", grey},
      {"ff00000", grey},
      {"#gg0000", grey},
      {"#ff00zz", grey},
      {"#+f0000", grey},
      {"#-0ff00", grey},
      {"#ff0000 ", grey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const glm::vec4 got = missile_colour(kind(c.text));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.colour[i]);
  }
}

TEST(missile_look, the_model_is_painted_sized_and_turned_nose_forward) {
  engine::world w(1);
  w.add_system<engine::render_system>(w, engine::render_options{});
  const missile_look look = make_missile_look(w, kind("#ff0000", 3.f, true));
  EXPECT_TRUE(look.torpedo);
  EXPECT_FLOAT_EQ(look.length, 3.f);
  ASSERT_EQ(look.materials.size(), 3u);
  EXPECT_EQ(look.materials[engine::slot_paint].base_color, glm::vec4(1.f, 0.f, 0.f, 1.f));
  // Every kind shares one mesh; a second look does not register another.
  EXPECT_EQ(make_missile_look(w, kind("#00ff00")).mesh, look.mesh);
  // A length of 0 or below becomes 1, so the scale made from it cannot flatten the model or turn
  // it inside out.
  EXPECT_FLOAT_EQ(make_missile_look(w, kind("#00ff00", 0.f)).length, 1.f);
  EXPECT_FLOAT_EQ(make_missile_look(w, kind("#00ff00", -2.f)).length, 1.f);

  engine::object& root = w.create("missile");
  engine::object& model = add_missile_model(root, look);
  // As a child of the root, the model keeps its scale and half turn to itself, apart from the
  // root's own transform.
  EXPECT_EQ(model.parent(), &root);
  auto* r = model.get<engine::mesh_renderer>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mesh, look.mesh);
  EXPECT_EQ(r->materials, look.materials);
  // The length scales all three axes, so a longer missile is also thicker in proportion.
  EXPECT_EQ(model.local_scale, glm::vec3(3.f));
  // The model faces -Z; turned half about Y, its nose leads along the parent's +Z.
  const glm::vec3 nose = model.local_rotation * glm::vec3(0.f, 0.f, -1.f);
  EXPECT_NEAR(nose.z, 1.f, 1e-6f);
}

}  // namespace
}  // namespace game
