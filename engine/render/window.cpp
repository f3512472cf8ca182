/*
 * Opens an SDL window with an OpenGL context and turns SDL's event queue into plain input_event
 * values. open() starts the video system, creates the window, then the context, and checks the
 * version it got; if one of these fails it returns null, and destroying the half-built object
 * releases what was acquired so far. The other methods work on the SDL objects held in impl_, and
 * pointer positions leave poll_events() in the pixel units that drawable_size() reports.
 */
#include "engine/render/window.hpp"

#include <cstring>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace engine {

struct window::impl {
  SDL_Window* sdl_window = nullptr;
  SDL_GLContext context = nullptr;
  bool owns_video = false;

  // Teardown runs in reverse order of creation: the context needs its window, and both need the
  // video system. Each step is guarded, because open() can drop this object at any stage.
  ~impl() {
    if (context) SDL_GL_DeleteContext(context);
    if (sdl_window) SDL_DestroyWindow(sdl_window);
    if (owns_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

std::unique_ptr<window> window::open(const window_options& options, std::string& error) {
  auto w = std::unique_ptr<window>(new window());
  w->impl_ = std::make_unique<impl>();
  auto& d = *w->impl_;

  // SDL falls back to its offscreen driver when X11 and Wayland fail, which would give a
  // "visible" window nobody can see: only the hidden mode may use it.
  if (options.hidden) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start the video system: ") + SDL_GetError();
    return nullptr;
  }
  // Set only after initialisation succeeded, so the destructor's SDL_QuitSubSystem balances
  // exactly one start.
  d.owns_video = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  // Which driver SDL settled on is known only after initialisation, so the check cannot come
  // earlier.
  if (!options.hidden && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error = "no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?); "
            "use the hidden mode to render without one";
    return nullptr;
  }

  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      options.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the renderer draws into its own framebuffers
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  d.sdl_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
  if (!d.sdl_window) {
    error = std::string("cannot create the window: ") + SDL_GetError();
    return nullptr;
  }
  d.context = SDL_GL_CreateContext(d.sdl_window);
  if (!d.context) {
    error = std::string("cannot create an OpenGL ") + (options.gles ? "ES 3.0" : "3.3 core") +
            " context: " + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(d.sdl_window, d.context);
  // The swap interval belongs to the current context, so this follows SDL_GL_MakeCurrent. Its
  // result is not checked: a driver that refuses vsync does not make open() fail.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  // The flag records the kind of context actually obtained, not the one requested. Both epoxy
  // queries need a current context.
  w->gles_ = !epoxy_is_desktop_gl();
  const int version = epoxy_gl_version();
  // epoxy encodes a version as ten times the major plus the minor: desktop 3.2 gives 32 and is
  // refused, while ES 3.0 gives 30 and passes.
  if ((w->gles_ && version < 30) || (!w->gles_ && version < 33)) {
    error = "the OpenGL context is too old: " + w->gl_description();
    return nullptr;
  }
  return w;
}

// Defaulted here because unique_ptr can delete impl only where that type is complete.
window::~window() = default;

// Drains the queue without waiting. Inside the switch, break delivers the event and continue drops
// it, so a kind with no mapping never reaches the caller.
std::vector<input_event> window::poll_events() {
  std::vector<input_event> out;
  SDL_Event e;
  int width = 0, height = 0;
  SDL_GetWindowSize(impl_->sdl_window, &width, &height);
  // Positions are reported in drawable pixels, the units the renderer and overlay use, which
  // differ from window units on high-density screens.
  const glm::vec2 drawable(drawable_size());
  // A 1280x720 window with a 2560x1440 drawable gives a scale of 2, so a click at (100, 50) is
  // reported at (200, 100). A zero-sized window falls back to 1 instead of dividing by zero.
  const glm::vec2 scale = width > 0 && height > 0 ? drawable / glm::vec2(width, height) : glm::vec2(1.0f);
  while (SDL_PollEvent(&e)) {
    input_event ev;
    switch (e.type) {
      case SDL_QUIT:
        ev.type = input_event::kind::quit;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Touches also arrive as synthetic mouse events; the finger events carry them.
        if (e.button.which == SDL_TOUCH_MOUSEID) continue;
        ev.type = e.type == SDL_MOUSEBUTTONDOWN ? input_event::kind::mouse_down : input_event::kind::mouse_up;
        ev.button = e.button.button;
        ev.position = glm::vec2(e.button.x, e.button.y) * scale;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
        ev.type = input_event::kind::mouse_move;
        ev.position = glm::vec2(e.motion.x, e.motion.y) * scale;
        ev.delta = glm::vec2(e.motion.xrel, e.motion.yrel) * scale;
        break;
      case SDL_MOUSEWHEEL:
        ev.type = input_event::kind::mouse_wheel;
        // Wheel movement counts steps rather than distance, so it is not scaled.
        ev.delta = {static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)};
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        ev.type = e.type == SDL_FINGERDOWN ? input_event::kind::finger_down
                  : e.type == SDL_FINGERUP ? input_event::kind::finger_up
                                           : input_event::kind::finger_move;
        ev.finger = static_cast<std::int64_t>(e.tfinger.fingerId);
        // SDL reports touches normalised to 0..1.
        ev.position = glm::vec2(e.tfinger.x, e.tfinger.y) * drawable;
        ev.delta = glm::vec2(e.tfinger.dx, e.tfinger.dy) * drawable;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        ev.type = e.type == SDL_KEYDOWN ? input_event::kind::key_down : input_event::kind::key_up;
        // The name comes from the keycode, so it follows the user's keyboard layout rather than
        // the physical key position.
        ev.key = SDL_GetKeyName(e.key.keysym.sym);
        ev.repeat = e.key.repeat != 0;
        break;
      case SDL_TEXTINPUT:
        ev.type = input_event::kind::text;
        ev.text = e.text.text;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
          ev.type = input_event::kind::background;
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
          ev.type = input_event::kind::foreground;
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // SDL sends SIZE_CHANGED for resizes by the user and by the program alike. The size is
          // queried afresh because the event's own data is in window units, so several queued
          // resizes all report the current size.
          ev.type = input_event::kind::resize;
          ev.size = drawable_size();
        } else {
          continue;
        }
        break;
      default:
        continue;
    }
    out.push_back(std::move(ev));
  }
  return out;
}

void window::swap() { SDL_GL_SwapWindow(impl_->sdl_window); }

glm::ivec2 window::drawable_size() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->sdl_window, &w, &h);
  return {w, h};
}

std::string window::video_driver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  // SDL returns null while no video driver is initialised, and a std::string must not be built
  // from null.
  return d ? d : "";
}

std::string window::gl_description() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?");
}

void window::set_title(const std::string& title) { SDL_SetWindowTitle(impl_->sdl_window, title.c_str()); }

// SDL2 keeps text input as one global state, so this is not tied to a particular window.
void window::set_text_input(bool on) {
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

}  // namespace engine
