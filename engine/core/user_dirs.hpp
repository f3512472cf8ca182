#pragma once
// Where this user's game data lives. The profile store and the platform layer both ask, and must
// agree: the profile, the device id and the local server's data sit side by side.
#include <filesystem>

namespace engine {

// $XDG_DATA_HOME/separ when XDG_DATA_HOME is an absolute path (an unset, empty or relative value
// is ignored, as the XDG base directory rules say), else $HOME/.local/share/separ, with the
// passwd entry's home when HOME is unset or empty.
std::filesystem::path user_data_dir();

}  // namespace engine
