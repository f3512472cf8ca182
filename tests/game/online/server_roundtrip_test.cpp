// The game's client half against the game's own server over loopback HTTP: what one side
// writes, the other reads.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/world.hpp"
#include "engine/net/web_system.hpp"
#include "engine/prefs/pref_store.hpp"
#include "game/data/profile_keys.hpp"
#include "game/online/profile_wire.hpp"
#include "game/online/reply.hpp"
#include "game/online/server_requests.hpp"
#include "server/http.hpp"
#include "tests/engine/net/test_server.hpp"
#include "tests/server/server_fixture.hpp"

namespace {

namespace online = game::online;

// Runs the client classes against the base fixture's live server. Each test sends requests through
// the world's web system and classifies or parses what comes back, so the client's writers and
// readers are checked against the server's real answers.
class client_and_server : public separ::test::http_server_fixture {
protected:
  void SetUp() override {
    // A fatal failure inside the base's SetUp returns only from that function. The macro also ends
    // this one, so the address and the keys are not read from a server that never started.
    ASSERT_NO_FATAL_FAILURE(http_server_fixture::SetUp());
    online::online_settings s;
    s.base_address = base_address();
    s.client_key = cfg_.client_key;
    s.service_key = cfg_.service_key;
    requests_ = std::make_unique<online::server_requests>(s);
    prefs_ = std::make_unique<engine::pref_store>(dir_ / "client-profile.db");
    w_ = std::make_unique<engine::world>();
    w_->add_system<engine::web_system>(*w_);
  }
  void TearDown() override {
    // Reverse of the set-up order: the world goes first, and the web system with it, then the
    // store whose file lies under dir_, and the server's fixture last.
    w_.reset();
    prefs_.reset();
    http_server_fixture::TearDown();
  }

  // Runs the world until the reply is in. A reply that never comes fails the test with the
  // operation's name but does not stop it, so the request is returned in whatever state it
  // reached.
  std::shared_ptr<engine::web_request> exchange(const online::server_request& r) {
    auto req = online::send(*w_->find_system<engine::web_system>(), r);
    EXPECT_TRUE(engine::test::wait_reply(*w_, req)) << r.operation;
    return req;
  }
  // N is deduced from the word table, so operations with different numbers of known words share
  // this helper.
  template <size_t N>
  online::reply_class ask(const online::server_request& r, const std::array<std::string_view, N>& words) {
    return online::classify(*exchange(r), words);
  }

  std::unique_ptr<engine::world> w_;
  std::unique_ptr<online::server_requests> requests_;
  std::unique_ptr<engine::pref_store> prefs_;
};

TEST_F(client_and_server, an_account_is_created_from_the_profile_string_and_read_back_as_its_record) {
  const std::string email = "Player.One@example.com";
  auto& p = *prefs_;
  p.set_int("money", 1250);
  p.set_int("lvlcanplay", 2);
  p.set_int(game::keys::level_stars(0), 3);
  // Level 2 gets no stars here, yet lvl_data is expected to hold "2":0 beside the 3 and the 1
  // written for levels 0 and 1.
  p.set_int(game::keys::level_stars(1), 1);
  p.set_int("all_diamonds", 4);
  p.set_int("sejil_new_count", 6);
  p.set_int("oghab_count", 11);

  // Asking before the account exists shows that the later "found" is the work of crtuser.
  EXPECT_TRUE(ask(requests_->chkuser(email), online::words::chkuser).is("not_found"));
  EXPECT_TRUE(ask(requests_->crtuser(email, "بازیکن یک", "Pixel 7", 3712, online::profile_string(p), "dev-1"),
                  online::words::crtuser)
                  .is("user_created"));
  EXPECT_TRUE(ask(requests_->chkuser(email), online::words::chkuser).is("found"));
  // Only the transport is checked: a known word and an unknown text both pass.
  EXPECT_TRUE(ask(requests_->chkuser_guest("dev-1"), online::words::chkuser).kind != online::reply_kind::failed);

  auto got = exchange(requests_->getdatapl(email));
  ASSERT_EQ(online::check_json(*got), online::json_reply::valid) << got->text();
  const auto record = online::parse_data_pl(got->text());
  ASSERT_TRUE(record) << record.error << "\n" << got->text();
  EXPECT_EQ(record.value->displayname, "بازیکن یک");
  EXPECT_EQ(record.value->money, 1250);
  EXPECT_EQ(record.value->lastlvl, 2);
  EXPECT_EQ(record.value->diamonds, 4);
  EXPECT_EQ(record.value->sejil, 6);
  EXPECT_EQ(record.value->oghab, 11);
  EXPECT_EQ(record.value->lvl_data, R"({"0":3,"1":1,"2":0})");

  // A later upload is accepted and read back.
  p.set_int("money", 40);
  const auto up = ask(requests_->uptpl(email, "Pixel 7", online::profile_string(p), "dev-1"), online::words::uptpl);
  // The upload's answer is none of the words in uptpl, so it classifies as other. That alone does
  // not prove the upload was stored; reading back 40 in place of 1250 does.
  EXPECT_EQ(up.kind, online::reply_kind::other);
  got = exchange(requests_->getdatapl(email));
  const auto again = online::parse_data_pl(got->text());
  ASSERT_TRUE(again) << again.error;
  EXPECT_EQ(again.value->money, 40);
}

TEST_F(client_and_server, catalogues_arrive_as_valid_json_and_a_wrong_key_is_never_a_word) {
  for (const auto& r : {requests_->get_data_missile("", "dev-1"), requests_->get_data_enemy("", "dev-1"),
                        requests_->get_data_game_lvl("", "dev-1")}) {
    auto got = exchange(r);
    EXPECT_EQ(online::check_json(*got), online::json_reply::valid) << r.operation << ": " << got->text().substr(0, 80);
  }
  // A copy with one field changed, so the client key is the only difference from the requests that
  // succeed.
  auto s = requests_->settings();
  s.client_key = "wrong";
  const online::server_requests wrong(s);
  EXPECT_NE(ask(wrong.chkuser("a@b.c"), online::words::chkuser).kind, online::reply_kind::word);
}

}  // namespace
