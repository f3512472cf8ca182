/*
 * Lays out the canvases, turns their elements into quads, and routes pointer, wheel and text input
 * to them. Layout walks each canvas depth first into a flat node list in drawing order; drawing
 * reads that list forwards and raycasts read it backwards, so what is painted last is hit first. A
 * press fixes who receives the gesture, and later moves and the release follow that choice through
 * the pointer's stored state. Queries and raycasts run a fresh screen layout first, so the nodes
 * they read never outlast the objects they point to.
 */
#include "engine/ui/ui_system.hpp"

#include <algorithm>

#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/scroll_list.hpp"

namespace engine {

ui_system::ui_system(world& w, glm::ivec2 screen) : world_(w), screen_(screen) {}

// Shaped text and glyph images were made with the old fonts, so both caches go. Passing the same
// pointer again keeps them; passing null makes emit_text() draw nothing.
void ui_system::set_fonts(font_set* fonts) {
  if (fonts == fonts_) return;
  fonts_ = fonts;
  shapes_.clear();
  atlas_.clear();
}

// --- canvases ---

object& ui_system::create_canvas(std::string name, int sort_order) {
  // The rect_transform is added ahead of the canvas because visit() reuses its stored lookups just
  // when that component is the object's first.
  object& o = world_.create(std::move(name));
  o.add<rect_transform>().stretch();
  auto& c = o.add<canvas>();
  c.sort_order = sort_order;
  add_canvas(c);
  return o;
}

void ui_system::add_canvas(canvas& c) { canvases_.join(c); }

void ui_system::remove_canvas(canvas& c) { canvases_.leave(c); }

// Collects the active root canvases that `keep` accepts, back to front. The sort is stable, so
// canvases of equal sort_order keep the order of canvases_.entries() and do not swap between
// frames.
template <class Keep> std::vector<canvas*> ui_system::listed(Keep keep) const {
  std::vector<canvas*> out;
  for (const auto& e : canvases_.entries()) {
    canvas* c = canvases_.current(e);
    if (!c || !keep(*c) || !c->is_active_and_enabled()) continue;
    // A canvas inside another one is laid out as part of it.
    bool nested = false;
    // Any enabled canvas further up counts, whatever its mode: a world canvas below a screen
    // canvas belongs to the screen one.
    for (object* p = c->owner().parent(); p && !nested; p = p->parent())
      if (auto* outer = p->get<canvas>(); outer && outer->enabled()) nested = true;
    if (!nested) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](canvas* a, canvas* b) { return a->sort_order < b->sort_order; });
  return out;
}

std::vector<canvas*> ui_system::canvases() const {
  return listed([](const canvas&) { return true; });
}

std::vector<canvas*> ui_system::canvases(render_mode mode) const {
  return listed([mode](const canvas& c) { return c.mode == mode; });
}

// --- layout ---

void ui_system::layout() {
  layout_screen();
  layout_world();
}

// Works in canvas units and records pixels beside them: at scale 2, a 1920x1080 screen is a parent
// rectangle of 960x540 units. The roots start unclipped, with the screen as the rectangle that
// later clips are cut from.
void ui_system::layout_screen() {
  nodes_.clear();
  const ui_rect screen_rect{{0.f, 0.f}, glm::vec2(screen_)};
  for (canvas* c : canvases(render_mode::screen)) {
    // The HUD's canvases share one reference and match: the logarithms are worked out again
    // only when those or the screen change.
    const glm::vec2 screen(screen_);
    if (screen != scale_memo_.screen || c->reference != scale_memo_.reference || c->match != scale_memo_.match)
      scale_memo_ = {screen, c->reference, c->match, canvas_scale(screen, c->reference, c->match)};
    const float scale = scale_memo_.scale;
    const ui_rect units{{0.f, 0.f}, glm::vec2(screen_) / scale};
    visit(nodes_, c->owner(), units, scale, screen_rect, false, 1.f, true, true);
  }
}

