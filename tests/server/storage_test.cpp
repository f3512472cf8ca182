// The same storage tests on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "server/admin.hpp"
#include "server/service.hpp"
#include "server/storage.hpp"
#include "tests/server/pg_cluster.hpp"

namespace {

using namespace separ::server;

// Gives each test a newly opened storage in db_, on the backend its parameter names. A SQLite test
// gets a folder of its own; PostgreSQL tests share one cluster and ask it for a new database each
// time, so a test may reuse names such as "a" or "u".
class StorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {}
  // The cluster is static and outlives the single tests, so it is let go here, once the last of
  // them has run.
  static void TearDownTestSuite() { cluster_.reset(); }

  void SetUp() override {
    std::string problem;
    if (GetParam() == "sqlite") {
      // mkdtemp writes the real name over the six X's in place, which is why the pattern is a
      // mutable string and is read again afterwards.
      std::string pattern = (std::filesystem::temp_directory_path() / "separ-store-XXXXXX").string();
      ASSERT_TRUE(mkdtemp(pattern.data()));
      dir_ = pattern;
      // Nothing here makes the "sub" folder: open_storage has to create it, or the assertion at
      // the end of SetUp fails on SQLite.
      where_ = dir_ + "/sub/separ.db";
    } else {
      if (!separ::test::postgresql_installed()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
      // The first PostgreSQL test pays for the start and later ones find cluster_ set. A failed
      // start leaves it empty, so the next test tries again.
      if (!cluster_) cluster_ = separ::test::pg_cluster::start(problem);
      ASSERT_TRUE(cluster_) << problem;
      where_ = cluster_->fresh_database(problem);
      ASSERT_FALSE(where_.empty()) << problem;
    }
    db_ = open_storage(where_, problem);
    ASSERT_TRUE(db_) << problem;
  }
  void TearDown() override {
    // The storage closes before its folder is deleted. TearDown also runs after a skipped or
    // failed SetUp, when db_ may be null and dir_ empty; on PostgreSQL dir_ is always empty and
    // nothing is removed.
    db_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // Fills members with values that differ from empty ones, so that a column lost on the way shows
  // up in a comparison. Other tests count on these numbers: money starts at 150, and the stars are
  // 3 for key 0 and 2 for key 1.
  static account sample(std::string name) {
    account a;
    a.username = std::move(name);
    a.displayname = "علی";
    a.uidsys = "device-1";
    a.phone = "Pixel-4096";
    a.profile.ints[separ::protocol::member_money] = 150;
    a.profile.ints[separ::protocol::member_lastlvl] = 2;
    a.profile.stars = {{0, 3}, {1, 2}};
    a.profile.alltoken = "t";
    return a;
  }

  static std::unique_ptr<separ::test::pg_cluster> cluster_;
  std::string dir_, where_;
  std::unique_ptr<storage> db_;
};
std::unique_ptr<separ::test::pg_cluster> StorageTest::cluster_;

TEST_P(StorageTest, CreatesOnceAndReadsBackEveryMember) {
  auto a = sample("ali@x.com");
  ASSERT_EQ(db_->create_account(a), create_result::created);
  // create_account writes the new uid back into the caller's account, and the tests use a.uid from
  // then on.
  EXPECT_GT(a.uid, 0);
  auto again = sample("ali@x.com");
  // The refused second account carries another displayname, so the read below also shows that the
  // first one was not overwritten.
  again.displayname = "other";
  EXPECT_EQ(db_->create_account(again), create_result::exists);

  const auto back = db_->find_account("ali@x.com");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uid, a.uid);
  EXPECT_EQ(back->displayname, "علی");
  EXPECT_EQ(back->uidsys, "device-1");
  EXPECT_EQ(back->phone, "Pixel-4096");
  EXPECT_EQ(back->profile, a.profile);
  EXPECT_FALSE(db_->find_account("nobody"));
}

TEST_P(StorageTest, UpdateWritesAccountStarsAndSupportTogetherOrNotAtAll) {
  auto a = sample("u");
  ASSERT_EQ(db_->create_account(a), create_result::created);
  // The callback edits the loaded account and returns true to have it stored. The three star edits
  // cover a changed, a removed and an added entry: {0:3, 1:2} becomes {1:3, 5:1}.
  const auto after = db_->update_account("u", [](account& acc, change_effects& fx) {
    acc.profile.stars[1] = 3;
    acc.profile.stars.erase(0);
    acc.profile.stars[5] = 1;
    acc.ban = ban_state::lifted;
    // Support records asked for through the effects are stored with the account change, under that
    // account's uid.
    fx.support.emplace_back("ban", "0");
    return true;
  });
  ASSERT_TRUE(after);
  const auto back = db_->find_account("u");
  EXPECT_EQ(back->profile.stars, (std::map<int32_t, int32_t>{{1, 3}, {5, 1}}));
  EXPECT_EQ(back->ban, ban_state::lifted);
  const auto support = db_->support_records(a.uid);
  ASSERT_EQ(support.size(), 1u);
  EXPECT_EQ(support[0].member, "ban");
  EXPECT_EQ(support[0].value, "0");

  // A change that fails half-way leaves nothing behind.
  EXPECT_THROW(db_->update_account("u",
                                   [](account& acc, change_effects&) -> bool {
                                     // The edit comes before the throw on purpose: money is
                                     // already 1 in the callback's account when the update is
                                     // abandoned.
                                     acc.profile.ints[separ::protocol::member_money] = 1;
                                     throw storage_error("boom");
                                   }),
               storage_error);
  EXPECT_EQ(db_->find_account("u")->profile.money(), 150);
  // An unknown name gives an empty result even though the callback would agree; an update does not
  // create accounts.
  EXPECT_FALSE(db_->update_account("nobody", [](account&, change_effects&) { return true; }));
}

TEST_P(StorageTest, RenameRefusesATakenName) {
  auto a = sample("device-1"), b = sample("taken@x.com");
  ASSERT_EQ(db_->create_account(a), create_result::created);
  ASSERT_EQ(db_->create_account(b), create_result::created);
  // The refusals come first: device-1 must still hold its old name after them for the last rename
  // to succeed.
  EXPECT_EQ(db_->rename_account("device-1", "taken@x.com"), link_result::name_taken);
  EXPECT_EQ(db_->rename_account("nobody", "free@x.com"), link_result::no_account);
  EXPECT_EQ(db_->rename_account("device-1", "free@x.com"), link_result::done);
  // A rename keeps the uid, so whatever is stored under the uid still belongs to the account.
  EXPECT_EQ(db_->find_account("free@x.com")->uid, a.uid);
  EXPECT_FALSE(db_->find_account("device-1"));
}

TEST_P(StorageTest, BoardLeavesBannedAccountsOut) {
  auto a = sample("a"), b = sample("b"), c = sample("c");
  b.ban = ban_state::banned;
  // A lifted ban counts as no ban: c is expected on the board beside a, and b alone is left out.
  c.ban = ban_state::lifted;
  for (auto* x : {&a, &b, &c}) ASSERT_EQ(db_->create_account(*x), create_result::created);
  std::vector<int64_t> uids;
  for (const auto& e : db_->board_entries()) uids.push_back(e.uid);
  // The order of board_entries is not under test. The expected list is in creation order, so it
  // relies on a later account getting a higher uid.
  std::sort(uids.begin(), uids.end());
  EXPECT_EQ(uids, (std::vector<int64_t>{a.uid, c.uid}));
}

TEST_P(StorageTest, SeedKeepsPublishedDocumentsAndOnlyChangedLevelsRaiseTheVersion) {
  // On an empty store the seed sets both the documents and the levels version, here 4.
  db_->seed({{"levels", "[1]"}, {"missiles", "[]"}}, 4);
  EXPECT_EQ(db_->levels_version(), 4);
  EXPECT_EQ(db_->catalogue("levels"), "[1]");
  // New levels text moves the version from 4 to 5. Publishing the same text again leaves it at 5,
  // and so does a change to missiles.
  EXPECT_EQ(db_->publish("levels", "[2]"), 5);
  EXPECT_EQ(db_->publish("levels", "[2]"), 5);
  EXPECT_EQ(db_->publish("missiles", "[3]"), 5);
  // A second seed, as at a restart, adds the absent "enemies" but keeps the published texts, and
  // its version 1 does not pull the 5 back.
  db_->seed({{"levels", "[1]"}, {"missiles", "[]"}, {"enemies", "[]"}}, 1);
  EXPECT_EQ(db_->catalogue("levels"), "[2]");
  EXPECT_EQ(db_->catalogue("missiles"), "[3]");
  EXPECT_EQ(db_->catalogue("enemies"), "[]");
  EXPECT_EQ(db_->levels_version(), 5);
  // An unknown document is an empty optional, which differs from a stored empty list.
  EXPECT_FALSE(db_->catalogue("none"));
}

TEST_P(StorageTest, MigrationsRunOnceAndTwoConnectionsLoseNoUpdate) {
  auto a = sample("n");
  ASSERT_EQ(db_->create_account(a), create_result::created);
  std::string problem;
  auto second = open_storage(where_, problem);  // runs the migrations again: nothing to do
  ASSERT_TRUE(second) << problem;
  EXPECT_TRUE(second->find_account("n"));

  // Each step reads the money, adds one and writes it back. If both connections could read the
  // same value, one of the two additions would vanish, and the sum would fall short of 150 + 2 *
  // 40 = 230.
  auto bump = [](storage& s) {
    for (int i = 0; i < 40; ++i)
      s.update_account("n", [](account& acc, change_effects&) {
        ++acc.profile.ints[separ::protocol::member_money];
        return true;
      });
  };
  // Each thread has a connection to itself; the contest is between connections, not over one
  // shared object.
  std::thread t1([&] { bump(*db_); });
  std::thread t2([&] { bump(*second); });
  t1.join();
  t2.join();
  EXPECT_EQ(db_->find_account("n")->profile.money(), 150 + 80);
}

// Two connections stand for two server processes on one database.
TEST_P(StorageTest, ABoardFollowsTheWritesOfAnotherProcess) {
  // The feed is opened before the follower is built on the same storage; a backend that has none
  // skips the test.
  if (!db_->open_change_feed()) GTEST_SKIP() << "this database has no change feed";
  auto a = sample("a"), b = sample("b");
  ASSERT_EQ(db_->create_account(a), create_result::created);
  server_config cfg;
  // Declared before the service and the follower, so the board outlives both when the test ends.
  rank_index board;
  game_service service(cfg, *db_, board);
  board_follower follower(service, *db_);
  ASSERT_EQ(board.size(), 1u);

  std::string problem;
  auto other = open_storage(where_, problem);
  ASSERT_TRUE(other) << problem;
  // From here on the writes go through the other connection, so this board can learn of them only
  // through the feed.
  ASSERT_EQ(other->create_account(b), create_result::created);
  other->update_account("b", [](account& acc, change_effects&) {
    acc.profile.ints[separ::protocol::member_diamonds] = 50;
    return true;
  });
  ASSERT_EQ(admin_ban(*other, "a"), admin_result::done);
  // Size 1 together with b at 50 diamonds means all three writes have arrived: b created, b
  // updated, and a banned off the board.
  auto settled = [&] { return board.size() == 1 && board.find(b.uid) && board.find(b.uid)->entry.diamonds == 50; };
  // Polls for up to 500 * 10 ms, about five seconds, and stops as soon as the board is right.
  for (int i = 0; i < 500 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(settled());
  EXPECT_FALSE(board.find(a.uid));
}

TEST_P(StorageTest, ReportsMergeSupportGoesOnceAndMailLimitsHold) {
  error_report r{"msg", "trace", "Exception", "Pixel", "Android", "1.0", "t"};
  db_->add_error_report(r, 100);
  r.device_model = "Galaxy";
  db_->add_error_report(r, 200);
  // A different device merged into the first report, but a different stack trace starts a second
  // one.
  r.stack_trace = "other";
  db_->add_error_report(r, 300);
  auto kept = db_->error_reports(10);
  ASSERT_EQ(kept.size(), 2u);
  // The list runs newest first: the report of time 300 is at 0, the merged pair of times 100 and
  // 200 at 1.
  EXPECT_EQ(kept[1].count, 2);
  EXPECT_EQ(kept[1].first_at, 100);
  EXPECT_EQ(kept[1].last_at, 200);
  EXPECT_EQ(kept[1].device_model, "Galaxy");  // the newest device

  auto a = sample("ali@x.com");
  ASSERT_EQ(db_->create_account(a), create_result::created);
  db_->add_support_record(a.uid, support_mode::string_value, "name", "x");
  // Taking hands the records over once and marks them delivered; they stay readable through
  // support_records.
  ASSERT_EQ(db_->take_support_records(a.uid).size(), 1u);
  EXPECT_TRUE(db_->take_support_records(a.uid).empty());
  EXPECT_TRUE(db_->support_records(a.uid).at(0).delivered);
  db_->set_global_support(support_mode::int_value, "money", "1");
  // The same member again replaces the global value instead of adding a second entry.
  db_->set_global_support(support_mode::int_value, "money", "2");
  ASSERT_EQ(db_->global_support().size(), 1u);
  EXPECT_EQ(db_->global_support()[0].value, "2");

  const mail_limits l{25, 5, 30};
  EXPECT_TRUE(db_->reserve_mail("a@b.com", "ip", 1000, l));
  // The same address ten seconds later is refused, while another address from the same ip still
  // passes at that moment.
  EXPECT_FALSE(db_->reserve_mail("a@b.com", "ip", 1010, l));
  EXPECT_TRUE(db_->reserve_mail("c@b.com", "ip", 1010, l));

  news_record n;
  n.text = "personal";
  n.personal = true;
  n.target_uid = a.uid;
  db_->add_news(n);
  // Reset, so that the personal flag and the target uid do not carry over into the general item.
  n = {};
  n.text = "general";
  db_->add_news(n);
  const auto all = db_->news();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "general");
  EXPECT_EQ(db_->add_announcement({0, "a", "nolink", "org.x"}), 1);
  EXPECT_EQ(db_->add_announcement({0, "b", "nolink", "org.x"}), 2);
  EXPECT_TRUE(db_->remove_announcement(2));
  EXPECT_EQ(db_->announcements().at(0).text, "a");
  EXPECT_EQ(db_->add_announcement({0, "c", "nolink", "org.x"}), 3);  // 2 is not given again
}

// The parameter does double duty: SetUp compares it with "sqlite" and takes anything else for
// PostgreSQL, and it becomes the test name's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
