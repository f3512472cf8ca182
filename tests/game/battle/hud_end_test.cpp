// The match end through the HUD: one verdict per match, what reaches storage, the panels and
// the ways out.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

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
  open(0, two_levels(), [](engine::pref_store& p) { p.set_int(keys::tmp_all_diamonds, 0); });
  start_match();
  game().openwinmenu();
  EXPECT_EQ(prefs().get_int(keys::level_stars(0)), 3) << "no crossing";
  EXPECT_EQ(stored_int(keys::all_diamonds), 3);
  EXPECT_EQ(stored_int(keys::lvlcanplay), 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(shown(("diamond_" + std::to_string(i)).c_str()));
  EXPECT_TRUE(shown("obj_new_item"));
  size_t announced = 0;
  for (const auto& r : game().all_items.missiles) {
    EXPECT_EQ(shown(("new_item_" + r.uniq_key).c_str()), r.nm_diamond_need <= 3) << r.uniq_key;
    announced += r.nm_diamond_need <= 3;
  }
  EXPECT_GT(announced, 0u);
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
  EXPECT_EQ(prefs().get_int(keys::myselectedlvl), 1) << "no level after the last";
  EXPECT_EQ(w().find("ui_game"), nullptr);
  EXPECT_TRUE(shown("btn_play")) << "the menu";
  tap("btn_play");
  run(0.5);
  ASSERT_NE(w().find("ui_game"), nullptr);
  EXPECT_EQ(game().lvl, 1);
  EXPECT_EQ(prefs().get_int(keys::lvlcanplay), 2);
}

TEST_F(hud_program_test, restart_and_the_menu_from_pause) {
  boot(0);
  run(0.1);
  start_match();
  tap("btn_pause");
  EXPECT_DOUBLE_EQ(w().clock().time_scale(), 0.0);
  tap("btn_pause_menu");
  run(0.5);
  EXPECT_TRUE(shown("btn_play"));
  EXPECT_DOUBLE_EQ(w().clock().time_scale(), 1.0);
  tap("btn_play");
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
  run(0.5);
  EXPECT_TRUE(shown("btn_play"));
  EXPECT_EQ(prefs().get_int(keys::myselectedlvl), 99);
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

TEST_F(hud_test, a_probe_starts_only_when_the_last_one_ended_and_each_times_out) {
  silent_server server;
  with_web_ = true;
  open(0);
  game().probe_address = server.url();
  game().server_base = server.url();
  run(12);
  // Every probe finds the one before it ended: its requests timed out and were dropped.
  std::set<int64_t> open_requests;
  size_t probes = 0;
  for (const auto& e : w().events().captured()) {
    if (e["ev"] == "request") {
      if (e["operation"] == "chknet") {
        EXPECT_TRUE(open_requests.empty()) << e.dump();
        ++probes;
      }
      open_requests.insert(e["id"].get<int64_t>());
    }
    if (e["ev"] == "reply") open_requests.erase(e["id"].get<int64_t>());
  }
  EXPECT_EQ(probes, 4u) << "at 1, 4, 7 and 10 s";
  EXPECT_EQ(events("request").size(), 8u) << "the public page, then the server";
  EXPECT_FALSE(game().net_connected);
}