void ui_system::layout_world() {
  world_nodes_.clear();
  world_roots_.clear();
  for (canvas* c : canvases(render_mode::world)) {
    // The canvas is its own screen: one canvas unit per "pixel", clipped to itself.
    const ui_rect units{{0.f, 0.f}, glm::max(c->size, glm::vec2(0.f))};
    // Stores where this canvas's nodes begin; build_world_list() ends each canvas at the next
    // one's start.
    world_roots_.push_back({c, world_nodes_.size()});
    visit(world_nodes_, c->owner(), units, 1.f, units, false, 1.f, true, true);
  }
}

// Adds the parent before its children, which gives the painting order. `parent_list` is the scroll
// list on the direct parent, so a list moves just its immediate child, not deeper descendants.
void ui_system::visit(std::vector<node>& out, object& o, const ui_rect& parent, float scale, const ui_rect& clip,
                      bool clipped, float alpha, bool blocks, bool root, scroll_list* parent_list) {
  // Skips the whole subtree, whose rectangles keep the values of an earlier layout.
  if (!o.active_self() || o.is_destroyed()) return;
  // One pass over the components finds everything layout needs of this element; the first of
  // a kind counts, as get<T>() would find it, and every enabled group applies. An element
  // whose rect transform comes first keeps what the pass found until a component is added.
  const auto& components = o.components();
  rect_transform* rt = components.empty() ? nullptr : component_cast<rect_transform>(components.front().get());
  // Components are only ever added, so an equal count means the same components. The count starts
  // at 0, which no object with a rect_transform can have, so the first visit always scans.
  if (!rt || rt->parts_seen_ != components.size()) {
    rt = nullptr;
    list_layout* layout = nullptr;
    scroll_list* list = nullptr;
    bool grouped = false;
    for (const auto& c : components) {
      component* cp = c.get();
      if (!rt)
        if ((rt = component_cast<rect_transform>(cp))) continue;
      if (!layout)
        if ((layout = component_cast<list_layout>(cp))) continue;
      if (!list)
        if ((list = component_cast<scroll_list>(cp))) continue;
      grouped = grouped || component_cast<const canvas_group>(cp);
    }
    if (!rt) return;  // not a UI element; nothing below it is laid out either
    rt->parts_seen_ = components.size();
    rt->layout_ = layout;
    rt->list_ = list;
    rt->grouped_ = grouped;
  }
  list_layout* const layout = rt->layout_;
  scroll_list* const list = rt->list_;
  const bool grouped = rt->grouped_;
  // Must run before this element's own rectangle is resolved, since it may resize the element, and
  // before the children are visited, since it moves them.
  if (layout && layout->enabled()) layout->arrange();
  if (root && o.parent()) parent_list = o.parent()->get<scroll_list>();
  // Comes after arrange(), so the content's fitted length is known. The viewport was visited first
  // and already has this layout's rectangle, which max_position() measures against.
  if (parent_list && parent_list->enabled() && parent_list->content.get() == &o) parent_list->apply();

  // A root canvas fills the given rectangle, and its own anchors and offsets are ignored.
  const ui_rect r = root ? parent : rect_transform::resolve(parent, *rt);
  if (grouped)
    for (const auto& c : o.components())
      if (auto* g = component_cast<const canvas_group>(c.get()); g && g->enabled()) {
        // Groups multiply down the tree: 0.5 inside 0.5 draws at 0.25. Once one group stops
        // blocking, nothing below it can block again.
        alpha *= g->alpha;
        blocks = blocks && g->blocks_raycasts;
      }
  rt->canvas_rect_ = r;
  rt->screen_rect_ = r.scaled(scale);
  rt->scale_ = scale;
  // This is the clip inherited from above. The element's own clip_children limits its children,
  // not itself.
  rt->clip_ = clip;
  rt->clipped_ = clipped;
  out.push_back({&o, rt, alpha, blocks});

  ui_rect child_clip = clip;
  // Intersecting keeps nested viewports correct: an inner one can narrow the outer clip but never
  // widen it.
  if (rt->clip_children) child_clip = clip.intersect(rt->screen_rect_);
  for (object* child : o.children())
    visit(out, *child, r, scale, child_clip, clipped || rt->clip_children, alpha, blocks, false, list);
}

