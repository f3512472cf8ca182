// The menu's traffic with the game server, against a loopback server that answers as the test
// says and records what it was asked, and once against the game's own server. The screen is a
// recording stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/web_system.hpp"
#include "engine/platform/platform.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/prefs/profile_system.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"
#include "game/menu/menu_sync.hpp"
#include "game/menu/version_check.hpp"
#include "tests/engine/net/test_server.hpp"

#ifdef SEPAR_MENU_SYNC_WITH_SERVER
#include "server/admin.hpp"
#include "server/http.hpp"
#include "tests/server/server_fixture.hpp"
#endif

namespace {

namespace keys = game::keys;
namespace texts = game::sync_texts;
using sc = game::safe_calculator;

// The environment variable wins over the path compiled in, so a built test can run against a
// source tree that lies elsewhere.
std::filesystem::path source_dir() {
  if (const char* s = std::getenv("SEPAR_SOURCE_DIR")) return s;
  return SEPAR_TEST_SOURCE_DIR;
}
// Binary mode leaves line ends as they are, which matters because the cached designs are later
// compared with this text byte for byte.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::string served(const char* name) { return read_text(source_dir() / "content" / "server" / name); }

// mkdtemp writes the final name over the X characters in place, so the pattern has to be a mutable
// string, and that same string is then the path to return. A new folder per call keeps the tests'
// profiles apart.
std::filesystem::path fresh_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "separ-sync-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  return pattern;
}

// The screen: what the flows showed, in order.
struct recording_view : game::menu_view {
  std::vector<std::string> alerts;
  std::vector<int> panels;
  // Holds the last state set per button. A button that is absent was not touched at all, and
  // several tests rely on telling that apart from false.
  std::map<std::string, bool> interactable;
  std::map<std::string, std::string> inputs;
  std::vector<std::vector<game::lvl_design>> designs;
  // Latched: nothing in the view clears it, so a test that needs a closed panel assigns a new
  // recording_view. Repeated openings show up in ban_panel_calls instead.
  bool ban_shown = false;
  int ban_panel_calls = 0, update_calls = 0, guest_toggles = 0, missile_refreshes = 0, upload_asks = 0;
  // Runs inside show_alert_msg, after the text is recorded, so a test can look at the state of
  // things at the very moment a message appears.
  std::function<void(std::string_view)> on_alert;

  void show_panel(int index) override { panels.push_back(index); }
  void show_alert_msg(std::string_view text) override {
    alerts.emplace_back(text);
    if (on_alert) on_alert(text);
  }
  void show_panel_update() override { ++update_calls; }
  void show_panel_ban() override {
    ban_shown = true;
    ++ban_panel_calls;
  }
  bool panel_ban_shown() const override { return ban_shown; }
  void toggle_guest_panel() override { ++guest_toggles; }
  void set_interactable(std::string_view button, bool on) override { interactable[std::string(button)] = on; }
  // A field the test has not filled reads as empty text, like an input the player left blank.
  std::string input_text(std::string_view input) const override {
    auto it = inputs.find(std::string(input));
    return it == inputs.end() ? std::string() : it->second;
  }
  void set_txt_money() override {}
  void set_txt_diamonds() override {}
  void set_txt_pl_name() override {}
  void set_txt_last_mission() override {}
  void set_all_txtinlvl() override {}
  void set_level_designs(std::vector<game::lvl_design> d) override { designs.push_back(std::move(d)); }
  void missiles_changed() override { ++missile_refreshes; }
  void upload_profile() override { ++upload_asks; }

  std::string last_alert() const { return alerts.empty() ? std::string() : alerts.back(); }
};

// The game script: a reply per operation, and every query it was sent.
class scripted_server {
public:
  struct answer {
    int status = 200;
    std::string body;
  };
  // The route is set up before the server starts. Requests are handled away from the test's own
  // thread, hence the lock around both the answers and the log.
  scripted_server() {
    http_.routes().Get("/game/korvan.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_);
      const std::string stuff = req.get_param_value("stuff");
      std::map<std::string, std::string> params;
      // emplace keeps the first value when a parameter is repeated in the query.
      for (const auto& [k, v] : req.params) params.emplace(k, v);
      // Logged before the answer is looked up, so a request for an operation without a scripted
      // answer is counted too; it then gets a 404.
      asked_.push_back({stuff, std::move(params)});
      const auto it = answers_.find(stuff);
      const answer a = it == answers_.end() ? answer{404, "no such operation here"} : it->second;
      res.status = a.status;
      res.set_content(a.body, "text/plain");
    });
    http_.start();
  }
  // Replaces an earlier answer for the same operation, so a test can change the server's mind
  // between two steps without restarting it.
  void answer_with(const std::string& stuff, answer a) {
    std::lock_guard lock(m_);
    answers_[stuff] = std::move(a);
  }
  void answer_with(const std::string& stuff, std::string body) { answer_with(stuff, answer{200, std::move(body)}); }
  struct asked {
    std::string stuff;
    std::map<std::string, std::string> params;
  };
  // Hands out a copy taken under the lock, so the caller can walk it while further requests are
  // being logged.
  std::vector<asked> requests() const {
    std::lock_guard lock(m_);
    return asked_;
  }
  // Takes no lock itself, since requests() does and a std::mutex must not be locked twice by one
  // thread.
  int count(const std::string& stuff) const {
    int n = 0;
    for (const auto& a : requests()) n += a.stuff == stuff;
    return n;
  }
  // Clears the log and leaves the scripted answers in place, so that later counts cover just the
  // next step.
  void forget() {
    std::lock_guard lock(m_);
    asked_.clear();
  }
  // Ends at the folder; the menu's side adds the script name that the route above is registered
  // under.
  std::string base() const { return http_.url("/game/"); }

