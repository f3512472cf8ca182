#pragma once
// Where the generated sounds live under the content folder (tools/sound_gen writes them).
#include <filesystem>
#include <string>

namespace game::sound_files {

inline constexpr const char* folder = "sound";
inline constexpr const char* music_folder = "sound/music";
inline constexpr const char* warning = "sound/sound30.wav";
inline constexpr const char* win = "sound/win.wav";
inline constexpr const char* lose = "sound/loose.wav";
inline constexpr const char* launch = "sound/launch.wav";
inline constexpr const char* explosion = "sound/explosion.wav";
inline constexpr const char* shootdown = "sound/shootdown.wav";
inline constexpr const char* click = "sound/click.wav";

// A battlefield music track by its name in battlefield.json.
inline std::filesystem::path music_track(const std::filesystem::path& content, const std::string& name) {
  return content / music_folder / (name + ".wav");
}

}  // namespace game::sound_files