// --- drawing ---

void ui_system::on_late_update() {
  // Laid out either way: scenario steps and game code read the rectangles between frames.
  if (screen_drawn_)
    build_draw_list();
  else
    layout_screen();
}

void ui_system::build_draw_list() {
  // Always on a fresh layout: the nodes of an earlier one may name objects freed since. World
  // canvases are laid out when they are built, with the eye they are built for.
  layout_screen();
  // Cleared before any quad of this list is made, because quads hold page numbers and coordinates
  // into the atlas. The glyphs this text needs are then put in again as it is emitted.
  if (atlas_full_) {
    atlas_.clear();
    atlas_full_ = false;
  }
  quads_.clear();
  for (const node& n : nodes_) emit(n, quads_);
}

// Components paint in the order they sit on the object, so an image added before a text lies
// behind it.
void ui_system::emit(const node& n, std::vector<ui_quad>& out) {
  for (const auto& c : n.obj->components()) {
    if (!c->enabled()) continue;
    if (auto* img = component_cast<const ui_image>(c.get()))
      emit_image(n, *img, out);
    else if (auto* txt = component_cast<const ui_text>(c.get()))
      emit_text(n, *txt, out);
  }
}

const std::vector<ui_world_canvas>& ui_system::build_world_list(glm::vec3 eye) {
  layout_world();
  // Resizing instead of clearing lets each entry keep its buffers' capacity from call to call. The
  // returned reference shows new contents after the next call.
  world_list_.resize(world_roots_.size());
  for (size_t i = 0; i < world_roots_.size(); ++i) {
    const size_t end = i + 1 < world_roots_.size() ? world_roots_[i + 1].first_node : world_nodes_.size();
    ui_world_canvas& wc = world_list_[i];
    wc.canvas = &world_roots_[i].c->owner();
    wc.plane = facing_plane(*world_roots_[i].c, eye);
    wc.quads.clear();
    wc.vertices.clear();
    wc.batches.clear();
    for (size_t k = world_roots_[i].first_node; k < end; ++k) emit(world_nodes_[k], wc.quads);
    // The fill is cut on the canvas plane, where the rectangle is still a rectangle, and only
    // the finished vertices go into the world.
    for (const ui_quad& q : wc.quads) {
      scratch_.clear();
      quad_triangles(q, scratch_);
      if (scratch_.empty()) continue;
      const auto first = static_cast<uint32_t>(wc.vertices.size());
      for (const ui_vertex& v : scratch_) wc.vertices.push_back({wc.plane.to_world(v.position), v.uv, v.color});
      const auto count = static_cast<uint32_t>(scratch_.size());
      // Joins just neighbouring quads, because painting order has to hold: textures A, A, B, A
      // make three batches, not two.
      if (!wc.batches.empty() && wc.batches.back().source == q.source && wc.batches.back().texture == q.texture)
        wc.batches.back().vertex_count += count;
      else
        wc.batches.push_back({q.source, q.texture, first, count});
    }
  }
  return world_list_;
}

namespace {
// Whether any of `r` survives the element's clip: what a scrolling list has moved out of
// view costs the renderer nothing.
bool visible(const ui_rect& r, const rect_transform& rt) {
  // Unclipped elements pass even when they lie off the screen. For the others the overlap must be
  // positive on both axes, so merely touching the clip's edge counts as hidden.
  if (!rt.clipped()) return true;
  const glm::vec2 size = r.intersect(rt.clip_rect()).size();
  return size.x > 0.f && size.y > 0.f;
}
}  // namespace

