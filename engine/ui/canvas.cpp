/*
 * Scales canvases to the screen, lists them with the UI system while enabled, and checks an
 * element's ancestors for groups that block interaction.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/world.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine {

float canvas_scale(glm::vec2 screen, glm::vec2 reference, float match) {
  // The logarithms below need positive ratios, so an empty screen or reference gives 1.
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.f;
  const float m = std::clamp(match, 0.f, 1.f);
  const float lw = std::log2(screen.x / reference.x);
  const float lh = std::log2(screen.y / reference.y);
  return std::exp2(lw + (lh - lw) * m);
}

void canvas::on_enable() {
  if (auto* ui = owner_world().find_system<ui_system>()) ui->add_canvas(*this);
}

void canvas::on_disable() {
  if (auto* ui = owner_world().find_system<ui_system>()) ui->remove_canvas(*this);
}

// One enabled group that refuses is enough, so an inner group cannot undo an outer one.
bool group_interactable(const object& o) {
  for (const object* p = &o; p; p = p->parent())
    for (const auto& c : p->components())
      if (auto* g = component_cast<const canvas_group>(c.get()); g && g->enabled() && !g->interactable) return false;
  return true;
}

}  // namespace engine
