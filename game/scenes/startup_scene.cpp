#include "game/scenes/startup_scene.hpp"

#include "engine/prefs/profile_system.hpp"
#include "engine/ui/builders.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/battle/level/battle_run.hpp"
#include "game/data/profile_keys.hpp"

namespace game {

namespace {

// Until the data package check and the catalogue download exist, the first start writes the
// default catalogues as their arrival would, so that the menu and the battle have designs.
class startup_loader : public engine::component {
public:
  engine::ref<engine::ui_image> bar;

  void on_start() override { start_task(run(), "start-up"); }

private:
  engine::task run() {
    engine::world& w = owner_world();
    auto* profile = w.find_system<engine::profile_system>();
    if (profile && profile->store().get_int(keys::data_lvl_recived) != 1) seed_default_catalogues(w);
    co_await engine::seconds{0.5};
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
  auto& frame = engine::create_image(back.owner(), "startup_bar_back", {900.f, 28.f}, {0.f, 0.f, 0.f, 0.6f});
  frame.owner().get<engine::rect_transform>()->place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 140.f}, {900.f, 28.f});
  auto& fill = engine::create_image(frame.owner(), "startup_bar", {900.f, 28.f}, {0.95f, 0.75f, 0.2f, 1.f});
  fill.owner().get<engine::rect_transform>()->stretch();
  fill.fill = engine::fill_method::horizontal;
  fill.origin = engine::fill_origin::right;  // the bar grows the way the text reads
  fill.fill_amount = 0;
  loader.bar = fill.handle<engine::ui_image>();
}

}  // namespace game
