#pragma once
// Scenario steps that act through the UI, as a player would:
//
//   {"step": "tap", "target": "btn_play"}               press and release at the element's centre
//   {"step": "press", "at": [x, y]}                     or "target": name
//   {"step": "drag", "to": [x, y], "frames": 10}        moves the held pointer there in even steps
//   {"step": "release", "at": [x, y]}                   "at" defaults to where the pointer is
//   {"step": "type", "text": "علی"}                     into the focused input field
//
// Points are screen pixels. Every step takes an optional "pointer" id (default 0, the mouse).
// A step that cannot be done (no such element) logs an error and emits a "script" event with
// outcome "failed"; the scenario goes on.
namespace engine {

class world;
class ui_system;

void register_ui_steps(world& w, ui_system& ui);

}  // namespace engine