private:
  engine::test::http_server http_;
  mutable std::mutex m_;
  std::map<std::string, answer> answers_;
  std::vector<asked> asked_;
};

// A world with the systems the sync part needs, and the menu's object carrying it.
struct menu_rig {
  // The world owns the profile system and the sync part; the two raw pointers below point into it
  // and are stale once it is reset. make() sets them again.
  std::unique_ptr<engine::world> w;
  engine::profile_system* profiles = nullptr;
  game::menu_sync* sync = nullptr;

  // The old world is destroyed before the new one is built, so two worlds do not hold the same
  // profile file at once. The view is attached before connect(), so the sync part has its screen
  // from then on.
  void make(const std::filesystem::path& profile, recording_view& view, const game::online::online_settings& s,
            engine::platform::device_facts device) {
    w.reset();
    w = std::make_unique<engine::world>();
    w->events().capture(true);
    w->add_system<engine::web_system>(*w);
    profiles = &w->add_system<engine::profile_system>(*w, profile);
    sync = &w->create("menu").add<game::menu_sync>();
    sync->view = &view;
    sync->connect(s, std::move(device));
  }
  // Runs frames until the sync part has no task left (and a few frames more).
  void settle() {
    // Tasks are counted by owner, so other work in the world does not hold this up. A timeout is a
    // fatal failure, but it returns from settle() alone and the calling test carries on.
    ASSERT_TRUE(engine::test::run_until(*w, [&] { return w->tasks().count_owned_by(sync) == 0; }));
    for (int i = 0; i < 5; ++i) w->frame(1.0 / 60.0);
  }
};

