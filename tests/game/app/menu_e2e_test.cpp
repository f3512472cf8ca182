// The menu's whole way, end to end: the separ program run headless against a real separ-server
// on a loopback port of its own, each with its own folders, and judged by what a player and an
// operator can see afterwards: the event log, the UI tree, the profile store and the server's
// record.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/world.hpp"
#include "engine/net/web_system.hpp"
#include "engine/platform/child_process.hpp"
#include "engine/prefs/pref_store.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"
#include "game/online/online_settings.hpp"
#include "game/online/server_requests.hpp"
#include "protocol/profile.hpp"
#include "tests/support/source_files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using separ_test::read_all;
using separ_test::source_dir;
using separ_test::wait_for;

namespace {

// Every whole line of an event log that reads as JSON (a run killed mid-line leaves a torn
// last line, which is not an event).
std::vector<json> events_of(const fs::path& file) {
  std::vector<json> out;
  std::istringstream lines(read_all(file));
  for (std::string line; std::getline(lines, line);) {
    auto e = json::parse(line, nullptr, false);
    if (e.is_object()) out.push_back(std::move(e));
  }
  return out;
}

std::vector<json> of_kind(const std::vector<json>& events, std::string_view ev) {
  std::vector<json> out;
  for (const auto& e : events)
    if (e.value("ev", "") == ev) out.push_back(e);
  return out;
}

std::vector<std::string> requested_operations(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (const auto& e : of_kind(events, "request")) out.push_back(e.value("operation", ""));
  return out;
}

size_t count_of(const std::vector<std::string>& v, std::string_view what) {
  return size_t(std::count(v.begin(), v.end(), what));
}

// The first event of a kind whose member `key` is `value`, or nothing.
std::optional<json> first_where(const std::vector<json>& events, std::string_view ev, const std::string& key,
                                const json& value) {
  for (const auto& e : events)
    if (e.value("ev", "") == ev && e.contains(key) && e[key] == value) return e;
  return std::nullopt;
}

// Log lines of level error, and script steps that failed, before game time `until`.
std::vector<std::string> faults_before(const std::vector<json>& events, double until) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.value("t", 0.0) >= until) break;
    const bool error_line = e.value("ev", "") == "log" && e.value("level", "") == "error";
    const bool failed_step = e.value("ev", "") == "script" && e.value("outcome", "") == "failed";
    if (error_line || failed_step) out.push_back(e.dump().substr(0, 300));
  }
  return out;
}

// One visible element of a --dump-ui tree.
struct ui_line {
  std::string name;
  std::optional<std::string> text;
};

// The tree as a list in print order; a line that is not the dump's (a log line) is left out.
std::vector<ui_line> dump_of(const std::string& output) {
  static const std::regex line(
      R"re(^ *(\S+) \[-?[0-9.]+ -?[0-9.]+ -?[0-9.]+ -?[0-9.]+\](?: active)?(?: interactable)?(?: "(.*)")?$)re");
  std::vector<ui_line> out;
  std::istringstream lines(output);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    ui_line u{m[1], std::nullopt};
    if (m[2].matched) u.text = m[2];
    out.push_back(std::move(u));
  }
  return out;
}

// The text of the first element of that name below the first element named `under` (or
// anywhere when `under` is empty).
std::optional<std::string> text_in(const std::vector<ui_line>& tree, const std::string& name,
                                   const std::string& under = "") {
  bool inside = under.empty();
  for (const auto& u : tree) {
    if (!inside && u.name == under) inside = true;
    if (inside && u.name == name && u.text) return u.text;
  }
  return std::nullopt;
}

