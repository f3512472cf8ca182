// separ-render-demo: a stylised battlefield drawn with the engine renderer.
//   --screenshot FILE --frames N   render N frames (fixed 1/60 s steps), save the last as PNG
//   --benchmark SECONDS            render as fast as possible and print frames per second
//   --hidden                       no window and no display (offscreen video driver)
//   --quality 0..5, --no-post, --width W --height H, --seed N, --gles

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "tools/render_demo/demo_scene.hpp"

namespace {

// An empty screenshot path and a benchmark time of 0 leave those modes off. The frame count is
// used only with a screenshot.
struct arguments {
  std::string screenshot;
  int frames = 60;
  double benchmark_seconds = 0.0;
  bool hidden = false;
  bool gles = false;
  bool post = true;
  int quality = 5;
  int width = 1280, height = 720;
  unsigned long long seed = 7;
};

// A flag that lacks its value matches no branch and ends in the error case. The next argument is
// taken as the value even if it starts with dashes, and a repeated flag keeps the last one.
bool parse(int argc, char** argv, arguments& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    const bool has_value = i + 1 < argc;
    if (k == "--screenshot" && has_value) a.screenshot = argv[++i];
    else if (k == "--frames" && has_value) a.frames = std::atoi(argv[++i]);
    else if (k == "--benchmark" && has_value) a.benchmark_seconds = std::atof(argv[++i]);
    else if (k == "--quality" && has_value) a.quality = std::atoi(argv[++i]);
    else if (k == "--width" && has_value) a.width = std::atoi(argv[++i]);
    else if (k == "--height" && has_value) a.height = std::atoi(argv[++i]);
    else if (k == "--seed" && has_value) a.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (k == "--hidden") a.hidden = true;
    else if (k == "--gles") a.gles = true;
    else if (k == "--no-post") a.post = false;
    else {
      std::fprintf(stderr, "unknown or incomplete argument: %s\n", k.c_str());
      return false;
    }
  }
  // atoi gives 0 for text that is not a number, so "--width abc" is refused here. Quality and seed
  // are passed on unchecked.
  return a.width > 0 && a.height > 0 && a.frames > 0;
}

}  // namespace

// Returns 2 for bad arguments, 1 when the window, the renderer or the image file fails, and 0
// otherwise.
int main(int argc, char** argv) {
  arguments args;
  if (!parse(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: separ-render-demo [--screenshot FILE --frames N] [--benchmark SECONDS] [--hidden]\n"
                 "                         [--quality 0..5] [--no-post] [--width W --height H] [--seed N] [--gles]\n");
    return 2;
  }
  engine::window_options wo;
  wo.title = "Separ render demo";
  wo.width = args.width;
  wo.height = args.height;
  wo.hidden = args.hidden;
  wo.gles = args.gles;
  // Waiting for the display would cap the benchmark and slow the screenshot run, so vsync is on
  // only for plain viewing.
  wo.vsync = args.benchmark_seconds <= 0.0 && args.screenshot.empty();
  std::string error;
  auto win = engine::window::open(wo, error);
  if (!win) {
    std::fprintf(stderr, "separ-render-demo: %s\n", error.c_str());
    return 1;
  }
  // Created after the window, which provides the GL context. Locals are destroyed in reverse
  // order, so the scene and the renderer go while the window still exists.
  auto r = engine::renderer::create(error, args.quality);
  if (!r) {
    std::fprintf(stderr, "separ-render-demo: %s\n", error.c_str());
    return 1;
  }
  r->set_post_effects(args.post);
  std::fprintf(stderr, "video driver %s, GL %s\n", win->video_driver().c_str(), win->gl_description().c_str());

  demo::battlefield field(*r, args.seed);
  // A fixed step, whatever the real frame time, so a given seed and frame number show the same
  // moment on a fast or slow machine.
  const float dt = 1.0f / 60.0f;
  using clock = std::chrono::steady_clock;
  // Started after the battlefield is built, so loading does not count towards the benchmark.
  const auto start = clock::now();
  long long frames = 0;
  bool running = true;
  while (running) {
    // A quit request only clears the flag; the current frame is still drawn and shown before the
    // loop ends.
    for (const auto& e : win->poll_events()) {
      if (e.type == engine::input_event::kind::quit) running = false;
      if (e.type == engine::input_event::kind::key_down && e.key == "Escape") running = false;
    }
    field.update(dt);
    r->render(field.scene(), field.shaken_camera(), win->drawable_size());
    ++frames;
    if (!args.screenshot.empty() && frames >= args.frames) {
      // Taken before swap(), since GL leaves the back buffer undefined after it.
      const engine::image shot = r->capture();
      if (!engine::save_png(args.screenshot, shot)) {
        std::fprintf(stderr, "separ-render-demo: cannot write %s\n", args.screenshot.c_str());
        return 1;
      }
      std::printf("saved %s (%dx%d) after %lld frames\n", args.screenshot.c_str(), shot.width, shot.height, frames);
      running = false;
    }
    win->swap();
    const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
    // With both modes on, whichever limit is reached first ends the run. The rate is an average
    // over the whole run: 600 frames in 5 s print as 120.0 fps.
    if (args.benchmark_seconds > 0.0 && elapsed >= args.benchmark_seconds) {
      const auto& s = r->stats();
      std::printf("%lld frames in %.2f s: %.1f fps at %dx%d, quality %d (%d draw calls, %d instances, %d culled, %d particles)\n",
                  frames, elapsed, frames / elapsed, args.width, args.height, args.quality, s.draw_calls, s.instances, s.culled,
                  s.particles);
      running = false;
    }
  }
  return 0;
}
