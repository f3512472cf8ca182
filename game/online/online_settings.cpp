/*
 * Turns the settings document and the environment into one online_settings, and derives the web
 * system's options from it. Loading a file only adds the reading to parse_online_settings, and
 * run_web_options builds on the loading. Failures travel as an error text beside empty settings,
 * until run_web_options replaces them with the default delay.
 */
#include "game/online/online_settings.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace game::online {

std::optional<std::string> process_env(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise. A variable set to an
  // empty text is returned as an empty string, so it still overrides the document.
  const std::string n(name);
  if (const char* v = std::getenv(n.c_str())) return std::string(v);
  return std::nullopt;
}

namespace {

bool frames_in_range(long long n) { return n >= 1 && n <= max_reply_frames; }

std::optional<int> frame_count(std::string_view text) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text has to be the number: "12" passes, while "", "12x", "0" and "601" do not.
  if (ec != std::errc() || end != text.data() + text.size() || !frames_in_range(n)) return std::nullopt;
  return int(n);
}

std::string frame_count_error(std::string_view where) {
  return std::string(where) + " is not a whole number of frames from 1 to " + std::to_string(max_reply_frames);
}

}  // namespace

settings_result parse_online_settings(std::string_view settings_json, const env_lookup& env) {
  settings_result out;
  // With exceptions turned off, malformed JSON comes back as a discarded value, tested on the next
  // line.
  const auto doc = nlohmann::json::parse(settings_json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    out.error = "the settings are not a JSON object";
    return out;
  }
  online_settings s;
  const auto server = doc.find("server");
  if (server != doc.end() && !server->is_object()) {
    out.error = "settings member \"server\" is not an object";
    return out;
  }
  for (const auto& src : setting_sources) {
    if (server != doc.end()) {
      if (const auto it = server->find(std::string(src.member)); it != server->end()) {
        // A member of the wrong type ends the parse before its variable is looked up, so the
        // environment cannot stand in for it.
        if (!it->is_string()) {
          out.error = "setting \"server." + std::string(src.member) + "\" is not a string";
          return out;
        }
        s.*src.field = it->get<std::string>();
      }
    }
    if (env)
      if (auto v = env(src.env)) s.*src.field = std::move(*v);
  }
  if (server != doc.end()) {
    if (const auto it = server->find(std::string(reply_frames_member)); it != server->end()) {
      // The type is tested first because get would throw on a text; a number written 6.0 is
      // refused as well.
      if (!it->is_number_integer() || !frames_in_range(it->get<long long>())) {
        out.error = frame_count_error("setting \"server." + std::string(reply_frames_member) + "\"");
        return out;
      }
      s.reply_frames = it->get<int>();
    }
  }
  if (env) {
    if (auto v = env(reply_frames_env)) {
      const auto n = frame_count(*v);
      if (!n) {
        out.error = frame_count_error(std::string(reply_frames_env));
        return out;
      }
      s.reply_frames = *n;
    }
  }
  // Done after both sources are read, so an address from the environment gets its slash too. An
  // empty one stays empty instead of becoming "/".
  if (!s.base_address.empty() && s.base_address.back() != '/') s.base_address.push_back('/');
  out.settings = std::move(s);
  return out;
}

settings_result load_online_settings(const std::filesystem::path& path, const env_lookup& env) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read " + path.string()};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_online_settings(text.str(), env);
}

engine::web_options run_web_options(const std::filesystem::path& path, bool fixed_frame_time, std::string& problem,
                                    const env_lookup& env) {
  engine::web_options o;
  // Runs in real time leave here without opening the file, so a broken settings file is not
  // reported through `problem` for them.
  if (!fixed_frame_time) return o;
  const auto loaded = load_online_settings(path, env);
  // `problem` is written only on failure; the caller should pass it in empty to tell the two cases
  // apart.
  if (!loaded.settings) problem = loaded.error;
  o.reply_frames = loaded.settings ? loaded.settings->reply_frames : online_settings{}.reply_frames;
  return o;
}

}  // namespace game::online