void ui_system::emit_image(const node& n, const ui_image& img, std::vector<ui_quad>& out) {
  ui_quad q;
  q.rect = n.rt->screen_rect();
  q.color = img.color;
  q.color.w *= n.alpha;
  // A fully transparent image makes no quad but can still be hit, as raycast() looks at nodes and
  // components, not at quads.
  if (q.color.w <= 0.f) return;
  if (!visible(q.rect, *n.rt)) return;
  q.texture = img.texture;
  q.uv = img.uv;
  q.fill = img.fill;
  q.fill_amount = img.fill_amount;
  q.origin = img.origin;
  q.clockwise = img.clockwise;
  q.clipped = n.rt->clipped();
  q.clip = n.rt->clip_rect();
  q.element = n.obj;
  out.push_back(q);
}

void ui_system::emit_text(const node& n, const ui_text& txt, std::vector<ui_quad>& out) {
  if (!fonts_ || txt.text.empty() || txt.font_size <= 0.f) return;
  const float alpha = txt.color.w * n.alpha;
  if (alpha <= 0.f) return;
  const ui_rect& box = n.rt->screen_rect();
  // Glyphs are shaped and rasterised at their final pixel size, so text is not stretched: size 24
  // on a canvas of scale 1.5 is made at 36 pixels.
  const float size_px = txt.font_size * n.rt->canvas_scale();
  shape_options opt;
  opt.direction = txt.direction;
  opt.align = txt.align;
  // 0 stands for no wrapping, so a wrapped text in an element of no width asks for 1 pixel instead
  // and does not turn into one long line.
  opt.max_width = txt.wrap ? std::max(box.width(), 1.f) : 0.f;
  opt.line_spacing = txt.line_spacing;
  auto to8 = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  // Shaped as opaque; the real alpha goes into each quad below, so a fade leaves the shaping
  // options unchanged.
  opt.color = rgba8{to8(txt.color.x), to8(txt.color.y), to8(txt.color.z), 255};
  const shaped_text shaped = shapes_.shape(*fonts_, txt.text, size_px, opt);

  // Text 40 high in a box of 100 starts 30 down when centred. Text taller than its box gets a
  // negative shift and sticks out equally at both ends.
  float top = box.min.y;
  if (txt.valign == vertical_align::middle) top += (box.height() - shaped.height) * 0.5f;
  if (txt.valign == vertical_align::bottom) top = box.max.y - shaped.height;
  for (const shaped_line& line : shaped.lines) {
    // Lines are aligned against the element's own width, wrapped or not, so an unwrapped
    // right-aligned label hugs the element's right edge.
    text_align a = txt.align == text_align::start ? (line.rtl ? text_align::right : text_align::left) : txt.align;
    float lx = a == text_align::left ? 0.f : a == text_align::right ? box.width() - line.width : (box.width() - line.width) * 0.5f;
    const float dx = box.min.x + lx - line.x;
    for (const positioned_glyph& g : line.glyphs) {
      auto ag = atlas_.glyph(*fonts_, g.font, g.glyph, size_px);
      // A glyph the atlas cannot supply is left out for now, while the rest of the text is still
      // drawn.
      if (!ag) {
        atlas_full_ = true;  // cleared before the next draw list, never under glyphs in use
        continue;
      }
      if (ag->empty()) continue;
      ui_quad q;
      q.rect = {{dx + g.x + ag->x0, top + g.y + ag->y0}, {dx + g.x + ag->x1, top + g.y + ag->y1}};
      if (!visible(q.rect, *n.rt)) continue;
      q.color = {g.color.r / 255.f, g.color.g / 255.f, g.color.b / 255.f, alpha};
      q.source = quad_source::atlas_page;
      // A page number here, a picture id for images; `source` tells the renderer which of the two
      // it is.
      q.texture = ag->page;
      q.uv = ag->uv;
      q.clipped = n.rt->clipped();
      q.clip = n.rt->clip_rect();
      q.element = n.obj;
      out.push_back(q);
    }
  }
}

// --- raycast ---

