// The match end through the HUD: one verdict per match, what reaches storage, the panels and
// the ways out.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "game/menu/menu.hpp"
#include "hud_program_fixture.hpp"

using namespace game;
using namespace game::test;

namespace {

std::string two_levels() { return "[" + level_json(0) + "," + level_json(0) + "]"; }

}  // namespace

TEST_F(hud_test, a_second_verdict_after_the_first_changes_nothing) {
  open(0, two_levels(), [](engine::pref_store& p) { safe_calculator::SetSecureInt(p, keys::tmpmoney, 0); });
  start_match();
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 30);
  game().openwinmenu();
  game().openwinmenu();
  game().openlosemenu();
  EXPECT_EQ(prefs().get_int(keys::money), 30);
  EXPECT_EQ(prefs().get_int(keys::lvlcanplay), 1);
  EXPECT_EQ(prefs().get_int(keys::win_count), 1);
  EXPECT_EQ(prefs().get_int(keys::win_count_without_loose), 1);
  EXPECT_EQ(events("match_end").size(), 1u);
  EXPECT_TRUE(shown("panel_win"));
  EXPECT_FALSE(shown("panel_loose"));
  EXPECT_TRUE(launcher_kinds().empty());
}

TEST_F(hud_test, a_win_stores_and_shows_the_stars_and_announces_new_missiles) {
  // The next level's 2 stars join the total once the win opens it: 0 to 5.
  open(0, two_levels(), [](engine::pref_store& p) {
    p.set_int(keys::tmp_all_diamonds, 0);
    safe_calculator::SetSecureInt(p, keys::level_stars(1), 2);
  });
  start_match();
  const size_t flushes_before = events("flush").size();
  game().openwinmenu();
  EXPECT_EQ(prefs().get_int(keys::level_stars(0)), 3) << "no crossing";
  EXPECT_EQ(stored_int(keys::all_diamonds), 5);
  EXPECT_EQ(stored_int(keys::lvlcanplay), 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(shown(("diamond_" + std::to_string(i)).c_str()));
  EXPECT_TRUE(shown("obj_new_item"));
  size_t announced = 0;
  for (const auto& r : game().all_items.missiles) {
    // A kind needing no star was the player's from the start.
    const bool fresh = 0 < r.nm_diamond_need && r.nm_diamond_need <= 5;
    EXPECT_EQ(shown(("new_item_" + r.uniq_key).c_str()), fresh) << r.uniq_key;
    announced += fresh;
  }
  EXPECT_GT(announced, 0u);
  // The win's writes (stars and total, then the new-missile check) show in the log.
  auto flushes = events("flush");
  ASSERT_EQ(flushes.size(), flushes_before + 2);
  for (size_t i = flushes_before; i < flushes.size(); ++i) {
    EXPECT_EQ(flushes[i]["ok"], true);
    EXPECT_GE(flushes[i]["values"], 1);
  }
  EXPECT_EQ(stored_int(keys::tmp_all_diamonds), 5);
}

TEST_F(hud_test, units_that_reach_the_end_use_up_crossings_and_cost_stars_whatever_their_length) {
  struct row {
    int mode;
    const char* list;  // the list the one kind is spawned from
    const char* kind;
    size_t crossings;
    int stars;
  };
  // A short match: the spawners run once, at the start; the normal one and the special one
  // each send one unit, the sea one one.
  for (const row& r : {row{0, "list_normal_ai", "jet", 2, 1}, {0, "list_normal_ai", "truck", 2, 1},
                       {5, "list_sea_ai", "destroyer", 1, 2}}) {
    SCOPED_TRACE(r.kind);
    nlohmann::json d = {{"mymode", r.mode}, {"spawn_in_sec", 100}, {"game_time", 2}, {r.list, {r.kind}}};
    if (r.mode == 0) d["list_especial_ai"] = {r.kind};
    else d["nm_ground"] = 4;
    open(0, nlohmann::json::array({d}).dump());
    start_match();
    run(45);
    EXPECT_EQ(events("cross").size(), r.crossings);
    auto ends = events("match_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["result"], "win");
    EXPECT_EQ(ends[0]["stars"], r.stars);
  }
}

TEST_F(hud_test, the_win_panel_holds_odd_stored_stars_to_three) {
  for (auto [stored, stars] : {std::pair{7, 3}, {-1, 3}}) {
    open(0, two_levels(), [stored = stored](engine::pref_store& p) { safe_calculator::SetSecureInt(p, keys::level_stars(0), stored); });
    start_match();
    game().openwinmenu();
    int lit = 0;
    for (int i = 0; i < 3; ++i) lit += shown(("diamond_" + std::to_string(i)).c_str());
    EXPECT_EQ(lit, stars) << stored;
    EXPECT_EQ(prefs().get_int(keys::level_stars(0)), std::max(stored, 3)) << "the stored value is left";
  }
}

TEST_F(hud_test, a_loss_pays_ends_the_streaks_and_reaches_storage) {
  open(0, two_levels(), [](engine::pref_store& p) {
    safe_calculator::SetSecureInt(p, keys::win_count, 3);
    safe_calculator::SetSecureInt(p, keys::win_count_without_loose, 3);
    safe_calculator::SetSecureInt(p, keys::win_count_with_3_diamond_without_loose, 2);
  });
  start_match();
  safe_calculator::SetSecureInt(prefs(), keys::tmpmoney, 45);
  game().openlosemenu();
  EXPECT_TRUE(shown("panel_loose"));
  EXPECT_EQ(stored_int(keys::money), 45);
  EXPECT_EQ(stored_int(keys::win_count), 3);
  EXPECT_EQ(stored_int(keys::win_count_without_loose), 0);
  EXPECT_EQ(stored_int(keys::win_count_with_3_diamond_without_loose), 0);
  EXPECT_EQ(stored_int(keys::level_stars(0)), 0);
  EXPECT_EQ(stored_int(keys::lvlcanplay), 0);
}

TEST_F(hud_test, a_system_pause_flushes) {
  open(0);
  prefs().set_int(keys::allslot, 1);
  game().on_application_pause(true);
  EXPECT_EQ(stored_int(keys::allslot), 1);
}

TEST_F(hud_program_test, next_goes_on_and_stops_at_the_last_level) {
  boot(0);
  prefs().set_string(keys::alldata_lvl, two_levels());
  setsettingforfirstplay(prefs());
  // An account: the menu opens on its main panel.
  prefs().set_int(keys::singup, 1);
  run(0.1);
  start_match();
  game().openwinmenu();
  tap("btn_next");
  run(0.5);
  EXPECT_EQ(prefs().get_int(keys::myselectedlvl), 1);
  ASSERT_NE(w().find("ui_game"), nullptr);
  EXPECT_EQ(game().lvl, 1);
  start_match();
  game().openwinmenu();
  tap("btn_next");
  run(0.5);
  EXPECT_EQ(w().find("ui_game"), nullptr);
  EXPECT_TRUE(shown("btn_last_mission")) << "the menu";
  // No level after the last: the menu offers the last one again.
  EXPECT_EQ(w().find("menu")->get<menu>()->current_mission(), 1);
  tap("btn_last_mission");
  run(0.5);
  ASSERT_NE(w().find("ui_game"), nullptr);
  EXPECT_EQ(game().lvl, 1);
  EXPECT_EQ(prefs().get_int(keys::lvlcanplay), 2);
}

TEST_F(hud_program_test, restart_and_the_menu_from_pause) {
  boot(0);
  prefs().set_int(keys::singup, 1);
  run(0.1);
  start_match();
  tap("btn_pause");
  EXPECT_DOUBLE_EQ(w().clock().time_scale(), 0.0);
  tap("btn_pause_menu");
  run(0.5);
  EXPECT_TRUE(shown("btn_last_mission"));
  EXPECT_DOUBLE_EQ(w().clock().time_scale(), 1.0);
  tap("btn_last_mission");
  run(0.5);
  start_match();
  game().openlosemenu();
  tap("btn_restart_lose");
  run(0.5);
  EXPECT_TRUE(shown("panel_choose_missile"));
}

TEST_F(hud_program_test, a_selected_level_outside_the_designs_goes_back_to_the_menu) {
  boot(0);
  prefs().set_int(keys::myselectedlvl, 99);
  setsettingforfirstplay(prefs());
  prefs().set_int(keys::myselectedlvl, 99);
  prefs().set_int(keys::singup, 1);
  run(0.5);
  EXPECT_TRUE(shown("btn_last_mission"));
  const menu& m = *w().find("menu")->get<menu>();
  EXPECT_LT(size_t(m.current_mission()), m.lvl_str.size()) << "the menu offers a level it has";
}

// A server that takes the connection and never answers.
class silent_server {
public:
  silent_server() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~silent_server() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
  int fd_ = -1;
  int port_ = 0;
};

// The web system as a headless run has it: each reply six frames after its request.
engine::web_options headless_web() {
  engine::web_options o;
  o.reply_frames = 6;
  return o;
}

TEST_F(hud_test, a_probe_starts_only_when_the_last_one_ended_and_each_times_out) {
  silent_server server;
  open(0);
  engine::web_options quick = headless_web();
  quick.total_timeout = std::chrono::milliseconds(100);  // caps the probe's own 1.4 s: a quick test
  w().add_system<engine::web_system>(w(), quick);
  game().probe_address = server.url();
  game().server_base = server.url();
  run(12);
  // Every probe finds the one before it ended: its requests timed out.
  std::map<int64_t, int64_t> sent_on;
  size_t probes = 0;
  for (const auto& e : w().events().captured()) {
    if (e["ev"] == "request") {
      if (e["operation"] == "chknet") {
        EXPECT_TRUE(sent_on.empty()) << e.dump();
        ++probes;
      }
      sent_on[e["id"].get<int64_t>()] = e["frame"].get<int64_t>();
    }
    if (e["ev"] == "reply") {
      EXPECT_EQ(e["outcome"], "connection_error") << e.dump();
      EXPECT_EQ(e["frame"].get<int64_t>(), sent_on[e["id"].get<int64_t>()] + 6) << e.dump();
      sent_on.erase(e["id"].get<int64_t>());
    }
  }
  EXPECT_EQ(probes, 4u) << "at 1, 4, 7 and 10 s";
  EXPECT_EQ(events("request").size(), 8u) << "the public page, then the server";
  EXPECT_FALSE(game().net_connected);
}

TEST_F(hud_test, a_probe_request_times_out_after_real_time_not_game_time) {
  silent_server server;
  open(0);
  w().add_system<engine::web_system>(w(), headless_web());
  game().probe_address = server.url();
  game().server_base.clear();  // the public page alone: one time-out to wait for
  const auto t0 = std::chrono::steady_clock::now();
  run(1.5);  // the first probe is due at 1 s
  const auto took = std::chrono::steady_clock::now() - t0;
  const auto requests = events("request"), replies = events("reply");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["frame"].get<int64_t>(), requests[0]["frame"].get<int64_t>() + 6);
  EXPECT_EQ(replies[0]["error"].get<std::string>().rfind("timed out", 0), 0u) << replies[0].dump();
  // The frames alone take milliseconds; the run waited out the HUD's 1.4 s of real time.
  EXPECT_GE(took, std::chrono::milliseconds(1350));
  EXPECT_LT(took, std::chrono::milliseconds(2900));
  EXPECT_FALSE(game().net_connected);
}
