#pragma once
// Stylised low-poly vehicles composed from primitives. Every model faces -Z with +Y up
// and stands on y = 0 (ships float with their waterline at y = 0).
// Material slots: 0 paint (tinted by the material's base colour), 1 dark metal and
// tracks, 2 glass and glow (canopies, exhausts: give it emission to light it up).

#include "engine/render/mesh_data.hpp"

namespace engine {

enum model_slot : std::size_t { slot_paint = 0, slot_dark = 1, slot_glow = 2 };

mesh_data make_tank_model();
mesh_data make_ship_model();
mesh_data make_jet_model();
mesh_data make_missile_model();

}  // namespace engine