json scenario(std::vector<json> steps) { return json{{"name", "menu-e2e"}, {"steps", std::move(steps)}}; }
std::vector<json> then(std::vector<json> first, const std::vector<json>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// A fresh start's menu: the three catalogue tasks ask, their replies come a fixed number of
// frames later in a headless run, and the level document a few frames after its version.
json reach_menu_and_settle() {
  return scenario({{{"step", "wait_shown"}, {"target", "btn_quest"}, {"within", 10}},
                   {{"step", "wait_frames"}, {"frames", 40}},
                   {{"step", "quit"}}});
}

// The guest way in under `name`, from the menu's first frame to the main panel.
std::vector<json> guest_sign_in(const std::string& name) {
  return {{{"step", "wait_shown"}, {"target", "btn_quest"}, {"within", 10}},
          {{"step", "wait_frames"}, {"frames", 40}},
          {{"step", "tap"}, {"target", "btn_quest"}},
          {{"step", "wait_shown"}, {"target", "inp_quest_name"}, {"within", 5}},
          {{"step", "tap"}, {"target", "inp_quest_name"}},
          {{"step", "type"}, {"text", name}},
          {{"step", "tap"}, {"target", "btn_quest_login"}},
          {{"step", "wait_shown"}, {"target", "panel_main"}, {"within", 20}}};
}

// A guest's menu start: the sign-in panel, whose guest button leads to the main panel.
std::vector<json> to_the_main_panel() {
  return {{{"step", "wait_shown"}, {"target", "btn_quest"}, {"within", 10}},
          {{"step", "tap"}, {"target", "btn_quest"}},
          {{"step", "wait_shown"}, {"target", "btn_last_mission"}, {"within", 5}}};
}

// The UI tree at game time 2 s, which a run that lingers past it prints before it ends.
const std::vector<std::string> dump_ui = {"--dump-ui", "--at", "2"};
std::vector<json> past_the_dump() { return {{{"step", "wait_frames"}, {"frames", 600}}, {{"step", "quit"}}}; }

const std::string guest_name = "مهمان آزمون";
// The name scenarios/guest-first-win.json types.
const std::string scenario_guest_name = "مهمان سپر";
constexpr const char* signed_in_alert = "دریافت اطلاعات با موفقیت انجام شد";

struct run_result {
  std::optional<int> status;  // the wait status; nothing when it had to be killed
  std::vector<json> events;
  std::string output;  // standard output and error
  bool exited_zero() const { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }
};

class menu_e2e : public ::testing::Test {
protected:
  void SetUp() override { start_server(); }
  void TearDown() override { server_.stop(); }

  // The server picks its own free port and says which; its parent watch ends it should the test
  // die without stopping it.
  void start_server() {
    engine::platform::child_options o;
    o.program = SEPAR_SERVER_BINARY;
    o.args = {"--listen", "127.0.0.1:0", "--db", server_db().string(), "--content", content_dir().string(),
              "--parent-pid", std::to_string(getpid())};
    o.output = dir_.path / "server.log";
    std::string problem;
    server_ = engine::platform::child_process::start(o, problem);
    ASSERT_GT(server_.pid(), 0) << problem;
    static const std::regex listening(R"(http on 127\.0\.0\.1:([0-9]+))");
    std::smatch m;
    std::string log;
    ASSERT_TRUE(wait_for([&] { return std::regex_search(log = read_all(o.output), m, listening); }, 30)) << log;
    base_ = "http://127.0.0.1:" + m[1].str() + "/";
  }

  fs::path content_dir() const { return source_dir() / "content"; }
  fs::path server_db() const { return dir_.path / "server.db"; }
  fs::path profile_path() const { return dir_.path / "profile.db"; }

  // The game script's answer to one request, asked as the game asks it.
  std::string served(game::online::server_request (game::online::server_requests::*make)(std::string_view,
                                                                                         std::string_view) const) {
    auto settings = game::online::load_online_settings(content_dir() / "settings.json").settings;
    EXPECT_TRUE(settings);
    if (!settings) return {};
    settings->base_address = base_;
    const game::online::server_requests requests(*settings);
    engine::world w;
    auto& web = w.add_system<engine::web_system>(w);
    const auto r = game::online::send(web, (requests.*make)("", device_id));
    EXPECT_TRUE(wait_for([&] {
      w.frame(1.0 / 60.0);
      return r->ready();
    }, 10)) << r->operation();
    EXPECT_EQ(r->status(), 200) << r->operation();
    return r->text();
  }

  engine::platform::child_options game_options(const fs::path& script, const std::string& tag,
                                               const std::vector<std::string>& extra) {
    engine::platform::child_options o;
    o.program = SEPAR_BINARY;
    o.args = {"--headless", "--seed", std::to_string(seed), "--profile", profile_path().string(), "--events",
              (dir_.path / (tag + ".jsonl")).string(), "--script", script.string()};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.env = {{"SEPAR_SERVER_BASE_ADDRESS", base_},
             {"SEPAR_SERVER_SITE_ADDRESS", base_},
             {"SEPAR_DEVICE_ID", device_id},
             {"SEPAR_NOW", "2024-04-26T09:05:30"},
             {"XDG_DATA_HOME", (dir_.path / "data").string()}};
    o.output = dir_.path / (tag + ".out");
    return o;
  }

  fs::path write_script(const json& scenario, const std::string& tag) {
    const fs::path p = dir_.path / (tag + ".json");
    std::ofstream(p) << scenario.dump(2);
    return p;
  }

  // One run of the game to its end (killed after two minutes: a run that does not end fails
  // the test instead of holding it).
  run_result play(const fs::path& script, const std::string& tag, const std::vector<std::string>& extra = {}) {
    const auto o = game_options(script, tag, extra);
    std::string problem;
    auto game = engine::platform::child_process::start(o, problem);
    EXPECT_GT(game.pid(), 0) << problem;
    run_result r;
    if (wait_for([&] { return !game.running(); }, 120))
      r.status = game.exit_status();
    else
      game.stop(std::chrono::milliseconds(0));
    r.events = events_of(dir_.path / (tag + ".jsonl"));
    r.output = read_all(o.output);
    return r;
  }
  run_result play(const json& scenario, const std::string& tag, const std::vector<std::string>& extra = {}) {
    return play(write_script(scenario, tag), tag, extra);
  }

  // An operator's command, its standard output (and error) and exit status.
  std::pair<int, std::string> admin(const std::vector<std::string>& words) {
    engine::platform::child_options o;
    o.program = SEPAR_SERVER_BINARY;
    o.args = {"admin", "--db", server_db().string(), "--content", content_dir().string()};
    o.args.insert(o.args.end(), words.begin(), words.end());
    o.output = dir_.path / "admin.out";
    std::string problem;
    auto c = engine::platform::child_process::start(o, problem);
    EXPECT_GT(c.pid(), 0) << problem;
    if (!wait_for([&] { return !c.running(); }, 30)) c.stop(std::chrono::milliseconds(0));
    const auto st = c.exit_status();
    return {st && WIFEXITED(*st) ? WEXITSTATUS(*st) : -1, read_all(o.output)};
  }
  json account() {
    const auto [rc, out] = admin({"user", "show", device_id});
    EXPECT_EQ(rc, 0) << out;
    auto j = json::parse(out, nullptr, false);
    EXPECT_TRUE(j.is_object()) << out;
    return j;
  }

  // Every integer member of the server's record against the profile key it comes from, the
  // star map against the stars of each level it names, and the account's names.
  void expect_record_matches_profile(const json& record, const engine::pref_store& p) {
    for (const auto& m : separ::protocol::profile_members) {
      const std::string key = m.stock ? game::keys::missile_stock(m.key) : std::string(m.key);
      EXPECT_EQ(record.value(std::string(m.wire), -1), p.get_int(key)) << m.wire << " against " << key;
    }
    EXPECT_EQ(record.value("ban", -1), p.get_int(game::keys::ban));
    EXPECT_EQ(record.value("displayname", ""), p.get_string(game::keys::name));
    EXPECT_EQ(record.value("uid", -1), p.get_int(game::keys::uid));
    const auto stars = json::parse(record.value("lvl_data", "{}"), nullptr, false);
    ASSERT_TRUE(stars.is_object()) << record.dump();
    for (int level = 0; level <= p.get_int(game::keys::lvlcanplay); ++level) {
      const std::string member = std::to_string(level);
      EXPECT_EQ(stars.value(member, 0), p.get_int(game::keys::level_stars(level))) << "stars of level " << level;
    }
  }

  separ_test::temp_dir dir_{"menu-e2e"};
  engine::platform::child_process server_;
  std::string base_;
  std::string device_id = "e2e-device-0001";
  unsigned seed = 1;
};

// A value and its check string as the game's checks read them.
bool secure(const engine::pref_store& p, const std::string& key) {
  return p.get_string(game::keys::hash_of(key)) == game::safe_calculator::GenerateHash(std::to_string(p.get_int(key)));
}

double read_c_number(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  return v;
}

// The seed of a run that stands for "any seed": SEPAR_E2E_SEED when set (to replay a failure),
// else one drawn from the clock. Nothing when SEPAR_E2E_SEED is not a whole number.
std::optional<unsigned> seed_of_this_run() {
  if (const char* given = std::getenv("SEPAR_E2E_SEED")) {
    const std::string_view text(given);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return unsigned(std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000) + 1;
}

}  // namespace

TEST_F(menu_e2e, a_fresh_start_fetches_and_caches_the_catalogues_and_a_later_one_lives_on_the_cache) {
  const auto first = play(reach_menu_and_settle(), "first");
  ASSERT_TRUE(first.exited_zero()) << first.output;
  const auto asked = requested_operations(first.events);
  for (const char* op : {"get_data_missile", "get_data_enemy", "get_data_game_lvl_version", "get_data_game_lvl"})
    EXPECT_EQ(count_of(asked, op), 1u) << op;
  for (const auto& reply : of_kind(first.events, "reply"))
    EXPECT_EQ(reply.value("outcome", ""), "success") << reply.dump();
  EXPECT_EQ(faults_before(first.events, 1e9), std::vector<std::string>{});

  const std::string levels = served(&game::online::server_requests::get_data_game_lvl);
  const double version = read_c_number(served(&game::online::server_requests::get_data_game_lvl_version));
  const auto missiles = json::parse(served(&game::online::server_requests::get_data_missile));
  const auto enemies = json::parse(served(&game::online::server_requests::get_data_enemy));
  ASSERT_TRUE(missiles.is_array());
  ASSERT_TRUE(enemies.is_array());
  {
    engine::pref_store p(profile_path());
    EXPECT_EQ(p.get_string(game::keys::alldata_lvl), levels) << "the document as served, byte for byte";
    EXPECT_FLOAT_EQ(p.get_float(game::keys::data_lvl_recived_version), float(version));
    for (auto flag : {"data_missile_recived", "data_enemy_recived", "data_lvl_recived"})
      EXPECT_EQ(p.get_int(flag), 1) << flag;

    // Every kind's stock at its first count, listed in the catalogue or not, each with its
    // check string.
    std::map<std::string, int> first_count;
    for (const auto& m : missiles) first_count[m.value("uniqe_name", "")] = m.value("first_count", 0);
    for (auto id : game::keys::missile_ids) {
      const std::string stock = game::keys::missile_stock(id);
      const auto listed = first_count.find(std::string(id));
      EXPECT_EQ(p.get_int(stock), listed == first_count.end() ? 0 : listed->second) << stock;
      EXPECT_TRUE(secure(p, stock)) << stock;
    }
    // The ranges of the documents.
    auto range = [](const json& list, const char* member) {
      std::pair<double, double> r{999, 0};
      for (const auto& e : list) {
        r.first = std::min(r.first, e.value(member, 0.0));
        r.second = std::max(r.second, e.value(member, 0.0));
      }
      return r;
    };
    for (const char* figure : {"damage", "speed", "radius"}) {
      const auto [lo, hi] = range(missiles, figure);
      EXPECT_FLOAT_EQ(p.get_float(std::string("min_missile_") + figure), float(lo)) << figure;
      EXPECT_FLOAT_EQ(p.get_float(std::string("max_missile_") + figure), float(hi)) << figure;
    }
    const auto [lo, hi] = range(enemies, "maxhealth");
    EXPECT_FLOAT_EQ(p.get_float("min_enemy_damage"), float(lo));
    EXPECT_FLOAT_EQ(p.get_float("max_enemy_damage"), float(hi));
  }

  // The same version again: the catalogues are asked for, the level document is not.
  const auto second = play(reach_menu_and_settle(), "second");
  ASSERT_TRUE(second.exited_zero()) << second.output;
  const auto asked_again = requested_operations(second.events);
  EXPECT_EQ(count_of(asked_again, "get_data_game_lvl_version"), 1u);
  EXPECT_EQ(count_of(asked_again, "get_data_game_lvl"), 0u);
  EXPECT_EQ(engine::pref_store(profile_path()).get_string(game::keys::alldata_lvl), levels);

  // No server at all: the map shows the cached designs (the served document has more pages
  // than the game's own), and nothing fails. Only a player with an account reaches the map.
  {
    engine::pref_store p(profile_path());
    p.set_int(game::keys::quest, 1);
    p.set_string(game::keys::email, device_id);
    ASSERT_TRUE(p.flush());
  }
  server_.stop();
  const auto offline = play(scenario(then(then(to_the_main_panel(), {{{"step", "tap"}, {"target", "btn_open_map"}},
                                                                    {{"step", "wait_shown"}, {"target", "lvl_5"}}}),
                                            past_the_dump())),
                            "offline", dump_ui);
  ASSERT_TRUE(offline.exited_zero()) << offline.output;
  EXPECT_EQ(faults_before(offline.events, 1e9), std::vector<std::string>{});
  for (const auto& reply : of_kind(offline.events, "reply"))
    EXPECT_EQ(reply.value("outcome", ""), "connection_error") << reply.dump();
  const auto shown_map = first_where(offline.events, "panel", "name", "panel_lvl");
  ASSERT_TRUE(shown_map && shown_map->value("t", 9.0) < 2.0) << "the map opens before the dump";

  const auto tree = dump_of(offline.output);
  const auto designs = json::parse(levels);
  ASSERT_TRUE(designs.is_array() && designs.size() > 6);
  const size_t pages = (designs.size() + 5) / 6;
  EXPECT_EQ(text_in(tree, "txt_page"), "1/" + std::to_string(pages)) << offline.output;
  for (int k = 0; k < 6; ++k) {
    const std::string slot = "lvl_" + std::to_string(k);
    EXPECT_EQ(text_in(tree, "txt_name", slot), "ماموریت " + std::to_string(k + 1)) << slot;
  }
}

// Scenario guest-first-win: a fresh profile signs in as a guest, opens the map, plays mission 1
// to a win and comes back to the menu; the next start's upload leaves the server's record as
// the profile is. Its battle steps win whatever the seed, online (where the fuel charges twice
// as fast) as offline: a few fixed seeds, and one new at every run (0 below).
class guest_first_win : public menu_e2e, public ::testing::WithParamInterface<unsigned> {};

TEST_P(guest_first_win, a_guest_wins_mission_one_and_the_menu_the_profile_and_the_server_agree) {
  if (GetParam() != 0) {
    seed = GetParam();
  } else {
    const auto drawn = seed_of_this_run();
    ASSERT_TRUE(drawn) << "SEPAR_E2E_SEED must be a whole number";
    seed = *drawn;
    std::cout << "guest-first-win plays seed " << seed << "; SEPAR_E2E_SEED=" << seed << " replays it\n";
  }
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto run = play(source_dir() / "scenarios" / "guest-first-win.json", "win");
  ASSERT_TRUE(run.exited_zero()) << run.output.substr(0, 2000);
  const auto ends = of_kind(run.events, "match_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "win");
  const double won_at = ends[0]["t"];
  // The shots the scenario keeps firing after the win find no launcher; until then every step
  // does what it says.
  EXPECT_EQ(faults_before(run.events, won_at), std::vector<std::string>{});
  EXPECT_TRUE(first_where(run.events, "alert", "text", signed_in_alert));
  const auto asked = requested_operations(run.events);
  EXPECT_EQ(count_of(asked, "chkuser_guest"), 1u);
  EXPECT_EQ(count_of(asked, "crtuser"), 1u);
  EXPECT_EQ(count_of(asked, "getdatapl"), 1u);
  // Back in the menu after the battle, the guest's main panel again.
  const auto menus = of_kind(run.events, "scene");
  const auto back = std::find_if(menus.begin(), menus.end(), [&](const json& e) {
    return e.value("name", "") == "menu" && e.value("loaded", false) && e.value("t", 0.0) > won_at;
  });
  ASSERT_NE(back, menus.end()) << "the win panel's menu button leads back to the menu";
  bool main_again = false;
  for (const auto& e : of_kind(run.events, "panel"))
    if (e["t"].get<double>() > (*back)["t"].get<double>() && e["name"] == "panel_main" && e["shown"] == true)
      main_again = true;
  EXPECT_TRUE(main_again);

  // The profile holds the win.
  int money = 0, stars = 0, level = 0;
  {
    engine::pref_store p(profile_path());
    money = p.get_int(game::keys::money);
    stars = p.get_int(game::keys::all_diamonds);
    level = p.get_int(game::keys::lvlcanplay);
    EXPECT_EQ(level, 1) << "mission 2 opened";
    EXPECT_EQ(money, ends[0]["money"].get<int>());
    EXPECT_EQ(p.get_int(game::keys::level_stars(0)), ends[0]["stars"].get<int>());
    EXPECT_EQ(p.get_int(game::keys::quest), 1);
    EXPECT_EQ(p.get_string(game::keys::name), scenario_guest_name);
    for (const auto& key : {std::string(game::keys::money), std::string(game::keys::all_diamonds),
                            std::string(game::keys::lvlcanplay)})
      EXPECT_TRUE(secure(p, key)) << key;
    // A stock that only the server's record carries as "tochka": it must reach the server too.
    game::safe_calculator::SetSecureInt(p, game::keys::missile_stock("tochka"), 3);
    ASSERT_TRUE(p.flush());
  }

  // The next start: the menu shows what the profile holds, and its upload leaves the server's
  // record equal to the profile.
  const auto again = play(scenario(then(to_the_main_panel(), past_the_dump())), "again", dump_ui);
  ASSERT_TRUE(again.exited_zero()) << again.output;
  const auto upload = first_where(again.events, "reply", "operation", "uptpl");
  ASSERT_TRUE(upload && upload->value("outcome", "") == "success" && upload->value("t", 9.0) < 2.0)
      << "the menu-start upload is answered before the dump";
  const auto tree = dump_of(again.output);
  EXPECT_EQ(text_in(tree, "txtallmoneyearned"), std::to_string(money)) << again.output;
  EXPECT_EQ(text_in(tree, "txtallgetdiamonds"), std::to_string(stars));
  EXPECT_EQ(text_in(tree, "txt_last_mission"), "شروع عملیات -ماموریت:" + std::to_string(level + 1))
      << "the current mission is the highest open one";
  EXPECT_EQ(text_in(tree, "txt_curent_name_pl_menu"), scenario_guest_name);

  engine::pref_store p(profile_path());
  EXPECT_EQ(p.get_int(game::keys::myselectedlvl), level);
  EXPECT_EQ(p.get_string(game::keys::last_time_update), "1403/02/07 09:05:30");
  const auto record = account();
  EXPECT_EQ(record.value("tochka", -1), 3);
  expect_record_matches_profile(record, p);
}

INSTANTIATE_TEST_SUITE_P(seeds, guest_first_win, ::testing::Values(1u, 2u, 3u, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return info.param ? "seed_" + std::to_string(info.param) : std::string("seed_from_the_clock");
                         });

// The download flushes before it says it is done: a game killed outright at that moment keeps
// what the server sent, however far it is from what the device had.
TEST_F(menu_e2e, a_profile_killed_right_after_the_download_keeps_the_downloaded_values) {
  // An account made by an earlier sign-in, then changed on the server.
  const auto made = play(scenario(then(guest_sign_in(guest_name), {{{"step", "quit"}}})), "made");
  ASSERT_TRUE(made.exited_zero()) << made.output;
  for (const auto& [member, value] : std::vector<std::pair<std::string, std::string>>{
           {"money", "4321"}, {"tochka", "7"}, {"fajr", "55"}, {"lvl0", "3"}, {"lvl1", "2"}, {"lvl4", "1"},
           {"lastlvl", "4"}, {"diamonds", "6"}, {"displayname", "بازیکن برگشته"}}) {
    const auto [rc, out] = admin({"user", "set", device_id, member, value});
    ASSERT_EQ(rc, 0) << member << ": " << out;
  }
  const json record = account();

  // A fresh device profile of the same device: the guest check finds the account and
  // downloads it. The run then idles until it is killed.
  fs::remove(profile_path());
  const auto o = game_options(write_script(scenario(then(guest_sign_in(guest_name),
                                                               {{{"step", "wait_frames"}, {"frames", 100000000}}})),
                                           "killed"),
                              "killed", {});
  std::string problem;
  auto game = engine::platform::child_process::start(o, problem);
  ASSERT_GT(game.pid(), 0) << problem;
  const fs::path events = dir_.path / "killed.jsonl";
  const bool said = wait_for([&] { return read_all(events).find(signed_in_alert) != std::string::npos; }, 60);
  kill(game.pid(), SIGKILL);
  ASSERT_TRUE(wait_for([&] { return !game.running(); }, 10));
  ASSERT_TRUE(said) << read_all(o.output).substr(0, 2000);
  ASSERT_TRUE(WIFSIGNALED(*game.exit_status())) << "killed, not ended";

  // Only the download's own flush wrote them: none came after its alert.
  const auto lines = events_of(events);
  const auto alert = std::find_if(lines.begin(), lines.end(), [](const json& e) {
    return e.value("ev", "") == "alert" && e.value("text", "") == signed_in_alert;
  });
  ASSERT_NE(alert, lines.end());
  EXPECT_TRUE(std::none_of(alert, lines.end(), [](const json& e) { return e.value("ev", "") == "flush"; }));
  EXPECT_EQ(count_of(requested_operations(lines), "crtuser"), 0u) << "the account was found, not made again";

  engine::pref_store p(profile_path());
  EXPECT_EQ(p.get_int(game::keys::money), 4321);
  EXPECT_EQ(p.get_int(game::keys::missile_stock("tochka")), 7) << "a \"tochka\" member is read";
  EXPECT_EQ(p.get_int(game::keys::missile_stock("fajr")), 55);
  EXPECT_EQ(p.get_int(game::keys::lvlcanplay), 4);
  EXPECT_EQ(p.get_int(game::keys::myselectedlvl), 4);
  EXPECT_EQ(p.get_int(game::keys::level_stars(0)), 3);
  EXPECT_EQ(p.get_int(game::keys::level_stars(1)), 2);
  EXPECT_EQ(p.get_int(game::keys::level_stars(4)), 1) << "every level the star map names";
  EXPECT_EQ(p.get_string(game::keys::name), "بازیکن برگشته");
  EXPECT_EQ(p.get_string(game::keys::email), device_id);
  EXPECT_EQ(p.get_int(game::keys::quest), 1);
  for (const auto& key : {std::string(game::keys::money), game::keys::missile_stock("tochka"),
                          std::string(game::keys::lvlcanplay), game::keys::level_stars(4)})
    EXPECT_TRUE(secure(p, key)) << key;
  expect_record_matches_profile(record, p);
}

// An operator's ban reaches the player at the next start: the ban panel, and one more upload
// that carries the flag.
TEST_F(menu_e2e, an_account_banned_by_the_operator_sees_the_ban_panel_and_uploads_the_flag_once) {
  const auto made = play(scenario(then(guest_sign_in(guest_name), {{{"step", "quit"}}})), "made");
  ASSERT_TRUE(made.exited_zero()) << made.output;
  {
    const auto [rc, out] = admin({"user", "ban", device_id});
    ASSERT_EQ(rc, 0) << out;
  }
  const auto banned = play(scenario({{{"step", "wait_shown"}, {"target", "panel_ban"}, {"within", 10}},
                                     {{"step", "wait_frames"}, {"frames", 60}},
                                     {{"step", "quit"}}}),
                           "banned");
  ASSERT_TRUE(banned.exited_zero()) << banned.output;
  EXPECT_EQ(faults_before(banned.events, 1e9), std::vector<std::string>{});
  EXPECT_TRUE(first_where(banned.events, "panel", "name", "panel_ban"));

  // The menu-start upload, answered "banned", then the ban panel's own with the flag; its own
  // "banned" starts nothing more.
  std::vector<std::string> uploads;
  for (const auto& e : of_kind(banned.events, "request"))
    if (e.value("operation", "") == "uptpl") uploads.push_back(e.value("url", ""));
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_NE(uploads[0].find("&ban=0&"), std::string::npos) << uploads[0];
  EXPECT_NE(uploads[1].find("&ban=1&"), std::string::npos) << uploads[1];
  EXPECT_EQ(engine::pref_store(profile_path()).get_int(game::keys::ban), 1);
  EXPECT_EQ(account().value("ban_state", ""), "banned");

  // From then on the profile's own flag shows the panel as the menu starts, before the server
  // has said a word.
  const auto later = play(scenario({{{"step", "wait_shown"}, {"target", "panel_ban"}, {"within", 10}},
                                    {{"step", "quit"}}}),
                          "later");
  ASSERT_TRUE(later.exited_zero()) << later.output;
  const auto panel = first_where(later.events, "panel", "name", "panel_ban");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(of_kind(later.events, "reply").empty() ||
              of_kind(later.events, "reply").front()["t"].get<double>() > (*panel)["t"].get<double>())
      << (*panel).dump();
}