// One menu object with its sync part, over a profile of its own.
class sync_test : public ::testing::Test {
protected:
  // The pinned time is what the save date is checked against: 26 April 2024, 09:05:30 becomes
  // 1403/02/07 09:05:30 in the Persian calendar. The usual answers are the game's own catalogue
  // files with level version 3, and they are in place before the first world is made.
  void SetUp() override {
    ::setenv("SEPAR_NOW", "2024-04-26T09:05:30", 1);
    dir_ = fresh_dir();
    server_.answer_with("get_data_missile", served("missiles.json"));
    server_.answer_with("get_data_enemy", served("enemies.json"));
    server_.answer_with("get_data_game_lvl_version", "3");
    server_.answer_with("get_data_game_lvl", served("levels.json"));
    make_world(server_.base());
  }
  // The world goes first so that the profile is closed before its folder is deleted. The
  // error_code overload keeps a failed deletion from throwing out of the teardown.
  void TearDown() override {
    rig_.w.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The profile path stays the same within a test, so a second call acts as a restart of the game
  // over the saved data. The view is not replaced: what it recorded before the restart is still
  // there. Pointers and references taken from the earlier world are invalid afterwards.
  void make_world(const std::string& base) {
    game::online::online_settings s;
    s.base_address = base;
    s.client_key = "client-key";
    // Given both this and the "platform-id" in the device facts, requests are expected to carry
    // this one.
    s.device_id = "dev-test";
    rig_.make(dir_ / "profile.db", view_, s, {"platform-id", "Test Model", 2048, "Linux"});
    w_ = rig_.w.get();
    profiles_ = rig_.profiles;
    sync_ = rig_.sync;
  }
  engine::pref_store& prefs() { return profiles_->store(); }
  void settle() { rig_.settle(); }
  // Goes the way a player does: the name is put in the input field and login_quest() reads it from
  // the view.
  void sign_in_as_guest(const std::string& name = "بازیکن") {
    view_.inputs[std::string(game::sync_elements::inp_quest_name)] = name;
    sync_->login_quest();
    settle();
  }
  // A missing key counts as unchecked whatever is_secure would say about it. The profile object
  // exists just to give the check access to the store, so its callback does nothing.
  bool checked(std::string_view key) {
    game::profile p{prefs(), [] {}, {}};
    return prefs().has_key(keys::hash_of(key)) && sc::is_secure(p, key);
  }
  // A profile record as the server sends it.
  static std::string record(const std::string& extra = {}) {
    // lvl_data is JSON text inside a JSON string, hence the escaped quotes; it has to be parsed a
    // second time. The extra text is put right before the closing brace, so it must begin with a
    // comma, as in ,"tochka":4.
    return R"({"uid":77,"displayname":"مهمان","diamonds":4,"money":1500,"lastlvl":2,"oghab":31,"hoot":3,)"
           R"("sejil":6,"allslot":0,"lvl_data":"{\"0\":3,\"1\":1,\"2\":0}","ban":0)" +
           extra + "}";
  }

  std::filesystem::path dir_;
  scripted_server server_;
  recording_view view_;
  // Declared after the server and the view it uses, so it is destroyed before them.
  menu_rig rig_;
  engine::world* w_ = nullptr;
  engine::profile_system* profiles_ = nullptr;
  game::menu_sync* sync_ = nullptr;
};

// --- the catalogues ---

TEST_F(sync_test, a_first_start_unpacks_both_catalogues_caches_the_designs_and_gives_the_first_stock) {
  // get_base_data() only starts tasks; the requests and the writes happen over the frames that
  // settle() runs.
  sync_->get_base_data();
  settle();
  EXPECT_TRUE(sync_->chk_all_data_recived());
  EXPECT_EQ(prefs().get_string(keys::alldata_lvl), served("levels.json"));
  EXPECT_FLOAT_EQ(prefs().get_float(keys::data_lvl_recived_version), 3.0f);
  EXPECT_EQ(view_.missile_refreshes, 1);
  ASSERT_EQ(view_.designs.size(), 1u);
  EXPECT_FALSE(view_.designs[0].empty());
  // The first stock is the count that the missile catalogue gives for each id, and it has to be
  // written in the checked form or the game would later take it for a tampered value.
  for (auto id : keys::missile_ids) {
    EXPECT_EQ(prefs().get_int(keys::missile_stock(id)), prefs().get_int(keys::with_suffix(id, keys::suffix_first_count)))
        << id;
    EXPECT_TRUE(checked(keys::missile_stock(id))) << id;
  }
  // These maxima are worked out from the two catalogues, so above zero means that both were really
  // unpacked.
  EXPECT_GT(prefs().get_float(keys::max_missile_damage), 0.0f);
  EXPECT_GT(prefs().get_float(keys::max_enemy_damage), 0.0f);
  // Each request names the player and the device the settings give.
  for (const auto& a : server_.requests()) {
    EXPECT_EQ(a.params.at("uidsys"), "dev-test") << a.stuff;
    EXPECT_EQ(a.params.at("sckey"), "client-key") << a.stuff;
  }

  // The next start at the same version asks for the version only; the stock stays as it is.
  sc::SetSecureInt(prefs(), keys::missile_stock("oghab"), 3);
  // The changed stock must be on disk before the world is replaced, or the next start would read
  // the old count.
  profiles_->flush();
  server_.forget();
  make_world(server_.base());
  // True before any request is made: the received marks come from the saved profile.
  EXPECT_TRUE(sync_->chk_all_data_recived());
  sync_->get_base_data();
  settle();
  // The stored version 3 equals the server's 3, so the designs are not downloaded. The missile
  // list is fetched again all the same, which is why the stock of 3 must survive it and not go
  // back to the first count.
  EXPECT_EQ(server_.count("get_data_game_lvl_version"), 1);
  EXPECT_EQ(server_.count("get_data_game_lvl"), 0);
  EXPECT_EQ(server_.count("get_data_missile"), 1);
  EXPECT_EQ(prefs().get_int(keys::missile_stock("oghab")), 3);
  // Still the one delivery from the first start, as the view is the same object across the
  // restart.
  EXPECT_EQ(view_.designs.size(), 1u);
}

// The three calls come before any frame has run, so the first level task is still pending when the
// others arrive. get_base_data() starts the level task as well, yet its missile request must still
// go out.
TEST_F(sync_test, a_level_task_already_running_is_not_started_again) {
  sync_->get_data_game_lvl();
  sync_->get_data_game_lvl();
  sync_->get_base_data();
  settle();
  EXPECT_EQ(server_.count("get_data_game_lvl_version"), 1);
  EXPECT_EQ(server_.count("get_data_game_lvl"), 1);
  EXPECT_EQ(server_.count("get_data_missile"), 1);
  // Once it has ended, it may run again.
  sync_->get_data_game_lvl();
  settle();
  EXPECT_EQ(server_.count("get_data_game_lvl_version"), 2);
}

// Two kinds of failure in turn: no reply at all, then replies that arrive but cannot be used.
// After both, a key that was written would make the next start believe it holds data it does not
// have.
TEST_F(sync_test, no_server_or_unusable_replies_write_nothing) {
  const engine::test::raw_port closed(false);
  make_world(closed.url("/game/"));
  sync_->get_base_data();
  settle();
  for (auto k : {keys::data_missile_recived, keys::data_enemy_recived, keys::data_lvl_recived, keys::alldata_lvl,
                 keys::min_missile_damage, keys::min_enemy_damage})
    EXPECT_FALSE(prefs().has_key(k)) << k;
  EXPECT_FALSE(sync_->chk_all_data_recived());

  // A server that answers, but not with documents: the version marks the designs received.
  server_.answer_with("get_data_missile", "not json");
  // Valid JSON of the wrong shape: a parse that succeeds is not enough.
  server_.answer_with("get_data_enemy", R"({"not": "a list"})");
  server_.answer_with("get_data_game_lvl_version", "4");
  // Version 4 arrives in order and the designs then fail. Were 4 stored at that point, the next
  // start would find the versions equal and not ask for the designs again.
  server_.answer_with("get_data_game_lvl", scripted_server::answer{500, "down"});
  make_world(server_.base());
  sync_->get_base_data();
  settle();
  for (auto k : {keys::data_missile_recived, keys::data_enemy_recived, keys::data_lvl_recived, keys::alldata_lvl,
                 keys::data_lvl_recived_version})
    EXPECT_FALSE(prefs().has_key(k)) << k;
  EXPECT_TRUE(view_.designs.empty());
  EXPECT_EQ(view_.missile_refreshes, 0);
}

TEST_F(sync_test, the_version_is_read_alike_in_a_locale_with_a_decimal_comma) {
  // Build a comma locale for this process when the machine has none installed.
  const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "fa_IR.UTF-8"};
  const char* got = nullptr;
  // setlocale returns null for a locale that is not installed, so the loop stops at the first one
  // the machine has.
  for (const char* n : names)
    if ((got = std::setlocale(LC_ALL, n))) break;
  if (!got) {
    const auto loc = dir_ / "locales";
    std::filesystem::create_directories(loc);
    // The locale is compiled into the test's own folder and found through LOCPATH, so nothing is
    // installed on the machine and the teardown removes it.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (loc / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      ::setenv("LOCPATH", loc.c_str(), 1);
      got = std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
  }
  // Getting a locale is not enough, since its decimal sign may be something other than a comma.
  // The locale belongs to the whole process, so it is put back before the skip as well.
  if (!got || std::string(std::localeconv()->decimal_point) != ",") {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma can be set here";
  }
  // A parser that follows the locale would stop at the point and read 3 instead of 3.5.
  server_.answer_with("get_data_game_lvl_version", "3.5");
  server_.answer_with("uptavaible", "999.1");
  sync_->get_data_game_lvl();
  sync_->chkupdateavaible();
  settle();
  // Reset before the checks, so that neither they nor the tests after this one run under the comma
  // locale.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  EXPECT_FLOAT_EQ(prefs().get_float(keys::data_lvl_recived_version), 3.5f);
  EXPECT_EQ(server_.count("get_data_game_lvl"), 1);
  EXPECT_EQ(view_.update_calls, 1);
}

