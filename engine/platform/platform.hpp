#pragma once
// What the game asks of the machine it runs on: who the device is, what version the game is,
// what time it is (in the Persian calendar too), and the desktop's own handler for web
// addresses. One clock serves every part of the game that reads the date, so that tests can set it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.hpp"

namespace engine::platform {

// The folder of this user's game data (the profile, the device id, the local server's data):
// $XDG_DATA_HOME/separ, else ~/.local/share/separ; the profile store's folder too.
std::filesystem::path user_data_dir();

struct device_facts {
  std::string id;         // made at random at first run, kept in the user's data folder
  std::string model;      // the machine's product name, or its host architecture
  int32_t memory_mb = 0;  // physical memory
  std::string os;         // the system's description ("Linux 6.1.0 x86_64")
};
// Reads (and at first run creates, private to the user) the device id in `data_dir`, the file
// "device_id": 32 hex digits, mode 0600, in a folder made 0700. A file that cannot be written
// still gives an id, the same one for the rest of the run.
device_facts read_device_facts(const std::filesystem::path& data_dir = user_data_dir());

// The game's version: dotted whole numbers ("1.4.2"), and its whole-number code.
std::string_view app_version();
int32_t app_version_code();

// Now, from the one clock of the game: SEPAR_NOW (a local time, "2024-04-26T09:05:30" or with a
// space for the T, from 1970 on) when set, standing still at that moment; else the system clock.
// A SEPAR_NOW that does not read so is ignored.
std::chrono::system_clock::time_point now();
// "1403/02/07 09:05:30": the local date and time in the Solar Hijri calendar, Latin digits;
// empty only when ICU cannot give the calendar.
std::string persian_date(std::chrono::system_clock::time_point t);
inline std::string persian_date() { return persian_date(now()); }

// The desktop side of a run: opens http and https addresses through the desktop's handler
// (never a shell), or, in a headless run, logs an `open_address` event instead; keeps the
// screen from sleeping while asked to.
class platform_system final : public engine::system {
public:
  platform_system(engine::world& w, bool headless);
  // False for an address that is not http(s) or could not be handed over.
  bool open_address(std::string_view address);
  // Asked before the window exists, it takes effect once it does.
  void keep_awake(bool on);
  bool headless() const { return headless_; }

  // Collects the desktop handlers that have finished and applies a keep-awake that waited.
  void on_end_frame() override;

private:
  void apply_keep_awake();

  engine::world& w_;
  bool headless_;
  std::vector<int> handlers_;  // started and not yet collected (pids)
  std::optional<bool> awake_wanted_;
  std::optional<bool> awake_applied_;
};

// Whether `address` may go to the desktop's handler: an http or https address (the scheme in
// any case) with a host, and no control characters or spaces.
bool openable_address(std::string_view address);

}  // namespace engine::platform