std::vector<object*> ui_system::raycast(glm::vec2 p) {
  // Covers screen canvases only; elements of world canvases live in a separate node list.
  layout_screen();
  std::vector<object*> hits;
  // Backwards through painting order, so the first hit is the topmost. An object is listed once,
  // however many graphics it has.
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    const node& n = *it;
    if (!n.blocks || !n.rt->screen_rect().contains(p)) continue;
    if (n.rt->clipped() && !n.rt->clip_rect().contains(p)) continue;
    for (const auto& c : n.obj->components())
      if (auto* g = component_cast<const graphic>(c.get()); g && g->enabled() && g->raycast_target) {
        hits.push_back(n.obj);
        break;
      }
  }
  return hits;
}

// True also when something else covers the element. The element needs a raycast graphic of its
// own; a hit on one of its children does not count.
bool ui_system::is_under(glm::vec2 p, const object& element) {
  for (object* o : raycast(p))
    if (o == &element) return true;
  return false;
}

// Null when no laid-out screen element has the name.
object* ui_system::find_element(std::string_view name) { return find_elements({name}).front(); }

std::vector<object*> ui_system::find_elements(std::initializer_list<std::string_view> names) {
  layout_screen();
  std::vector<object*> found(names.size(), nullptr);
  size_t left = names.size();
  for (const node& n : nodes_) {
    size_t k = 0;
    for (std::string_view name : names) {
      // The first match in painting order wins. The loop over names goes on after a match, so a
      // name given twice fills both places.
      if (!found[k] && n.obj->name == name) {
        found[k] = n.obj;
        --left;
      }
      ++k;
    }
    if (!left) break;
  }
  return found;
}

// --- pointer routing ---

object* ui_system::receiver_for(object* hit) const {
  // Climbs from the hit object to the nearest one with an active component that is not ui_passive,
  // so pressing a label reaches the control around it. The climb ends at a canvas, and if nobody
  // qualified the hit object itself is returned.
  for (object* p = hit; p; p = p->parent()) {
    for (const auto& c : p->components())
      if (!component_cast<const ui_passive>(c.get()) && c->is_active_and_enabled()) return p;
    if (p->get<canvas>()) break;
  }
  return hit;
}

// Starts with the object itself and returns the innermost active list, so of two nested lists the
// inner one scrolls.
object* ui_system::scroll_list_above(object* o) const {
  for (object* p = o; p; p = p->parent())
    if (auto* s = p->get<scroll_list>(); s && s->is_active_and_enabled()) return p;
  return nullptr;
}

pointer_event ui_system::make_event(int id, const pointer_state& s, glm::vec2 delta, object* hovered) const {
  pointer_event e;
  e.pointer_id = id;
  e.button = s.button;
  e.position = s.position;
  e.press_position = s.press_position;
  e.delta = delta;
  e.pressed = s.pressed.get();
  e.hovered = hovered;
  return e;
}

void ui_system::deliver(object* target, pointer_phase phase, const pointer_event& e) {
  if (!target || target->is_destroyed()) return;
  // A callback may add components to the object; only those present now are told.
  std::vector<component*> list;
  for (const auto& c : target->components()) list.push_back(c.get());
  for (component* c : list) {
    // Checked just before each call, so a callback that disables a later component keeps the event
    // from it.
    if (!c->is_active_and_enabled()) continue;
    world_.guarded("pointer event", [&] {
      switch (phase) {
        case pointer_phase::down: c->on_pointer_down(e); break;
        case pointer_phase::up: c->on_pointer_up(e); break;
        case pointer_phase::click: c->on_pointer_click(e); break;
        case pointer_phase::begin_drag: c->on_begin_drag(e); break;
        case pointer_phase::drag: c->on_drag(e); break;
        case pointer_phase::end_drag: c->on_end_drag(e); break;
      }
    });
  }
}

