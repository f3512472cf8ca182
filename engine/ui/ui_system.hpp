#pragma once
// The UI in the world: canvases, layout, the event system, the UI raycast and the draw list.
//
// Pointer routing. A press goes to the topmost element under the pointer, handed up to the
// nearest object that carries a component other than the module's descriptive ones (a
// button, a slider, a game component); when nothing of the UI is under the pointer it goes to
// the world handler. Whoever took the press captures the pointer: its moves, drag, release and
// end of drag all go there, wherever the pointer is by then. A click follows the release when
// the release lands on the same object that took the press (for the world: when the pointer
// never dragged). Each pointer id has its own capture.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/join_list.hpp"
#include "engine/core/world.hpp"
#include "engine/text/font_set.hpp"
#include "engine/text/glyph_atlas.hpp"
#include "engine/text/shaper.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/draw_list.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/world_canvas.hpp"

namespace engine {

class input_field;
class scroll_list;
class ui_text;
class ui_image;

struct ui_world_vertex {
  glm::vec3 position;  // world space
  glm::vec2 uv;
  glm::vec4 color;
};

// A run of triangles sampling one texture: for a world canvas a `texture` source names a
// texture of the 3D renderer (render_system::create_texture), 0 plain white.
struct ui_world_batch {
  quad_source source = quad_source::texture;
  uint32_t texture = 0;
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
};

// One world canvas as drawn from one eye: its quads in canvas units (the screen list's
// format, rectangles on the canvas plane), and the same quads as world-space triangles.
struct ui_world_canvas {
  const object* canvas = nullptr;  // valid until the end of the frame
  canvas_plane plane;              // as drawn, flip included
  std::vector<ui_quad> quads;
  std::vector<ui_world_vertex> vertices;
  std::vector<ui_world_batch> batches;
};

class ui_system : public system {
public:
  explicit ui_system(world& w, glm::ivec2 screen = {1920, 1080});

  void set_screen_size(glm::ivec2 size) { screen_ = size; }
  glm::ivec2 screen_size() const { return screen_; }

  // Text elements draw nothing until fonts are given; the set is the caller's and must
  // outlive its use here.
  void set_fonts(font_set* fonts);
  font_set* fonts() const { return fonts_; }
  glyph_atlas& atlas() { return atlas_; }

  // A root object with a canvas and a rect transform covering the screen.
  object& create_canvas(std::string name, int sort_order = 0);
  // Called by canvas components as they are enabled and disabled. A canvas made some other
  // way registers itself when it is enabled, so add the system to the world first.
  void add_canvas(canvas& c);
  void remove_canvas(canvas& c);
  // Enabled canvases, in draw order.
  std::vector<canvas*> canvases() const;
  // The same, of one mode only.
  std::vector<canvas*> canvases(render_mode mode) const;

  // --- layout and drawing (both run every frame in on_late_update) ---
  // Whether anything draws the screen canvases. When nothing does (a headless run without a
  // screenshot), on_late_update only lays out: shaping text and finding glyphs for a draw list
  // no one reads was most of a headless frame. build_draw_list() still works when asked.
  void set_screen_drawn(bool on) { screen_drawn_ = on; }
  bool screen_drawn() const { return screen_drawn_; }
  // Screen and world canvases. World canvases are laid out in their own canvas units (no
  // screen scaling); their elements' screen_rect() is that same canvas rectangle.
  void layout();
  // Lays out, then rebuilds the draw list of the screen canvases.
  void build_draw_list();
  const std::vector<ui_quad>& draw_list() const { return quads_; }
  // Lays out the world canvases and builds them as seen from `eye` (the camera's position),
  // each flipped when it would read mirrored there. The glue that feeds the 3D renderer calls
  // this once a frame, just before drawing; glyphs come from the same atlas() as the screen's.
  const std::vector<ui_world_canvas>& build_world_list(glm::vec3 eye);
  const std::vector<ui_world_canvas>& world_list() const { return world_list_; }
  void on_late_update() override;
  void on_scene_unload() override;

  // --- input ---
  // screen pixels; button 0 left, 1 right, 2 middle
  void feed_pointer(int pointer_id, pointer_kind kind, glm::vec2 position, int button = 0);
  // Touches, by whatever id the window gives a finger; each touch becomes pointer 1, 2, ...
  // (the lowest free) from its down to its up.
  void feed_finger(std::int64_t finger, pointer_kind kind, glm::vec2 position);
  // Wheel steps; positive y scrolls the list under the pointer towards its start.
  void feed_scroll(glm::vec2 position, glm::vec2 steps);
  // UTF-8 text typed into the focused input field, and editing keys (names as the window
  // gives them: "Backspace", "Return").
  void feed_text(std::string_view utf8);
  void feed_key(std::string_view key);