// --- the guest way in ---

TEST_F(sync_test, a_guest_name_of_blanks_is_refused_and_sends_nothing) {
  // The last name is a no-break space and an ideographic space in UTF-8, so blanks outside ASCII
  // have to be recognised too.
  for (const char* name : {"", "   ", "\t \n", "\xC2\xA0\xE3\x80\x80"}) {
    // The log is emptied per name so that the comparison below demands exactly one alert for each.
    view_.alerts.clear();
    sign_in_as_guest(name);
    EXPECT_EQ(view_.alerts, std::vector<std::string>{"نام غیر مجاز!"}) << name;
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(prefs().has_key(keys::tmpname));
}

TEST_F(sync_test, the_guest_panel_waits_for_the_catalogues) {
  // Without the catalogues the panel stays shut and the player is told to wait; with them it
  // toggles; and with the guest flag set the main panel opens directly.
  sync_->show_panel_quest();
  EXPECT_EQ(view_.last_alert(),
            "هنوز داده های اولیه دریافت نشده اند. اگر از اتصال به اینترنت مطمئن هستید چند ثانیه بعد دوباره تلاش کنید");
  EXPECT_EQ(view_.guest_toggles, 0);
  settle();  // the refusal asked for the catalogues again
  EXPECT_TRUE(sync_->chk_all_data_recived());
  sync_->show_panel_quest();
  EXPECT_EQ(view_.guest_toggles, 1);
  prefs().set_int(keys::quest, 1);
  sync_->show_panel_quest();
  EXPECT_EQ(view_.panels, std::vector<int>{game::panel_main});
}

TEST_F(sync_test, every_guest_path_ends_in_the_profile_or_with_the_confirm_button_pressable) {
  using answer = scripted_server::answer;
  const answer down{500, "down"};
  // One way through the sign-in: what the three operations answer, and what must be seen
  // afterwards. An empty answer stands where the operation is not expected to be asked, which the
  // list of requests confirms.
  struct row {
    const char* name;
    answer chkuser, crtuser, getdatapl;
    bool signed_in;
    const char* last_alert;  // nullptr: the ban panel instead
    std::vector<std::string> asked;
  };
  const std::vector<std::string> found_path = {"chkuser", "getdatapl"};
  const std::vector<std::string> create_path = {"chkuser", "crtuser", "getdatapl"};
  // Replies are matched exactly, so "found" with a line end is an unknown reply. "found" in answer
  // to a creation means the account came into being between the two requests, and it leads to the
  // download just like "user_created".
  const row rows[] = {
      {"found", {200, "found"}, {}, {200, record()}, true, "دریافت اطلاعات با موفقیت انجام شد", found_path},
      {"created", {200, "not_found"}, {200, "user_created"}, {200, record()}, true, "دریافت اطلاعات با موفقیت انجام شد",
       create_path},
      {"created meanwhile", {200, "not_found"}, {200, "found"}, {200, record()}, true,
       "دریافت اطلاعات با موفقیت انجام شد", create_path},
      {"creation error", {200, "not_found"}, {200, "error"}, {}, false, "خطای ناشناخته!", {"chkuser", "crtuser"}},
      {"creation odd reply", {200, "not_found"}, {200, "what"}, {}, false, "خطای ناشناخته!", {"chkuser", "crtuser"}},
      {"creation failed", {200, "not_found"}, down, {}, false, "خطا در برقراری ارتباط با سرور", {"chkuser", "crtuser"}},
      {"banned", {200, "banned"}, {}, {}, false, nullptr, {"chkuser", "uptpl"}},
      {"odd reply", {200, "found\n"}, {}, {}, false, "خطای ناشناخته!", {"chkuser"}},
      {"check failed", down, {}, {}, false, "خطا در برقراری ارتباط با سرور", {"chkuser"}},
      {"download failed", {200, "found"}, {}, down, false, "خطا در برقراری ارتباط با سرور", found_path},
      {"download not json", {200, "found"}, {}, {200, "{"}, false, "خطا در اعتبار سنجی داده ها", found_path},
      {"download of the wrong shape", {200, "found"}, {}, {200, R"([{"uid": 1}])"}, false,
       "خطا در اعتبار سنجی داده ها", found_path},
      {"download failed after creation", {200, "not_found"}, {200, "user_created"}, {200, "nope"}, false,
       "خطا در اعتبار سنجی داده ها", create_path},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Removing the file gives the row an empty profile, so the guest flag or money of the row
    // before cannot pass for its own result.
    std::filesystem::remove(dir_ / "profile.db");
    view_ = recording_view{};
    make_world(server_.base());
    // A marker: 20 is sent along when the account is created, and it must still be there unless
    // the downloaded record replaces it with 1500.
    prefs().set_int(keys::money, 20);
    server_.answer_with("chkuser", r.chkuser);
    server_.answer_with("crtuser", r.crtuser);
    server_.answer_with("getdatapl", r.getdatapl);
    // Reached by the ban row alone, where the sync part reports the flag with an upload of its
    // own.
    server_.answer_with("uptpl", "banned");
    server_.forget();
    // Blanks around the name are cut off before it is stored and sent, while the one between its
    // words stays.
    sign_in_as_guest("  بازیکن یک  ");

    std::vector<std::string> asked;
    for (const auto& a : server_.requests()) asked.push_back(a.stuff);
    EXPECT_EQ(asked, r.asked);
    // A guest has no address to give, so the device id serves as the user name and is kept in the
    // place of the email.
    const auto first = server_.requests().at(0).params;
    EXPECT_EQ(first.at("username"), "dev-test");
    EXPECT_EQ(first.at("uidsys"), "dev-test");
    EXPECT_EQ(prefs().get_string(keys::tmpemail), "dev-test");
    EXPECT_EQ(prefs().get_string(keys::tmpname), "بازیکن یک");
    ASSERT_FALSE(view_.alerts.empty());
    EXPECT_EQ(view_.alerts.front(), "در حال تکمیل ثبت نام...");
    if (r.last_alert) {
      EXPECT_EQ(view_.last_alert(), r.last_alert);
    }
    // at() throws if the button was never set, so this also proves that the flow handled it. After
    // a successful sign-in it stays locked; on the other ways out the player must be able to try
    // again.
    EXPECT_EQ(view_.interactable.at("btn_quest_login"), !r.signed_in);
    // The other sign-in button belongs to the account path, and the guest path must leave it
    // alone.
    EXPECT_EQ(view_.interactable.count("btn_singin"), 0u);
    EXPECT_EQ(view_.ban_shown, r.last_alert == nullptr);
    EXPECT_EQ(prefs().get_int(keys::quest), r.signed_in ? 1 : 0);
    EXPECT_EQ(prefs().get_int(keys::money), r.signed_in ? 1500 : 20);
    // The prefix picks the five rows named "created" or "creation"; in those the second request is
    // the creation. The row that fails after creation starts with "download" and is not looked at
    // here.
    if (std::string(r.name).starts_with("creat")) {
      const auto created = server_.requests().at(1).params;
      EXPECT_EQ(created.at("displayname"), "بازیکن یک");
      // Built from the device facts: model "Test Model", a dash and memory 2048. The later uploads
      // send the model alone.
      EXPECT_EQ(created.at("phone"), "Test Model-2048");
      EXPECT_EQ(created.at("money"), "20");
    }
  }
}

TEST_F(sync_test, the_download_writes_the_record_checked_and_on_disk_before_it_says_so) {
  // The record carries no email, so the stored one has to come from this temporary key.
  prefs().set_string(keys::tmpemail, "player@example.com");
  prefs().set_int(keys::singup, 0);
  // Values the record below does not mention. They show which fields a download leaves alone and
  // which it overwrites.
  sc::SetSecureInt(prefs(), keys::level_stars(1), 2);
  sc::SetSecureInt(prefs(), keys::level_stars(5), 3);
  sc::SetSecureInt(prefs(), keys::missile_stock("tochka"), 9);
  server_.answer_with("getdatapl", R"({"uid":5,"displayname":"نام","diamonds":4,"money":900,"lastlvl":2,)"
                                   R"("oghab":12,"sejil":6,"f14":2,"allslot":1,"lvl_data":"{\"0\":3,\"2\":1}","ban":0})");
  std::optional<int32_t> money_on_disk;
  // A second store reads the file at the moment the success message appears. If the message came
  // before the flush, this would not find 900, and a player who quit on seeing it would lose the
  // download.
  view_.on_alert = [&](std::string_view text) {
    if (text != texts::data_received) return;
    engine::pref_store disk(dir_ / "profile.db");
    money_on_disk = disk.get_int(keys::money);
  };
  // The argument tells a guest from an account: false ends with the guest flag 0 and the sign-up
  // flag 1, true sets the guest flag, as the second download below shows.
  sync_->start_task(sync_->get_data_pl_enum(false));
  settle();

  ASSERT_TRUE(money_on_disk);
  EXPECT_EQ(*money_on_disk, 900);
  EXPECT_EQ(view_.alerts, (std::vector<std::string>{"در حال دریافت داده های کاربری...", "دریافت اطلاعات با موفقیت انجام شد"}));
  EXPECT_EQ(view_.panels, std::vector<int>{game::panel_main});
  auto& p = prefs();
  EXPECT_EQ(p.get_int(keys::uid), 5);
  EXPECT_EQ(p.get_string(keys::email), "player@example.com");
  EXPECT_EQ(p.get_string(keys::name), "نام");
  EXPECT_EQ(p.get_int(keys::quest), 0);
  EXPECT_EQ(p.get_int(keys::singup), 1);
  EXPECT_EQ(p.get_int(keys::myselectedlvl), 2);
  EXPECT_EQ(p.get_int(keys::tmp_all_diamonds), 4);
  EXPECT_EQ(p.get_string(keys::last_time_update), engine::platform::persian_date());
  // Missing fields are not treated alike. "hoot" is absent and becomes 0, whereas an absent
  // "tochka" keeps the device's 9. The record's "sejil" lands in the stock of "sejil_new".
  const std::pair<std::string, int> written[] = {
      {std::string(keys::money), 900}, {std::string(keys::all_diamonds), 4}, {std::string(keys::lvlcanplay), 2},
      {keys::missile_stock("oghab"), 12}, {keys::missile_stock("sejil_new"), 6}, {keys::missile_stock("f14"), 2},
      {keys::missile_stock("hoot"), 0}, {std::string(keys::allslot), 1}, {std::string(keys::ban), 0},
      // A sparse map writes each level it names; the others keep their stars.
      {keys::level_stars(0), 3}, {keys::level_stars(2), 1}, {keys::level_stars(1), 2}, {keys::level_stars(5), 3},
      // No "tochka" in the record: the device's stock stands.
      {keys::missile_stock("tochka"), 9},
  };
  for (const auto& [key, value] : written) {
    EXPECT_EQ(p.get_int(key), value) << key;
    EXPECT_TRUE(checked(key)) << key;
  }
  // Holds just the levels that the record named, not the stars already in the profile.
  EXPECT_EQ(sync_->lvl_diamond(), (std::map<int, int>{{0, 3}, {2, 1}}));

  // A record that sends "tochka" sets it.
  server_.answer_with("getdatapl", record(R"(,"tochka":4)"));
  sync_->start_task(sync_->get_data_pl_enum(true));
  settle();
  EXPECT_EQ(p.get_int(keys::missile_stock("tochka")), 4);
  EXPECT_TRUE(checked(keys::missile_stock("tochka")));
  EXPECT_EQ(p.get_int(keys::quest), 1);
}

// Both a bad status and JSON that is cut short must give the button back. Comparing the whole map
// also proves that the guest button was not touched.
TEST_F(sync_test, a_failed_download_of_a_sign_in_unlocks_the_sign_in_button) {
  prefs().set_string(keys::tmpemail, "player@example.com");
  for (const auto& a : {scripted_server::answer{500, "x"}, scripted_server::answer{200, "{"}}) {
    view_.interactable.clear();
    server_.answer_with("getdatapl", a);
    sync_->start_task(sync_->get_data_pl_enum(false));
    settle();
    EXPECT_EQ(view_.interactable, (std::map<std::string, bool>{{"btn_singin", true}})) << a.body;
  }
  // The same holds when the creation of the account is refused, one step earlier.
  server_.answer_with("crtuser", "error");
  view_.interactable.clear();
  sync_->start_task(sync_->crt_user_enum(false));
  settle();
  EXPECT_EQ(view_.interactable, (std::map<std::string, bool>{{"btn_singin", true}}));
}

TEST_F(sync_test, star_maps_write_the_members_named_by_level_numbers) {
  struct row {
    const char* text;
    std::map<int, int> stars;
  };
  // In the second row only "1" and "7" count. "x" and "-1" are no level numbers, "01" and "1.0"
  // are not written the plain way, the values "2" and 2.5 are no whole numbers, and 7 and -1 are
  // no possible star counts. Zero stars is a valid value. A level too large for an int is dropped,
  // and text that is no object writes nothing.
  const row rows[] = {
      {R"({"0":3,"2":1})", {{0, 3}, {2, 1}}},
      {R"({"1":2,"x":3,"-1":3,"01":3,"1.0":3,"3":"2","4":2.5,"5":7,"6":-1,"7":0})", {{1, 2}, {7, 0}}},
      {R"({"12":1})", {{12, 1}}},
      {R"({"99999999999":1})", {}},
      {"", {}},
      {"[3,2]", {}},
      {"{", {}},
  };
  for (const row& r : rows) {
    std::filesystem::remove(dir_ / "profile.db");
    make_world(server_.base());
    // No frames are run afterwards: the map is read and written within the call.
    sync_->set_star_from_sv(r.text);
    EXPECT_EQ(sync_->lvl_diamond(), r.stars) << r.text;
    // The range takes in the highest level of the rows, 12. The key's presence is tested, not its
    // value, because a level written with 0 stars would otherwise look like one left out.
    for (int level = 0; level <= 12; ++level) {
      const auto it = r.stars.find(level);
      EXPECT_EQ(prefs().has_key(keys::level_stars(level)), it != r.stars.end()) << r.text << " " << level;
      if (it != r.stars.end()) {
        EXPECT_TRUE(checked(keys::level_stars(level)));
      }
    }
  }
}

TEST_F(sync_test, a_banned_record_opens_the_ban_panel_and_uploads_the_flag) {
  prefs().set_string(keys::tmpemail, "dev-test");
  std::string banned = record();
  // The text replaced, "ban":0 with its quotes, is 7 characters long.
  banned.replace(banned.find(R"("ban":0)"), 7, R"("ban":1)");
  server_.answer_with("getdatapl", banned);
  server_.answer_with("uptpl", "banned");
  sync_->start_task(sync_->get_data_pl_enum(true));
  settle();
  EXPECT_TRUE(view_.ban_shown);
  EXPECT_EQ(prefs().get_int(keys::ban), 1);
  EXPECT_NE(view_.last_alert(), texts::data_received);
  // A banned download is not dated as a successful update.
  EXPECT_FALSE(prefs().has_key(keys::last_time_update));
  ASSERT_EQ(server_.count("uptpl"), 1);
  EXPECT_EQ(server_.requests().back().params.at("ban"), "1");
  // The flag has to reach the disk without the test flushing it, so that a restart does not lift
  // the ban.
  engine::pref_store disk(dir_ / "profile.db");
  EXPECT_EQ(disk.get_int(keys::ban), 1);
}

// --- the sync of the menu's start ---

TEST_F(sync_test, a_ban_answer_to_the_menu_start_upload_opens_the_panel_and_sends_one_more_upload) {
  // The server may say it with either word, and both must have the same effect.
  for (const char* word : {"banned", "ban"}) {
    SCOPED_TRACE(word);
    std::filesystem::remove(dir_ / "profile.db");
    view_ = recording_view{};
    make_world(server_.base());
    prefs().set_string(keys::email, "dev-test");
    prefs().set_int(keys::quest, 1);
    server_.answer_with("uptpl", word);
    server_.forget();
    sync_->chknetfirst();
    settle();
    // Half a second of further frames. The second upload gets the ban answer as well, and if that
    // led to yet another upload, it would turn up here.
    for (int i = 0; i < 30; ++i) w_->frame(1.0 / 60.0);
    EXPECT_EQ(view_.ban_panel_calls, 1);
    EXPECT_EQ(prefs().get_int(keys::ban), 1);
    const auto asked = server_.requests();
    ASSERT_EQ(asked.size(), 2u);
    // The first upload goes out before the ban is known; the second carries the new flag to the
    // server.
    EXPECT_EQ(asked[0].params.at("ban"), "0");
    EXPECT_EQ(asked[1].params.at("ban"), "1");
    EXPECT_EQ(asked[1].params.at("username"), "dev-test");
    EXPECT_EQ(asked[1].params.at("phone"), "Test Model");
    EXPECT_FALSE(prefs().has_key(keys::last_time_update));
  }
}

// The start of the menu also moves the selected mission to the furthest playable one, here 4.
TEST_F(sync_test, the_menu_start_upload_dates_the_save_unless_it_failed) {
  prefs().set_int(keys::lvlcanplay, 4);
  server_.answer_with("uptpl", "updated");
  sync_->chknetfirst();
  settle();
  EXPECT_EQ(prefs().get_int(keys::myselectedlvl), 4);
  EXPECT_EQ(prefs().get_string(keys::last_time_update), "1403/02/07 09:05:30");
  EXPECT_FALSE(view_.ban_shown);

  // A marker in place of a date: a failed upload must leave the earlier date, or the player would
  // think the save had reached the server.
  prefs().set_string(keys::last_time_update, "old");
  server_.answer_with("uptpl", scripted_server::answer{500, "down"});
  sync_->chknetfirst();
  settle();
  EXPECT_EQ(prefs().get_string(keys::last_time_update), "old");
}

TEST_F(sync_test, the_upload_after_a_purchase_is_sent_only_for_an_account) {
  server_.answer_with("uptpl", "updated");
  struct row {
    int quest, singup, uploads;
  };
  // Either flag makes an account, guest or signed up. With neither there is nobody to upload for,
  // and no request is sent.
  for (const row r : {row{0, 0, 0}, row{1, 0, 1}, row{0, 1, 1}}) {
    prefs().set_int(keys::quest, r.quest);
    prefs().set_int(keys::singup, r.singup);
    // Selected 1 and playable 3 differ on purpose: the upload at the menu's start would move the
    // selection to 3, and this one must not.
    prefs().set_int(keys::myselectedlvl, 1);
    prefs().set_int(keys::lvlcanplay, 3);
    server_.forget();
    sync_->upload_if_account();
    settle();
    EXPECT_EQ(server_.count("uptpl"), r.uploads) << r.quest << r.singup;
    // The player's chosen mission is not moved by a purchase.
    EXPECT_EQ(prefs().get_int(keys::myselectedlvl), 1);
  }
}

TEST(version_check, dotted_whole_numbers_compare_field_by_field) {
  struct row {
    const char* own;
    const char* offered;
    bool update;
  };
  // Fields compare as numbers, so 2.10 is newer than 2.9 and 2.01 equals 2.1. A missing field
  // counts as zero. Blanks around the text are allowed, blanks inside are not. If either side
  // cannot be read, no update is offered. 4294967295 is the largest number a field can hold, and
  // 99999999999 is refused instead of wrapping round.
  const row rows[] = {
      {"2.9", "2.10", true},     {"2.10", "2.9", false},   {"2.1", "2.1.3", true},  {"2.1.3", "2.1", false},
      {"2.1", "2.1.0", false},   {"2.1.0", "2.1", false},  {"1.0.0", "1.0.1", true}, {"1.4.2", " 1.5\n", true},
      {"2.01", "2.1", false},    {"1", "2", true},         {"2.1", "abc", false},    {"2.1", "2..1", false},
      {"2.1", "", false},        {"2.1", "2.", false},     {"2.1", "-1", false},     {"2.1", ".3", false},
      {"2.1", "+3", false},      {"2.1", "3a", false},     {"2.1", "3 .1", false},   {"2.1", "99999999999", false},
      {"abc", "9.9", false},     {"2..1", "9.9", false},   {"", "9.9", false},       {"2.", "9.9", false},
      {"2.1", "4294967295", true},
  };
  for (const row& r : rows) EXPECT_EQ(game::update_available(r.own, r.offered), r.update) << r.own << " vs " << r.offered;
  EXPECT_EQ(game::parse_dotted_version("2.10.3"), (std::vector<uint32_t>{2, 10, 3}));
  EXPECT_EQ(game::compare_versions({2, 1}, {2, 1, 0}), 0);
}

TEST_F(sync_test, the_update_panel_shows_only_for_a_newer_version_than_the_games_own) {
  // Taken from the platform, so the rows stay right when the game's version changes. Adding ".0"
  // gives an equal version in other words.
  const std::string own(engine::platform::app_version());
  struct row {
    std::string reply;
    int status;
    bool shown;
  };
  const row rows[] = {{"999.0", 200, true}, {own, 200, false}, {own + ".0", 200, false}, {"0.1", 200, false},
                      {"abc", 200, false},  {"2..1", 200, false}, {"999", 500, false}};
  for (const row& r : rows) {
    view_.update_calls = 0;
    server_.answer_with("uptavaible", scripted_server::answer{r.status, r.reply});
    sync_->chkupdateavaible();
    settle();
    EXPECT_EQ(view_.update_calls, r.shown ? 1 : 0) << r.reply;
  }
}

#ifdef SEPAR_MENU_SYNC_WITH_SERVER
// The whole guest way in against the game's own server: catalogues, account creation, the
// download, a later upload read back, and an operator's ban seen at the next start.
class sync_with_server : public separ::test::http_server_fixture {
protected:
  // A fatal failure in the base class returns from its own SetUp alone, so it is checked here
  // before the menu is started against a server that may not be up.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(http_server_fixture::SetUp());
    start_menu();
  }
  // The client's world ends before the server does.
  void TearDown() override {
    rig_.w.reset();
    http_server_fixture::TearDown();
  }
  // Called again, it is a restart of the game over the same client.db with an empty screen. No
  // device id is set here, so the one from the device facts, "device-7", becomes the guest's user
  // name.
  void start_menu() {
    view_ = recording_view{};
    game::online::online_settings s;
    s.base_address = base_address();
    s.client_key = cfg_.client_key;
    rig_.make(dir_ / "client.db", view_, s, {"device-7", "Desk", 4096, "Linux"});
    profiles_ = rig_.profiles;
    sync_ = rig_.sync;
  }
  void settle() { rig_.settle(); }

  recording_view view_;
  menu_rig rig_;
  engine::profile_system* profiles_ = nullptr;
  game::menu_sync* sync_ = nullptr;
};

