#pragma once
// The visible UI tree as text, for --dump-ui and for tests that compare what the UI says.
//
// Each element: its name, its rectangle in screen pixels (x, y, width, height; rounded to
// hundredths), its active flag, its interactable flag when it is a control, and its text as
// logical Unicode (markup removed) when it shows one. Canvases come in draw order, children
// in hierarchy order.
//
//   text:  hud [0 0 1920 1080] active
//            btn_play [840 500 240 80] active interactable "شروع"
//   json:  [{"name":"hud","rect":[0,0,1920,1080],"active":true,"children":[...]}]
#include <nlohmann/json.hpp>

#include <string>

namespace engine {

class ui_system;

struct dump_options {
  // Inactive elements are listed too (with "active": false and without their children).
  bool include_inactive = false;
};

nlohmann::json dump_ui_json(ui_system& ui, const dump_options& options = {});
std::string dump_ui_text(ui_system& ui, const dump_options& options = {});

}  // namespace engine
