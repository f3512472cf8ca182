#pragma once
// The game window and its GL context. SDL stays behind this interface: callers see plain
// input events and a drawable size.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct input_event {
  enum class kind {
    mouse_down,
    mouse_up,
    mouse_move,
    mouse_wheel,
    finger_down,
    finger_up,
    finger_move,
    key_down,
    key_up,
    text,
    resize,
    background,  // the window was minimised or hidden: the game should save and pause
    foreground,  // it came back
    quit,
  };
  kind type = kind::quit;
  int button = 0;                // mouse: 1 left, 2 middle, 3 right
  glm::vec2 position{0.0f};      // drawable pixels, top-left origin (mouse and fingers)
  glm::vec2 delta{0.0f};         // motion in pixels; wheel steps
  std::int64_t finger = 0;       // identifies a touch across down/move/up
  std::string key;               // key name ("Escape", "Return", "A", "AC Back")
  bool repeat = false;           // key auto-repeat
  std::string text;              // UTF-8 text input
  glm::ivec2 size{0};            // resize: new drawable size in pixels
};

struct window_options {
  std::string title = "Separ";
  int width = 1280;
  int height = 720;
  bool resizable = true;
  // No window on screen and no display needed: SDL's offscreen video driver with an EGL
  // context. The renderer draws into its own framebuffers, so screenshots work the same.
  bool hidden = false;
  bool gles = false;  // ask for OpenGL ES 3.0 instead of desktop 3.3 core
  bool vsync = true;
};

class window {
 public:
  // Nullptr with a readable reason in `error` when no display or context can be had.
  static std::unique_ptr<window> open(const window_options& options, std::string& error);
  ~window();
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  // Everything that arrived since the last call, in order.
  std::vector<input_event> poll_events();
  void swap();
  glm::ivec2 drawable_size() const;
  bool is_gles() const { return gles_; }
  std::string video_driver() const;
  std::string gl_description() const;  // version and renderer strings
  void set_title(const std::string& title);
  // Start delivering text events (shows the on-screen keyboard on phones).
  void set_text_input(bool on);

 private:
  window() = default;
  struct impl;
  std::unique_ptr<impl> impl_;
  bool gles_ = false;
};

}  // namespace engine