TEST_F(sync_with_server, a_fresh_guest_signs_in_uploads_and_sees_an_operators_ban) {
  // A function and not a plain reference, because start_menu() replaces the world and the store
  // with it; asking anew gives the current one.
  auto prefs = [&]() -> engine::pref_store& { return profiles_->store(); };
  sync_->get_base_data();
  settle();
  ASSERT_TRUE(sync_->chk_all_data_recived());
  EXPECT_EQ(prefs().get_float(keys::data_lvl_recived_version), static_cast<float>(db_->levels_version()));

  view_.inputs[std::string(game::sync_elements::inp_quest_name)] = "مهمان تازه";
  sync_->login_quest();
  settle();
  ASSERT_EQ(view_.last_alert(), texts::data_received);
  EXPECT_EQ(prefs().get_int(keys::quest), 1);
  EXPECT_EQ(prefs().get_string(keys::email), "device-7");
  EXPECT_EQ(prefs().get_string(keys::name), "مهمان تازه");
  const auto account = db_->find_account("device-7");
  ASSERT_TRUE(account);
  EXPECT_EQ(prefs().get_int(keys::uid), account->uid);

  // A later upload is what the server keeps, "tochka" included, and a download reads it back.
  sc::SetSecureInt(prefs(), keys::money, 4321);
  sc::SetSecureInt(prefs(), keys::missile_stock("tochka"), 6);
  sync_->chknetfirst();
  settle();
  EXPECT_EQ(db_->find_account("device-7")->profile.money(), 4321);
  // Zeroed on the device, so that the 6 seen after the download can only have come from the
  // server.
  sc::SetSecureInt(prefs(), keys::missile_stock("tochka"), 0);
  sync_->start_task(sync_->get_data_pl_enum(true));
  settle();
  EXPECT_EQ(prefs().get_int(keys::missile_stock("tochka")), 6);
  // The account has to be on disk before the restart below, which reads it from the profile file.
  profiles_->flush();

  // Set directly in the database, as an operator would do it; the client has no word of it until
  // its next upload is answered.
  ASSERT_EQ(separ::server::admin_ban(*db_, "device-7"), separ::server::admin_result::done);
  start_menu();
  sync_->chknetfirst();
  settle();
  EXPECT_EQ(view_.ban_panel_calls, 1);
  EXPECT_EQ(prefs().get_int(keys::ban), 1);
}
#endif

}  // namespace
