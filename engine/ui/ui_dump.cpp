/*
 * Turns the laid-out canvases into a JSON tree, and that tree into indented text. dump_ui_json()
 * lays the UI out first and then walks each listed canvas recursively; dump_ui_text() formats the
 * same JSON, so the two forms cannot disagree.
 */
#include "engine/ui/ui_dump.hpp"

#include <cmath>
#include <cstdio>

#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine {

namespace {

// Whole pixels print as integers, so the common case reads "840" rather than "840.0".
nlohmann::json number(float v) {
  // Rounds to hundredths: 12.346 becomes 12.35, while 840.004 becomes 840 and prints as an
  // integer. The 1e9 bound below keeps the cast to int64_t in range.
  const double r = std::round(double(v) * 100.0) / 100.0;
  if (r == std::floor(r) && std::abs(r) < 1e9) return static_cast<int64_t>(r);
  return r;
}

nlohmann::json element(const object& o, const dump_options& opt) {
  nlohmann::json e;
  e["name"] = o.name;
  const bool active = o.active_self();
  if (active) {
    // Layout skips inactive objects, so their rectangle may be an old one and is left out. Callers
    // have already checked that a rect_transform exists.
    const ui_rect& r = o.get<rect_transform>()->screen_rect();
    e["rect"] = {number(r.min.x), number(r.min.y), number(r.width()), number(r.height())};
  }
  e["active"] = active;
  if (auto* s = o.get<selectable>()) e["interactable"] = s->is_interactable();
  if (auto* t = o.get<ui_text>()) e["text"] = t->logical_text();
  if (!active) return e;
  nlohmann::json children = nlohmann::json::array();
  for (const object* c : o.children()) {
    if (!c->get<rect_transform>() || c->is_destroyed()) continue;
    if (!c->active_self() && !opt.include_inactive) continue;
    children.push_back(element(*c, opt));
  }
  if (!children.empty()) e["children"] = std::move(children);
  return e;
}

void write_text(const nlohmann::json& e, int depth, std::string& out) {
  out.append(size_t(depth) * 2, ' ');
  out += e["name"].get<std::string>();
  if (e.contains("rect")) {
    out += " [";
    for (size_t i = 0; i < 4; ++i) out += (i ? " " : "") + e["rect"][i].dump();
    out += "]";
  }
  out += e["active"].get<bool>() ? " active" : " inactive";
  if (e.contains("interactable")) out += e["interactable"].get<bool>() ? " interactable" : " not-interactable";
  // Dumped as a JSON string, so quotes and line breaks in the text stay escaped on the element's
  // own line, while non-ASCII letters remain readable.
  if (e.contains("text")) out += " " + e["text"].dump(-1, ' ', false);
  out += "\n";
  if (e.contains("children"))
    for (const auto& c : e["children"]) write_text(c, depth + 1, out);
}

}  // namespace

nlohmann::json dump_ui_json(ui_system& ui, const dump_options& options) {
  ui.layout();
  nlohmann::json out = nlohmann::json::array();
  for (canvas* c : ui.canvases())
    if (c->owner().get<rect_transform>()) out.push_back(element(c->owner(), options));
  return out;
}

std::string dump_ui_text(ui_system& ui, const dump_options& options) {
  std::string out;
  for (const auto& e : dump_ui_json(ui, options)) write_text(e, 0, out);
  return out;
}

}  // namespace engine
