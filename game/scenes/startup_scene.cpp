/*
 * Shows a loading screen while a coroutine first waits on the gate, if there is one, and then
 * loads the menu in the background. The coroutine gives way to the engine once a frame in both
 * loops. It reaches the note and the bar through handles checked at each use, so it also works
 * with no screen at all.
 */
#include "game/scenes/startup_scene.hpp"

#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"

namespace game {

namespace {

// Nothing is held back on purpose: the screen stays only while the program waits for
// something the menu needs, a frame at a time, so the engine's thread stays free.
class startup_loader : public engine::component {
public:
  engine::ref<engine::ui_image> bar;
  engine::ref<engine::ui_text> note;

  void on_start() override { start_task(run(), "start-up"); }

private:
  engine::task run() {
    engine::world& w = owner_world();
    if (auto* gate = w.find_system<startup_gate>()) {
      // Kept so that the note can return to its first text when the gate has no line of its own,
      // and again once the wait is over.
      const std::string usual = note.get() ? note.get()->text : std::string();
      // Polled before the first pause, so a gate that is not waiting costs no frame.
      for (auto wait = gate->poll(); wait.waiting; wait = gate->poll()) {
        if (auto* n = note.get()) n->text = wait.line.empty() ? usual : wait.line;
        co_await engine::next_frame{};
      }
      if (auto* n = note.get()) n->text = usual;
    }
    auto load = w.scenes().load_async(engine::scene_manager::menu);
    while (!load->done()) {
      if (auto* b = bar.get()) b->fill_amount = load->progress();
      co_await engine::next_frame{};
    }
  }
};

}  // namespace

void build_startup_scene(engine::world& w) {
  engine::object& root = w.create("startup");
  // Added before the UI check on purpose: without a UI system the handles stay empty, but the menu
  // still gets loaded.
  auto& loader = root.add<startup_loader>();
  auto* ui = w.find_system<engine::ui_system>();
  if (!ui) return;
  engine::object& canvas = ui->create_canvas("startup_canvas");
  auto& back = engine::create_panel(canvas, "startup_panel", {0.06f, 0.09f, 0.14f, 1.f});
  auto& title = engine::create_text(back.owner(), "startup_title", "سپر", 120.f, {800.f, 180.f});
  title.owner().get<engine::rect_transform>()->place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -120.f}, {800.f, 180.f});
  title.color = {1.f, 0.86f, 0.35f, 1.f};
  title.align = engine::text_align::center;
  auto& note = engine::create_text(back.owner(), "startup_note", "در حال آماده‌سازی…", 40.f, {800.f, 70.f});
  note.owner().get<engine::rect_transform>()->place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40.f}, {800.f, 70.f});
  note.align = engine::text_align::center;
  // Handed over before the loader starts, since its task reads the note's text first.
  loader.note = note.handle<engine::ui_text>();
  auto& frame = engine::create_image(back.owner(), "startup_bar_back", {900.f, 28.f}, {0.f, 0.f, 0.f, 0.6f});
  frame.owner().get<engine::rect_transform>()->place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 140.f}, {900.f, 28.f});
  auto& fill = engine::create_image(frame.owner(), "startup_bar", {900.f, 28.f}, {0.95f, 0.75f, 0.2f, 1.f});
  // Fills the whole frame; the visible length comes from fill_amount, which starts at 0 and
  // follows the load's progress.
  fill.owner().get<engine::rect_transform>()->stretch();
  fill.fill = engine::fill_method::horizontal;
  fill.origin = engine::fill_origin::right;  // the bar grows the way the text reads
  fill.fill_amount = 0;
  loader.bar = fill.handle<engine::ui_image>();
}

}  // namespace game