// Where a gesture goes was settled at the press: one that began on the world stays with the
// handler even when it passes over UI, and is dropped if the handler is gone.
void ui_system::send(const pointer_state& s, ref<object> target, pointer_phase phase, const pointer_event& e) {
  if (s.to_world) {
    if (world_handler_) world_.guarded("world pointer handler", [&] { world_handler_(phase, e); });
    return;
  }
  deliver(target.get(), phase, e);
}

void ui_system::feed_pointer(int id, pointer_kind kind, glm::vec2 position, int button) {
  // Creates the state of an id seen for the first time, so a move without a press still records a
  // position for pointer_position().
  pointer_state& s = pointers_[id];
  switch (kind) {
    case pointer_kind::down: press(id, s, position, button); break;
    case pointer_kind::move: move(id, s, position); break;
    case pointer_kind::up: release(id, s, position); break;
  }
}

void ui_system::feed_finger(std::int64_t finger, pointer_kind kind, glm::vec2 position) {
  auto it = fingers_.find(finger);
  if (it == fingers_.end()) {
    if (kind != pointer_kind::down) return;  // a touch that began before we listened
    // Takes the lowest free id from 1 up, leaving 0 to the mouse. With fingers on 1 and 2, lifting
    // the first lets the next touch have 1 again.
    int id = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
    it = fingers_.emplace(finger, id).first;
  }
  const int id = it->second;
  // Freed before the event goes out; the id was copied above, so the release still reaches the
  // right pointer.
  if (kind == pointer_kind::up) fingers_.erase(it);
  feed_pointer(id, kind, position);
}

void ui_system::press(int id, pointer_state& s, glm::vec2 position, int button) {
  // A lost release (the window lost focus mid-gesture) is completed before the new press.
  if (s.down) release(id, s, s.position);
  s = pointer_state{};
  s.down = true;
  s.button = button;
  s.position = s.press_position = position;

  const std::vector<object*> hits = raycast(position);
  object* hovered = hits.empty() ? nullptr : hits.front();
  object* receiver = hovered ? receiver_for(hovered) : nullptr;
  // Pressing anything but the focused field ends the edit. This happens before the press is
  // delivered, so another field may take the focus in its own handler.
  if (input_field* f = focused(); f && &f->owner() != receiver) focus(nullptr);
  if (!receiver) {
    // The press hit no UI element. It becomes a world gesture if a handler is set at this moment;
    // otherwise its later events have no receiver.
    s.to_world = static_cast<bool>(world_handler_);
    if (s.to_world) send(s, {}, pointer_phase::down, make_event(id, s, {}, nullptr));
    return;
  }
  s.pressed = receiver->handle();
  // The drag starts out belonging to the pressed object; move() may hand it to a scroll list.
  s.dragged = s.pressed;
  deliver(receiver, pointer_phase::down, make_event(id, s, {}, hovered));
}

void ui_system::move(int id, pointer_state& s, glm::vec2 position) {
  const glm::vec2 delta = position - s.position;
  s.position = position;
  if (!s.down) return;
  const std::vector<object*> hits = raycast(position);
  const pointer_event e = make_event(id, s, delta, hits.empty() ? nullptr : hits.front());
  if (!s.dragging) {
    // Small jitter stays a tap. Once the threshold is passed the gesture remains a drag, even if
    // the pointer comes back to where it started.
    if (glm::distance(position, s.press_position) < drag_threshold_px) return;
    s.dragging = true;
    if (object* p = s.pressed.get()) {
      // A pressed object with an active drag_receiver keeps the drag, so a control that is itself
      // dragged works inside a scrolling list.
      bool wants_drag = false;
      for (const auto& c : p->components())
        if (component_cast<const drag_receiver>(c.get()) && c->is_active_and_enabled()) wants_drag = true;
      if (!wants_drag)
        if (object* list = scroll_list_above(p); list && list != p) {
          // The list scrolls; the card under the finger must not also count a tap.
          s.dragged = list->handle();
          s.click_eligible = false;
        }
    }
    // The move that starts a drag sends begin_drag and then drag with the same event.
    send(s, s.dragged, pointer_phase::begin_drag, e);
  }
  send(s, s.dragged, pointer_phase::drag, e);
}

