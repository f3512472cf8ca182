/*
 * Drives the game service through its script-and-query entry point, without the HTTP front, and
 * compares status codes and reply bodies. Each service test starts from a fresh database and
 * board, creates the accounts it needs through requests, then reads them back through other
 * requests. Some tests also act as the operator, calling the admin functions on the same storage,
 * and check that the service sees the change. The helper that returns only the body also expects
 * status 200, so refusals are tested through the raw call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "server/names.hpp"
#include "tests/server/server_fixture.hpp"

namespace {

using namespace separ;
using separ::test::server_fixture;
using nlohmann::json;

class Service : public server_fixture {};

// Every word is compared by the game as the whole text: no line break, no padding.
TEST_F(Service, ReplyWordsAreByteExact) {
  ASSERT_EQ(create("ali@x.com", "Ali", profile({{0, 3}})), "user_created");
  // The temporary stream closes at the end of this statement, so all five bytes are written before
  // chk_file.php reports the size as "5".
  std::ofstream(cfg_.package_dir / "main.1.pkg.obb") << "12345";
  const struct {
    std::string query;
    std::string script;
    std::string body;
  } rows[] = {
      {"stuff=chkuser&username=ali%40x.com&sckey=K", "korvan.php", "found"},
      {"stuff=chkuser&username=nobody&sckey=K", "korvan.php", "not_found"},
      {"stuff=chkuser&username=dev-9&uidsys=dev-9&sckey=K", "korvan.php", "not_found"},
      {"stuff=changename&username=ali%40x.com&sckey=K&displayname=Ali+2", "korvan.php", "update"},
      {"stuff=changename&username=nobody&sckey=K&displayname=Ali", "korvan.php", "notfound"},
      {"stuff=rotbeman&username=nobody&sckey=K", "korvan.php",
       R"({"rank":0,"displayname":"","diamonds":0,"money":0,"status":"not_found"})"},
      {"stuff=uptavaible&sckey=K", "korvan.php", "1"},
      {"stuff=get_data_game_lvl_version&username=&sckey=K&uidsys=d", "korvan.php", "1"},
      {"stuff=getcode&sckey=S&email=a%40b.c&code=1234&gamename=x", "mailer.php", "cant"},
      {"stuff=havenews&sckey=S&system=d", "news.php", "no"},
      {"filename=missing.obb", "chk_file.php", "select file"},
      {"filename=..%2Fsepar.db", "chk_file.php", "select file"},
      {"filename=main.1.pkg.obb", "chk_file.php", "5"},
  };
  for (const auto& r : rows) {
    const auto got = call(r.query, r.script);
    EXPECT_EQ(got.status, 200) << r.query;
    EXPECT_EQ(got.body, r.body) << r.query;
  }
  EXPECT_EQ(create("ali@x.com", "Ali", profile({})), "found");
  EXPECT_EQ(create("", "Ali", profile({})), "error");
}

TEST_F(Service, WrongOrMissingKeyIsForbiddenOnEveryKeyedScript) {
  // The unknown operation is in the list too: it gets 403 here, while an unknown one with the
  // right key gets 400, so the key is checked first.
  const std::string ops[] = {"chkuser", "getdatapl", "crtuser", "link", "changename", "uptpl", "rotbeman",
                             "scoreboard", "uptavaible", "get_data_missile", "get_data_enemy",
                             "get_data_game_lvl_version", "get_data_game_lvl", "no_such_op"};
  for (const auto& op : ops) {
    EXPECT_EQ(call("stuff=" + op + "&username=u&sckey=k").status, 403) << op;
    EXPECT_EQ(call("stuff=" + op + "&username=u").status, 403) << op;
    EXPECT_EQ(call("stuff=" + op + "&username=u&sckey=KK").status, 403) << op;
  }
  // The account request carries the key twice: both copies must be right.
  EXPECT_EQ(call("stuff=crtuser&username=u&sckey=K&sckey=x").status, 403);
  for (const char* script : {"mailer.php", "news.php", "all_news.php"}) {
    EXPECT_EQ(call("sckey=K", script).status, 403) << script;
    EXPECT_EQ(call("sckey=S", script).status, 200) << script;
  }
}

TEST_F(Service, MalformedRequestsAndUnknownOperationsAre400) {
  // Bad escapes, invalid UTF-8, a missing name, two different names and a missing or unknown
  // operation all come with the right key, so 400 is the answer to the request itself.
  for (const char* q : {"stuff=chkuser&username=%zz&sckey=K", "stuff=chkuser&username=%4&sckey=K",
                        "stuff=chkuser&username=%FF&sckey=K", "stuff=chkuser&sckey=K",
                        "stuff=chkuser&username=a&username=b&sckey=K", "sckey=K",
                        "stuff=teleport&username=a&sckey=K",
                        // half a profile never overwrites a whole one
                        "stuff=uptpl&username=a&sckey=K&money=5"})
    EXPECT_EQ(call(q).status, 400) << q;
}

TEST_F(Service, NamesAreNormalisedOnEveryRequest) {
  // The stored name loses its capitals and trailing space, and the Arabic yeh and kaf in the
  // display name become their Persian forms.
  ASSERT_EQ(create("Ali@X.com ", "علي كريم", profile({{0, 2}})), "user_created");
  EXPECT_EQ(word("stuff=chkuser&username=ali%40x.com&sckey=K"), "found");
  EXPECT_EQ(word("stuff=chkuser&username=+ALI%40x.COM&sckey=K"), "found");
  const auto rec = json::parse(word("stuff=getdatapl&username=ali%40x.com&sckey=K"));
  EXPECT_EQ(rec["displayname"], "علی کریم");  // Persian yeh and keheh

  // A name past the limit is cut the same way each time, so the sign-in still finds it.
  const std::string longname(500, 'a');
  ASSERT_EQ(create(longname + "@x.com", "n", profile({})), "user_created");
  EXPECT_EQ(word("stuff=chkuser&username=" + longname + "%40x.com&sckey=K"), "found");
  EXPECT_EQ(server::normalise_username(longname, 120).size(), 120u);
  // The limit counts characters, not bytes: each of these letters takes two bytes in UTF-8, so the
  // result is four bytes long.
  EXPECT_EQ(server::truncate_utf8("علی", 2), "عل");
}

TEST_F(Service, CreateOnAnExistingNameChangesNothing) {
  ASSERT_EQ(create("a@x.com", "First", profile({{0, 3}, {1, 3}}, 500)), "user_created");
  EXPECT_EQ(create("a@x.com", "Second", profile({{0, 1}}, 1)), "found");
  const auto rec = json::parse(word("stuff=getdatapl&username=a%40x.com&sckey=K"));
  EXPECT_EQ(rec["displayname"], "First");
  EXPECT_EQ(rec["money"], 500);
  EXPECT_EQ(rec["diamonds"], 6);
}

TEST_F(Service, ProfileRecordHasEveryMemberAndADenseStarMap) {
  // Levels 1 and 2 are missing here; the record below must fill them with 0, giving 3 + 0 + 0 + 1
  // = 4 diamonds.
  auto p = profile({{0, 3}, {3, 1}}, 250);
  p.ints[*protocol::profile_int_index("tochka")] = 7;
  p.ints[*protocol::profile_int_index("sejil")] = 9;
  ASSERT_EQ(create("d@x.com", "D", p), "user_created");
  const auto r = call("stuff=getdatapl&username=d%40x.com&sckey=K");
  ASSERT_EQ(r.status, 200);
  const auto rec = json::parse(r.body);
  EXPECT_TRUE(rec["displayname"].is_string());
  // The star map travels as JSON text inside a string, not as a nested object.
  EXPECT_TRUE(rec["lvl_data"].is_string());
  EXPECT_EQ(rec["lvl_data"], R"({"0":3,"1":0,"2":0,"3":1})");
  EXPECT_EQ(rec["diamonds"], 4);
  EXPECT_EQ(rec["tochka"], 7);
  EXPECT_EQ(rec["sejil"], 9);
  EXPECT_EQ(rec["ban"], 0);
  for (const auto m : protocol::profile_int_members) EXPECT_TRUE(rec[std::string(m)].is_number_integer()) << m;
  EXPECT_TRUE(rec["uid"].is_number_integer());
  EXPECT_EQ(call("stuff=getdatapl&username=nobody&sckey=K").status, 404);
}

TEST_F(Service, AnOlderDeviceNeverLowersStarsOrTheHighestLevel) {
  ASSERT_EQ(create("p@x.com", "P", profile({{0, 3}, {1, 3}, {2, 2}}, 100)), "user_created");
  // Stars merge level by level, keeping the larger: max(3, 1) = 3, max(3, 3) = 3, and level 2
  // keeps its 2 although the upload lacks it. The total is then 3 + 3 + 2 = 8.
  ASSERT_EQ(upload("p@x.com", profile({{0, 1}, {1, 3}}, 900)), "updated");
  const auto rec = json::parse(word("stuff=getdatapl&username=p%40x.com&sckey=K"));
  EXPECT_EQ(rec["lvl_data"], R"({"0":3,"1":3,"2":2})");
  EXPECT_EQ(rec["lastlvl"], 2);
  EXPECT_EQ(rec["diamonds"], 8);  // recomputed, not the device's 4
  EXPECT_EQ(rec["money"], 900);   // last writer wins
}

TEST_F(Service, EmptyNameUploadsStoreNothing) {
  // An empty name gets a normal reply with the word not_found, while an unknown non-empty name
  // gets 404.
  EXPECT_EQ(upload("", profile({{0, 3}})), "not_found");
  EXPECT_EQ(board_.size(), 0u);
  EXPECT_EQ(call("stuff=uptpl&username=ghost&phone=x" + protocol::build_profile_string(profile({})) +
                 "&sckey=K&uidsys=d")
                .status,
            404);
}

TEST_F(Service, ABanSticksUntilAnOperatorLiftsIt) {
  ASSERT_EQ(create("b@x.com", "B", profile({{0, 3}}, 100)), "user_created");
  ASSERT_EQ(board_.size(), 1u);
  // The device reports its ban: nothing else of that upload is kept.
  EXPECT_EQ(upload("b@x.com", profile({{0, 3}, {1, 3}}, 99999, 1)), "banned");
  // A ban also takes the player off the board, so a rank request answers not_found although the
  // account still exists.
  EXPECT_EQ(board_.size(), 0u);
  EXPECT_EQ(word("stuff=chkuser&username=b%40x.com&sckey=K"), "banned");
  // A later report of ban=0 does not lift the ban, and its money of 5 is dropped: the record still
  // shows 100.
  EXPECT_EQ(upload("b@x.com", profile({{0, 3}}, 5, 0)), "banned");
  auto rec = json::parse(word("stuff=getdatapl&username=b%40x.com&sckey=K"));
  EXPECT_EQ(rec["money"], 100);
  EXPECT_EQ(rec["ban"], 1);
  EXPECT_EQ(json::parse(word("stuff=rotbeman&username=b%40x.com&sckey=K"))["status"], "not_found");

  // The operator lifts it; the device keeps reporting "ban=1" until a support record tells it.
  ASSERT_EQ(server::admin_unban(*db_, "b@x.com"), server::admin_result::done);
  const auto acc = db_->find_account("b@x.com");
  // Lifting the ban leaves a record for the device. While it waits, a report of ban=1 counts as
  // old news and the upload is accepted; the first ban=0 report shows that the device has caught
  // up.
  const auto support = db_->support_records(acc->uid);
  ASSERT_EQ(support.size(), 1u);
  EXPECT_EQ(support[0].member, "ban");
  EXPECT_EQ(support[0].value, "0");
  EXPECT_EQ(upload("b@x.com", profile({{0, 3}}, 300, 1)), "updated");
  EXPECT_EQ(upload("b@x.com", profile({{0, 3}}, 301, 0)), "updated");
  // The device heard of the unban; a new report bans again.
  EXPECT_EQ(upload("b@x.com", profile({{0, 3}}, 302, 1)), "banned");
  rec = json::parse(word("stuff=getdatapl&username=b%40x.com&sckey=K"));
  // The upload of 302 came with the new ban and was dropped, so 301 from the last accepted one
  // remains.
  EXPECT_EQ(rec["money"], 301);
}

TEST_F(Service, CreateWithABannedProfileMakesABannedAccount) {
  EXPECT_EQ(create("c@x.com", "C", profile({{0, 3}}, 100, 1)), "user_created");
  EXPECT_EQ(word("stuff=chkuser&username=c%40x.com&sckey=K"), "banned");
  // The account is made, but the 100 money sent along with the ban is not stored.
  EXPECT_EQ(json::parse(word("stuff=getdatapl&username=c%40x.com&sckey=K"))["money"], 0);
}

TEST_F(Service, LinkMovesTheGuestAccountToTheAddress) {
  // Here the guest's user name is the device id, the same value that link receives as uidsys.
  ASSERT_EQ(create("dev-7", "Guest", profile({{0, 3}}), "dev-7"), "user_created");
  ASSERT_EQ(create("other@x.com", "O", profile({})), "user_created");
  // Refusals come first, while dev-7 is still a guest: 409 because the target name is taken, then
  // 404 twice because dev-8 has no account.
  EXPECT_EQ(call("stuff=link&username=other%40x.com&uidsys=dev-7&sckey=K").status, 409);
  EXPECT_EQ(call("stuff=link&username=g%40x.com&uidsys=dev-8&sckey=K").status, 404);
  EXPECT_EQ(call("stuff=link&username=dev-8&uidsys=dev-8&sckey=K").status, 404);
  EXPECT_EQ(word("stuff=link&username=G%40x.com&uidsys=dev-7&sckey=K"), "updated");
  EXPECT_EQ(word("stuff=chkuser&username=g%40x.com&sckey=K"), "found");
  // The account was moved, not copied: the old name is no longer found, while the stars went along
  // to the new one.
  EXPECT_EQ(word("stuff=chkuser&username=dev-7&uidsys=dev-7&sckey=K"), "not_found");
  EXPECT_EQ(json::parse(word("stuff=getdatapl&username=g%40x.com&sckey=K"))["diamonds"], 3);
}

TEST_F(Service, LeaderboardFollowsEveryUpload) {
  // The service already exists at this point, so the new size counts only if it reads cfg_ when a
  // request comes.
  cfg_.leaderboard_size = 3;
  ASSERT_EQ(create("a@x.com", "A", profile({{0, 1}}, 10)), "user_created");
  ASSERT_EQ(create("b@x.com", "B", profile({{0, 2}}, 10)), "user_created");
  ASSERT_EQ(create("c@x.com", "C", profile({{0, 2}}, 20)), "user_created");
  ASSERT_EQ(create("d@x.com", "D", profile({{0, 0}}, 0)), "user_created");
  auto rank_of = [&](const char* u) {
    return json::parse(word(std::string("stuff=rotbeman&username=") + enc(u) + "&sckey=K"))["rank"].get<int>();
  };
  EXPECT_EQ(rank_of("c@x.com"), 1);
  EXPECT_EQ(rank_of("b@x.com"), 2);
  EXPECT_EQ(rank_of("d@x.com"), 4);
  // Level 0 rises from 1 to 3 and level 1 adds 3, so A has 6 diamonds and leads even with no
  // money.
  ASSERT_EQ(upload("a@x.com", profile({{0, 3}, {1, 3}}, 0)), "updated");
  EXPECT_EQ(rank_of("a@x.com"), 1);
  const auto rows = json::parse(word("stuff=scoreboard&username=a%40x.com&sckey=K"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], json::parse(R"({"displayname":"A","money":0,"diamonds":6})"));
  EXPECT_EQ(rows[1]["displayname"], "C");
  EXPECT_EQ(rows[2]["displayname"], "B");
  // A restart rebuilds the same order from the database.
  server::rank_index fresh;
  fresh.rebuild(db_->board_entries());
  EXPECT_EQ(fresh.find(db_->find_account("d@x.com")->uid)->rank, 4u);
}

TEST_F(Service, CataloguesAreServedAsPublished) {
  const auto missiles = call("stuff=get_data_missile&username=&sckey=K&uidsys=d");
  ASSERT_EQ(missiles.status, 200);
  EXPECT_TRUE(json::accept(missiles.body));
  EXPECT_TRUE(json::parse(call("stuff=get_data_enemy&username=&sckey=K&uidsys=d").body).is_array());
  const auto levels = json::parse(call("stuff=get_data_game_lvl&username=&sckey=K&uidsys=d").body);
  ASSERT_TRUE(levels.is_array());

  // A level document that breaks the content check is refused and changes nothing.
  auto broken = levels;
  // The name matches no enemy in the catalogue, so the publish reports problems and the version
  // stays at 1.
  broken[0]["list_normal_ai"] = json::array({"no_such_enemy"});
  EXPECT_FALSE(server::admin_publish(*db_, cfg_.content_dir, "levels", broken.dump()).empty());
  EXPECT_EQ(word("stuff=get_data_game_lvl_version&sckey=K"), "1");

  auto changed = levels;
  changed[0]["game_time"] = 91;
  const auto problems = server::admin_publish(*db_, cfg_.content_dir, "levels", changed.dump());
  // GoogleTest evaluates the streamed message only on failure, so front() is never called on an
  // empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(word("stuff=get_data_game_lvl_version&sckey=K"), "2");
  EXPECT_EQ(json::parse(word("stuff=get_data_game_lvl&sckey=K"))[0]["game_time"], 91);
}

TEST_F(Service, OperatorSetsAndRenames) {
  ASSERT_EQ(create("o@x.com", "O", profile({{0, 1}})), "user_created");
  EXPECT_EQ(server::admin_set(*db_, "o@x.com", "money", "777", cfg_.lim), server::admin_result::done);
  // lvl4 addresses the stars of level 4. Added to the 1 star of level 0 they make the 4 diamonds
  // read back below, so the total is recomputed.
  EXPECT_EQ(server::admin_set(*db_, "o@x.com", "lvl4", "3", cfg_.lim), server::admin_result::done);
  EXPECT_EQ(server::admin_set(*db_, "o@x.com", "lvl4", "4", cfg_.lim), server::admin_result::bad_value);
  EXPECT_EQ(server::admin_set(*db_, "o@x.com", "nonsense", "1", cfg_.lim), server::admin_result::bad_value);
  EXPECT_EQ(server::admin_rename(*db_, "o@x.com", "يك", cfg_.lim), server::admin_result::done);
  EXPECT_EQ(server::admin_ban(*db_, "nobody"), server::admin_result::no_account);
  const auto rec = json::parse(word("stuff=getdatapl&username=o%40x.com&sckey=K"));
  EXPECT_EQ(rec["money"], 777);
  EXPECT_EQ(rec["diamonds"], 4);
  EXPECT_EQ(rec["displayname"], "یک");
  EXPECT_EQ(server::admin_ban(*db_, "o@x.com"), server::admin_result::done);
  EXPECT_EQ(word("stuff=chkuser&username=o%40x.com&sckey=K"), "banned");
}

TEST(KeyCompare, EqualOnlyWhenWhollyEqual) {
  EXPECT_TRUE(server::constant_time_equal("abc", "abc"));
  EXPECT_FALSE(server::constant_time_equal("abc", "abd"));
  // Different lengths must compare unequal even when one text is a prefix of the other, which also
  // covers the empty string.
  EXPECT_FALSE(server::constant_time_equal("abc", "ab"));
  EXPECT_FALSE(server::constant_time_equal("", "a"));
}

}  // namespace