  using world_handler = std::function<void(pointer_phase, const pointer_event&)>;
  // Receives gestures that began over no UI element (camera drag, a tap on the field). It
  // belongs to the scene that set it and is dropped when that scene unloads.
  void set_world_handler(world_handler h) { world_handler_ = std::move(h); }

  float drag_threshold_px = 10.f;  // distance from the press before a drag begins
  float scroll_step = 60.f;        // canvas units per wheel step

  bool pointer_down(int pointer_id) const;
  glm::vec2 pointer_position(int pointer_id) const;

  // The focused text field, if any; focusing another ends the edit of the previous one.
  input_field* focused() const;
  void focus(input_field* field);
  // The window should deliver text events (and show a keyboard) while this is true.
  bool wants_text_input() const { return focused() != nullptr; }

  // --- the UI raycast ---
  // Elements under a screen point, topmost first: active ones with a graphic that is a
  // raycast target, inside their clip, under canvas groups that block raycasts. World canvases
  // are never hit: a press over a health bar belongs to the battlefield. The objects are valid
  // until the end of the frame.
  std::vector<object*> raycast(glm::vec2 screen_point);
  bool is_under(glm::vec2 screen_point, const object& element);
  // The active element of that name on a screen canvas, first in draw order (scenario taps,
  // tests).
  object* find_element(std::string_view name);
  // The same for several names from one layout, each answer in the place of its name: for a
  // reader of the screen that asks a dozen in a row while nothing changes in between.
  std::vector<object*> find_elements(std::initializer_list<std::string_view> names);

private:
  struct node {
    object* obj;
    rect_transform* rt;
    float alpha;
    bool blocks;
  };
  struct pointer_state {
    bool down = false;
    int button = 0;
    glm::vec2 position{0.f};
    glm::vec2 press_position{0.f};
    bool to_world = false;     // the world handler has the capture
    ref<object> pressed;       // otherwise this object does
    ref<object> dragged;       // who gets the drag (the pressed object or a list above it)
    bool dragging = false;
    bool click_eligible = true;
  };

  struct world_root {
    canvas* c;
    size_t first_node;
  };
  void layout_screen();
  void layout_world();
  void visit(std::vector<node>& out, object& o, const ui_rect& parent, float scale, const ui_rect& clip, bool clipped,
             float alpha, bool blocks, bool root, scroll_list* parent_list = nullptr);
  object* receiver_for(object* hit) const;
  object* scroll_list_above(object* o) const;
  pointer_event make_event(int id, const pointer_state& s, glm::vec2 delta, object* hovered) const;
  void deliver(object* target, pointer_phase phase, const pointer_event& e);
  void send(const pointer_state& s, ref<object> target, pointer_phase phase, const pointer_event& e);
  void press(int id, pointer_state& s, glm::vec2 position, int button);
  void move(int id, pointer_state& s, glm::vec2 position);
  void release(int id, pointer_state& s, glm::vec2 position);
  void emit(const node& n, std::vector<ui_quad>& out);
  void emit_image(const node& n, const ui_image& img, std::vector<ui_quad>& out);
  void emit_text(const node& n, const ui_text& txt, std::vector<ui_quad>& out);

  world& world_;
  glm::ivec2 screen_;
  font_set* fonts_ = nullptr;
  glyph_atlas atlas_;
  shape_cache shapes_;
  bool atlas_full_ = false;
  bool screen_drawn_ = true;
  template <class Keep> std::vector<canvas*> listed(Keep keep) const;
  join_list<canvas> canvases_;  // in the order they were added
  std::vector<node> nodes_;  // screen canvases in draw order, rebuilt by layout()
  struct scale_memo {
    glm::vec2 screen{-1.f};
    glm::vec2 reference{-1.f};
    float match = -1.f;
    float scale = 1.f;
  } scale_memo_;
  std::vector<ui_quad> quads_;
  std::vector<node> world_nodes_;
  std::vector<world_root> world_roots_;
  std::vector<ui_world_canvas> world_list_;
  std::vector<ui_vertex> scratch_;
  std::map<int, pointer_state> pointers_;
  std::map<std::int64_t, int> fingers_;
  world_handler world_handler_;
  ref<input_field> focused_;
};

}  // namespace engine