void ui_system::release(int id, pointer_state& s, glm::vec2 position) {
  if (!s.down) return;
  const glm::vec2 delta = position - s.position;
  s.position = position;
  // Events go out from this copy, with the pointer already marked as up, so a callback that asks
  // pointer_down() sees it released.
  const pointer_state done = s;
  s.down = false;

  const std::vector<object*> hits = raycast(position);
  object* hovered = hits.empty() ? nullptr : hits.front();
  const pointer_event e = make_event(id, done, delta, hovered);
  // The order is up, click, end_drag. A UI click needs the release to resolve to the same receiver
  // as the press. A drag that the pressed object kept can therefore still end in a click, while
  // one handed to a scroll list cannot, as move() cleared click_eligible.
  send(done, done.pressed, pointer_phase::up, e);
  bool click;
  if (done.to_world)
    click = !done.dragging;
  else
    click = done.click_eligible && hovered && done.pressed.get() && receiver_for(hovered) == done.pressed.get();
  if (click) send(done, done.pressed, pointer_phase::click, e);
  if (done.dragging) send(done, done.dragged, pointer_phase::end_drag, e);
  // From here pointer_position() gives (0, 0) for this id until the pointer is fed again.
  pointers_.erase(id);
}

bool ui_system::pointer_down(int id) const {
  auto it = pointers_.find(id);
  return it != pointers_.end() && it->second.down;
}

glm::vec2 ui_system::pointer_position(int id) const {
  auto it = pointers_.find(id);
  return it == pointers_.end() ? glm::vec2(0.f) : it->second.position;
}

void ui_system::feed_scroll(glm::vec2 position, glm::vec2 steps) {
  const std::vector<object*> hits = raycast(position);
  if (hits.empty()) return;
  object* list = scroll_list_above(hits.front());
  if (!list) return;
  auto* s = list->get<scroll_list>();
  // Negated: a step of +1 moves the list scroll_step canvas units back towards its start, and
  // set_position() stops it at either end.
  s->scroll_by(-(s->vertical ? steps.y : steps.x) * scroll_step);
}

// --- text input ---

input_field* ui_system::focused() const {
  // A field that is hidden or disabled is not reported but stays remembered, so it has the focus
  // again if it comes back.
  input_field* f = focused_.get();
  return f && f->is_active_and_enabled() ? f : nullptr;
}

void ui_system::focus(input_field* field) {
  input_field* prev = focused_.get();
  if (prev == field) return;
  // The new focus is in place before the old field's on_end_edit runs, so a callback that asks for
  // or changes the focus finds it settled.
  focused_ = field ? field->handle<input_field>() : ref<input_field>{};
  if (field) field->focused_ = true;
  if (prev) {
    prev->focused_ = false;
    if (prev->on_end_edit) world_.guarded("on_end_edit", [&] { prev->on_end_edit(prev->value()); });
  }
}

void ui_system::feed_text(std::string_view utf8) {
  // Text that arrives while no field has the focus is dropped.
  if (input_field* f = focused()) world_.guarded("text input", [&] { f->insert(utf8); });
}

void ui_system::feed_key(std::string_view key) {
  input_field* f = focused();
  if (!f) return;
  if (key == "Backspace")
    world_.guarded("text input", [&] { f->backspace(); });
  else if (key == "Return" || key == "Enter" || key == "Keypad Enter")
    focus(nullptr);
}

// Gestures in progress end here without an up or end_drag event.
void ui_system::on_scene_unload() {
  // The handler and the captures belong to the scene that is going away.
  pointers_.clear();
  fingers_.clear();
  // Cleared directly and not through focus(), so no on_end_edit runs while the scene is going
  // away.
  focused_ = {};
  world_handler_ = nullptr;
}

}  // namespace engine
