// The game's small scripts through game_service (the e-mail code, support records, news and
// announcements, error reports, the daily mission lists) and the operators' admin command line.
#include <fstream>
#include <sstream>

#include "server/files.hpp"
#include "server/mailer.hpp"
#include "server/missions.hpp"
#include "server/multipart.hpp"
#include "server/news.hpp"
#include "tests/server/server_fixture.hpp"

namespace {

using namespace separ;
using separ::server::support_mode;

// With the error_code overload a missing folder gives an empty list, so "no mail sent" holds even
// if the outbox was never created. The order of the files is unspecified; the tests count them or
// read a single one.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".eml") out.push_back(*server::read_whole_file(e.path()));
  return out;
}

// Adds an outbox inside the test's own folder and a clock that the test moves by hand, so that
// limits over seconds and hours can be tried without waiting.
class Mail : public separ::test::server_fixture {
 protected:
  void SetUp() override {
    server_fixture::SetUp();
    cfg_.mail.outbox = dir_ / "outbox";
    // The base class must be set up first, since the database and folder used here come from it.
    // The service is built anew once the outbox is set, and the clock goes on the new one, as a
    // clock set earlier would go away with the old service.
    service_ = std::make_unique<server::game_service>(cfg_, *db_, board_);
    service_->set_clock([this] { return now_; });
  }
  // The address is encoded here but the code is passed as it stands, so a test with unusual
  // characters must encode the code itself. Each request carries a gamename that must not turn up
  // in the mail.
  server::reply ask(std::string_view email, std::string_view code, std::string_view peer = "10.0.0.1") {
    return service_->handle("mailer.php",
                            "stuff=getcode&sckey=S&email=" + enc(email) + "&code=" + std::string(code) +
                                "&gamename=" + enc("Visit evil.example now"),
                            peer);
  }
  // The service's clock reads this member on each call, so adding to it moves time forward for the
  // next request.
  int64_t now_ = 1'000'000;
};

// The address arrives with spaces and capitals; the mail must go to the trimmed, lower-case form.
TEST_F(Mail, AValidRequestLeavesTheServersOwnMailWithTheCodeInTheOutbox) {
  const auto r = ask(" Ali@Example.COM ", "4821");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "successfully");
  const auto mails = files_in(dir_ / "outbox");
  ASSERT_EQ(mails.size(), 1u);
  const auto& m = mails[0];
  EXPECT_NE(m.find("To: ali@example.com\r\n"), std::string::npos);
  // The expected line is built with mime_header_word, so the test follows the configured subject,
  // even one that needs encoding.
  EXPECT_NE(m.find("Subject: " + server::mime_header_word(cfg_.mail.subject) + "\r\n"), std::string::npos);
  EXPECT_NE(m.find("4821"), std::string::npos);
  // The name the request carried is nobody's to put into the server's mail.
  EXPECT_EQ(m.find("evil"), std::string::npos);
  // Nothing but the mail holds the code.
  for (const char* f : {"separ.db", "separ.db-wal"})
    if (const auto bytes = server::read_whole_file(dir_ / f)) {
      // SQLite in write-ahead mode keeps recent writes in separ.db-wal until a checkpoint, so the
      // main file alone would prove little. A file that does not exist is passed over.
      EXPECT_EQ(bytes->find("4821"), std::string::npos) << f;
    }
}

TEST_F(Mail, RefusedCodesAndAddressesAnswerCantAndSendNothing) {
  // A code is four ASCII digits that do not start with 0. The list tries a leading zero, too few
  // and too many digits, a letter, nothing, a sign and digits of other scripts. enc() matters for
  // "+1234", whose plus would otherwise be decoded as a space.
  for (const char* code : {"0999", "999", "12345", "12a4", "", "+1234", "１٢34"})
    EXPECT_EQ(ask("a@example.com", enc(code)).body, "cant") << code;
  // The address with a line break matters most: written into the mail unchanged, it would begin a
  // header of its own.
  for (const char* address : {"", "plain", "a@b", "a@@b.com", "a b@c.com", "a@b.com\r\nBcc: x@y.com", "<a@b.com>",
                              "a@-b.com", "a@b.c0m", ".a@b.com", "a..b@c.com", "\"a\"@b.com"})
    EXPECT_EQ(ask(address, "1234").body, "cant") << address;
  EXPECT_TRUE(files_in(dir_ / "outbox").empty());
  // The length of 15 is given because a C string would end at the NUL after the first letter.
  EXPECT_FALSE(server::normalise_mail_address(std::string_view("n\0h@example.com", 15), 254));
  // The service key still guards it.
  EXPECT_EQ(service_->handle("mailer.php", "stuff=getcode&sckey=K&email=a%40b.com&code=1234").status, 403);
}

// Mails leave at 0, 40, 70, 100 and 130 seconds. The request at 10 is inside the 25-second gap and
// does not use up the hourly count, or the one at 130 would have been the sixth and refused.
TEST_F(Mail, LimitsPerAddressAndPerClient) {
  EXPECT_EQ(ask("a@example.com", "1234").body, "successfully");
  now_ += 10;
  EXPECT_EQ(ask("a@example.com", "1234").body, "cant");  // within 25 s
  for (int i = 0; i < 4; ++i) {
    now_ += 30;
    EXPECT_EQ(ask("a@example.com", "1234").body, "successfully") << i;
  }
  now_ += 30;
  EXPECT_EQ(ask("a@example.com", "1234").body, "cant");  // the sixth within the hour
  EXPECT_EQ(files_in(dir_ / "outbox").size(), 5u);
  // Now 3760 seconds after the first mail and 3630 after the last, so none of the five falls
  // within the past hour any more.
  now_ += 3600;
  EXPECT_EQ(ask("a@example.com", "1234").body, "successfully");

  // One client asking for many addresses.
  cfg_.mail.limits.ip_per_hour = 3;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ask("x" + std::to_string(i) + "@example.com", "1234", "10.9.9.9").body, "successfully");
  EXPECT_EQ(ask("x9@example.com", "1234", "10.9.9.9").body, "successfully");
  // x0, x1 and x9 used up this client's three. The next line sends the same address from another
  // client at the same moment, which shows that the refusal was the client's and left no mark on
  // the address.
  EXPECT_EQ(ask("x10@example.com", "1234", "10.9.9.9").body, "cant");
  EXPECT_EQ(ask("x10@example.com", "1234", "10.9.9.8").body, "successfully");
}

TEST_F(Mail, NoTransportMeansCant) {
  // With no outbox configured there is nowhere to send to. The answer is the same "cant" as for a
  // bad address, so the game needs no further case.
  cfg_.mail.outbox.clear();
  service_ = std::make_unique<server::game_service>(cfg_, *db_, board_);
  EXPECT_EQ(ask("a@example.com", "1234").body, "cant");
}

class Support : public separ::test::server_fixture {};

// A record for one account is handed over once and then gone, as the second call shows, while a
// global one is repeated until it is removed.
TEST_F(Support, PersonalRecordsGoOutOnceAndGlobalOnesEveryTime) {
  ASSERT_EQ(create("ali@x.com", "Ali", profile({{0, 1}})), "user_created");
  const auto get = [&](std::string_view user) {
    return word("stuff=get_data&username=" + enc(user) + "&sckey=K");
  };
  EXPECT_EQ(get("ali@x.com"), "no_save");
  ASSERT_TRUE(server::admin_support_add(*db_, cfg_.content_dir, "ali@x.com", support_mode::int_value, "money", "500",
                                        false)
                  .empty());
  ASSERT_TRUE(server::admin_support_add(*db_, cfg_.content_dir, "ali@x.com", support_mode::string_value,
                                        "all_slot_item", "{\"0\":3}", false)
                  .empty());
  // Each record carries all three value fields, and vmode tells which one counts: 0 for the
  // integer, 1 for the float, 2 for the string. The others hold zero or empty text. Records come
  // in the order they were added.
  EXPECT_EQ(get("ali@x.com"),
            R"([{"vmode":0,"key":"money","intvalue":500,"floatvalue":0.0,"stringvalue":""},)"
            R"({"vmode":2,"key":"all_slot_item","intvalue":0,"floatvalue":0.0,"stringvalue":"{\"0\":3}"}])");
  EXPECT_EQ(get("ali@x.com"), "no_save");

  ASSERT_TRUE(server::admin_support_global(*db_, cfg_.content_dir, support_mode::float_value, "max_missile_speed",
                                           "2.5", false)
                  .empty());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(get("ali@x.com"), R"([{"vmode":1,"key":"max_missile_speed","intvalue":0,"floatvalue":2.5,"stringvalue":""}])");
    // Global records also reach a name that has no account.
    EXPECT_EQ(get("nobody@x.com"), R"([{"vmode":1,"key":"max_missile_speed","intvalue":0,"floatvalue":2.5,"stringvalue":""}])");
  }
  EXPECT_TRUE(db_->remove_global_support("max_missile_speed"));
  EXPECT_EQ(get("ali@x.com"), "no_save");
}

// Lifting a ban on the server is not enough, since the profile on the device carries its own ban
// member. The unban therefore leaves a support record that sets "ban" to 0, and like other
// personal records it is delivered once.
TEST_F(Support, TheUnbanRecordReachesTheDevice) {
  ASSERT_EQ(create("ali@x.com", "Ali", profile({{0, 1}})), "user_created");
  ASSERT_EQ(upload("ali@x.com", profile({{0, 1}}, 100, 1)), "banned");
  ASSERT_EQ(server::admin_unban(*db_, "ali@x.com"), server::admin_result::done);
  EXPECT_EQ(word("stuff=get_data&username=ali%40x.com&sckey=K"),
            R"([{"vmode":0,"key":"ban","intvalue":0,"floatvalue":0.0,"stringvalue":""}])");
  EXPECT_EQ(word("stuff=get_data&username=ali%40x.com&sckey=K"), "no_save");
}

TEST_F(Support, AuthoringChecksKeysAndValues) {
  ASSERT_EQ(create("ali@x.com", "Ali", profile({{0, 1}})), "user_created");
  // The authoring call returns its problems as a list, so an empty list, and thus true here, means
  // that the record was stored.
  const auto add = [&](std::string_view key, support_mode mode, std::string_view value, bool force = false) {
    return server::admin_support_add(*db_, cfg_.content_dir, "ali@x.com", mode, key, value, force).empty();
  };
  EXPECT_TRUE(add("lvl12diamond", support_mode::int_value, "3"));
  EXPECT_TRUE(add("sejil_new_count", support_mode::int_value, "7"));
  EXPECT_TRUE(add("tank_explode_in_match", support_mode::int_value, "0"));
  EXPECT_TRUE(add("money_hash", support_mode::string_value, "abc"));
  // A key missing from the game's key table is taken for a typing error; the next line shows that
  // force writes it anyway.
  EXPECT_FALSE(add("mony", support_mode::int_value, "5"));
  EXPECT_TRUE(add("mony", support_mode::int_value, "5", true));
  // Numbered keys take no leading zero: lvl12diamond passed above, lvl01diamond does not.
  EXPECT_FALSE(add("lvl01diamond", support_mode::int_value, "3"));
  // Values must fit the mode: whole and within 32 bits for integers, finite and within a float's
  // range for floats, valid UTF-8 for strings.
  EXPECT_FALSE(add("money", support_mode::int_value, "5.5"));
  EXPECT_FALSE(add("money", support_mode::int_value, "99999999999"));
  EXPECT_FALSE(add("max_missile_speed", support_mode::float_value, "nan"));
  EXPECT_FALSE(add("max_missile_speed", support_mode::float_value, "1e99"));
  EXPECT_FALSE(add("all_slot_item", support_mode::string_value, "\xff"));
  EXPECT_FALSE(server::admin_support_add(*db_, cfg_.content_dir, "nobody", support_mode::int_value, "money", "1",
                                         false)
                   .empty());
}

class News : public separ::test::server_fixture {};

TEST_F(News, ListAndAnnouncementAsTheGameReadsThem) {
  cfg_.package_name = "org.separ.game";
  // With nothing published the two scripts answer differently: the news list is an empty JSON
  // array, the announcement is the word "no".
  EXPECT_EQ(call("stuff=getdatanews&sckey=S", "all_news.php").body, "[]");
  EXPECT_EQ(call("stuff=havenews&sckey=S&system=dev-1", "news.php").body, "no");
  ASSERT_EQ(create("ali@x.com", "Ali", profile({{0, 1}})), "user_created");
  const auto uid = db_->find_account("ali@x.com")->uid;
  std::vector<std::string> problems;
  // The result is the number of the new item, and 0 when it is refused.
  EXPECT_EQ(server::admin_news_add(*db_, "ali@x.com", "پیام شما", "", problems), 1);
  EXPECT_EQ(server::admin_news_add(*db_, "", "خبر", "https://separ.example/n", problems), 2);
  // The newest item comes first. An item for one account has dm 1 and that account's uid as id; a
  // general one has 0 in both. have_link is 1 just where linkpath is filled.
  EXPECT_EQ(call("stuff=getdatanews&sckey=S", "all_news.php").body,
            R"([{"uid":2,"nm_news":2,"dm":0,"id":0,"packagename":"org.separ.game","text":"خبر","have_link":1,)"
            R"("linkpath":"https://separ.example/n"},{"uid":1,"nm_news":1,"dm":1,"id":)" +
                std::to_string(uid) +
                R"(,"packagename":"org.separ.game","text":"پیام شما","have_link":0,"linkpath":""}])");

  EXPECT_EQ(server::admin_announce(*db_, cfg_, "بازی تازه", "nolink", "org.other.app", problems), 1);
  // Announcements are counted apart from news, and the later one replaces the earlier in the reply
  // below.
  EXPECT_EQ(server::admin_announce(*db_, cfg_, "نسخه دو", "https://x.example/a?b=1", "org.other.app", problems), 2);
  const auto r = call("stuff=havenews&sckey=S&system=dev-1", "news.php");
  EXPECT_EQ(r.body, "2*نسخه دو*https://x.example/a?b=1*org.other.app");
  // Feeds the reply to the reader of this format, so that writer and reader cannot drift apart
  // unnoticed.
  const auto read = server::read_announcement_reply(r.body);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->number, 2);
  EXPECT_EQ(call("stuff=havenews&sckey=K&system=dev-1", "news.php").status, 403);
}

TEST_F(News, AuthoringRefusesWhatTheGameWouldMisread) {
  cfg_.package_name = "org.separ.game";
  std::vector<std::string> problems;
  struct row {
    const char *text, *link, *package;
  };
  // The reply joins its fields with "*", so a star in the text, link or package would shift the
  // fields after it. A missing link must be spelled "nolink", a real one must be https with a host
  // and no space, and the package may not be the game's own.
  for (const auto& [text, link, package] : std::initializer_list<row>{
           {"a*b", "nolink", "org.other.app"},
           {"ab", "https://x.example/*", "org.other.app"},
           {"ab", "nolink", "org.other*.app"},
           {"ab", "javascript:alert(1)", "org.other.app"},
           {"ab", "ftp://x.example/", "org.other.app"},
           {"ab", "https://", "org.other.app"},
           {"ab", "https://x.example/a b", "org.other.app"},
           {"ab", "", "org.other.app"},
           {"ab", "nolink", "org.separ.game"},
           {"ab", "nolink", "org..app"},
           {"ab", "nolink", ""},
           {"", "nolink", "org.other.app"},
           {"a\x1b[2Jb", "nolink", "org.other.app"},
       }) {
    EXPECT_EQ(server::admin_announce(*db_, cfg_, text, link, package, problems), 0) << text << " " << link << " " << package;
    EXPECT_FALSE(problems.empty());
  }
  EXPECT_EQ(server::admin_news_add(*db_, "", "x", "mailto:a@b.com", problems), 0);
  EXPECT_EQ(server::admin_news_add(*db_, "nobody", "x", "", problems), 0);
  // After all the refusals both scripts still answer as if nothing had been written.
  EXPECT_EQ(call("stuff=havenews&sckey=S&system=dev-1", "news.php").body, "no");
  EXPECT_EQ(call("stuff=getdatanews&sckey=S", "all_news.php").body, "[]");
  // An announcement about no application says so in its last field.
  EXPECT_EQ(server::admin_announce(*db_, cfg_, "ab", "nolink", "no", problems), 1);
  EXPECT_EQ(call("stuff=havenews&sckey=S&system=dev-1", "news.php").body, "1*ab*nolink*no");
}

class AdminCommands : public separ::test::server_fixture {};

// The rows run in order against one database, so later rows see what earlier ones did: "news list"
// prints the item added just before it. A new row that writes may change what the rows below it
// expect.
TEST_F(AdminCommands, TheCommandLineFindsItsCommandOrPrintsTheUsage) {
  ASSERT_EQ(create("ali@x.com", "Ali", profile({{0, 1}})), "user_created");
  constexpr std::string_view usage = "USAGE\n";
  struct row {
    std::vector<std::string> words;
    // 0 means done or nothing to change, 1 that the command was understood but refused, 2 a wrong
    // command line or a malformed value.
    int status;
    std::string out, err;
  };
  // {"user show"} is a single word and must not be split into two. Where --force is allowed it may
  // stand among the words after the first, as in {"support", "--force", "add", ...}, but not
  // before the command itself.
  const row rows[] = {
      {{}, 2, "", std::string(usage)},
      {{"frob"}, 2, "", std::string(usage)},
      {{"user"}, 2, "", std::string(usage)},
      {{"user", "frob", "ali@x.com"}, 2, "", std::string(usage)},
      {{"user show"}, 2, "", std::string(usage)},
      {{"user", "show"}, 2, "", std::string(usage)},
      {{"board", "1", "2"}, 2, "", std::string(usage)},
      // Only the commands that always took --force take it.
      {{"user", "ban", "ali@x.com", "--force"}, 2, "", std::string(usage)},
      {{"--force", "news", "list"}, 2, "", std::string(usage)},
      {{"user", "show", "nobody"}, 1, "", "no such account\n"},
      {{"board", "0"}, 2, "", "not a value for that member\n"},
      {{"news", "remove", "x"}, 2, "", "not a value for that member\n"},
      {{"support", "add", "ali@x.com", "money", "long", "5"}, 2, "", "not a value for that member\n"},
      {{"support", "unset", "nothing"}, 0, "unchanged\n", ""},
      {{"user", "ban", "ali@x.com"}, 0, "done\n", ""},
      {{"support", "add", "ali@x.com", "mony", "int", "5"}, 1, "",
       "\"mony\" is not a key of the game's profile key table (--force writes it anyway)\n"},
      {{"support", "--force", "add", "ali@x.com", "mony", "int", "5"}, 0, "done\n", ""},
      {{"news", "add", "hello"}, 0, "news 1\ndone\n", ""},
      {{"news", "list", "--force"}, 0, "1\tgeneral\t0\thello\t\n", ""},
      {{"package", "list"}, 0, "", ""},
  };
  for (const auto& r : rows) {
    // Fresh streams for each row, so the whole output can be compared without remains of the row
    // before.
    std::ostringstream out, err;
    const int status = server::run_admin_command({cfg_, *db_, out, err}, r.words, usage);
    std::string line;
    // The brackets keep [user show] and [user][show] apart in a failure message.
    for (const auto& w : r.words) line += "[" + w + "]";
    EXPECT_EQ(status, r.status) << line;
    EXPECT_EQ(out.str(), r.out) << line;
    EXPECT_EQ(err.str(), r.err) << line;
  }
}

class Reports : public separ::test::server_fixture {
 protected:
  void SetUp() override {
    server_fixture::SetUp();
    cfg_.log_api_key = "L";
    service_->set_clock([this] { return now_; });
  }
  int64_t now_ = 5000;
};

// Two posts of one form, a second of test time apart by the thousand, must leave a single row with
// count 2 that keeps the first time and moves the last. A different stack trace opens a row of its
// own.
TEST_F(Reports, TheSameErrorTwiceIsOneReportWithACount) {
  const std::string form = "logString=Null+reference&stackTrace=at+menu.Start&type=Exception&apiKey=L"
                           "&deviceModel=Pixel&deviceOSVersion=Android+14&appVersion=1.2&currentTime=x";
  EXPECT_EQ(service_->handle_post("korvan_log.php", form).body, "ok");
  now_ = 6000;
  EXPECT_EQ(service_->handle_post("korvan_log.php", form).body, "ok");
  // Another stack trace is another error.
  EXPECT_EQ(service_->handle_post("korvan_log.php", "logString=Null+reference&stackTrace=at+b&type=Exception&apiKey=L")
                .body,
            "ok");
  const auto kept = db_->error_reports(10);
  ASSERT_EQ(kept.size(), 2u);
  // Both rows were last touched at 6000, so their order is not relied on; the stack trace picks
  // the right one.
  const auto& twice = kept[0].stack_trace == "at menu.Start" ? kept[0] : kept[1];
  EXPECT_EQ(twice.count, 2);
  EXPECT_EQ(twice.first_at, 5000);
  EXPECT_EQ(twice.last_at, 6000);
}

TEST_F(Reports, MultipartFormsLimitsAndKeys) {
  // The first value contains a line break of its own. That one belongs to the value, and the line
  // break before the next boundary does not, as the stored text below shows.
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"logString\"\r\n\r\nخطا\r\nدو\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"apiKey\"\r\nContent-Type: text/plain\r\n\r\nL\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nError\r\n--XyZ--\r\n";
  EXPECT_EQ(service_->handle_post("korvan_log.php", "multipart/form-data; boundary=XyZ", body).body, "ok");
  const auto kept = db_->error_reports(10);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].log_string, "خطا\r\nدو");
  EXPECT_EQ(kept[0].type, "Error");
  // An empty value may share its line break with the blank line after the headers.
  const auto empty = server::parse_multipart(
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\r\n--B\r\n"
      "Content-Disposition: form-data; name=\"b\"\r\n\r\n--B--",
      "B");
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->items().size(), 2u);
  EXPECT_EQ(empty->items()[0].second, "");
  EXPECT_EQ(empty->items()[1].second, "");
  // A bare carriage return inside a part's header makes the whole body invalid.
  EXPECT_FALSE(server::parse_multipart("--B\r\nContent-Disposition: form-data; name=a\rb\r\n\r\nv\r\n--B--", "B"));
  // Cut short, a file part, or a wrong key.
  EXPECT_EQ(service_->handle_post("korvan_log.php", "multipart/form-data; boundary=XyZ", body.substr(0, 60)).status,
            400);
  // The boundary may be quoted in the content type. The refusal here is for the filename, which
  // marks the part as a file.
  EXPECT_EQ(service_->handle_post("korvan_log.php", "multipart/form-data; boundary=\"XyZ\"",
                                  "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\nx\r\n"
                                  "--XyZ--")
                .status,
            400);
  // A wrong key gives 403, apart from the 400 for a form that cannot be read.
  EXPECT_EQ(service_->handle_post("korvan_log.php", "application/x-www-form-urlencoded", "logString=a&apiKey=M").status,
            403);
  // Fields are cut to their size.
  EXPECT_EQ(service_->handle_post("korvan_log.php", "logString=" + std::string(9000, 'x') + "&apiKey=L&type=" +
                                                        std::string(100, 't'))
                .body,
            "ok");
  const auto cut = db_->error_reports(1);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].log_string.size(), 4000u);
  EXPECT_EQ(cut[0].type.size(), 40u);
  // The escape byte becomes visible text, so a stored report cannot steer the operator's terminal.
  // The backslash is doubled so that a real one is not mistaken for an escape.
  EXPECT_EQ(server::escape_for_terminal("a\x1b[2J\\b\n"), "a\\x1b[2J\\\\b\\n");
  // C2 9B is the UTF-8 form of U+009B, a control character that terminals may treat like the
  // escape sequence start; the Persian letters pass unchanged. The literal is split because "1"
  // would otherwise be read as part of the hexadecimal escape.
  EXPECT_EQ(server::escape_for_terminal("\xc2\x9b" "1m خطا"), "\\u009b1m خطا");
}

class Missions : public separ::test::server_fixture {
 protected:
  void SetUp() override {
    server_fixture::SetUp();
    cfg_.missions_api_key = "M";
  }
  // Builds one mission with a target of 3; number, type and key are what the tests vary. The key
  // goes in unescaped, so it must not hold quotes.
  static std::string mission(int number, int type, std::string_view key = "") {
    return R"({"name":"m","uniq_number":)" + std::to_string(number) + R"(,"description":"d","isCompleted":false,)"
           R"("missionType":)" + std::to_string(type) + R"(,"currentValue":0,"targetValue":3,"point_need":0,)"
           R"("target_key":")" + std::string(key) + "\"}";
  }
  static std::string list(std::initializer_list<std::string> items) {
    std::string s = R"({"missions":[)";
    // The text ends in "[" just before the first item, since each item ends in "}", so the comma
    // goes before all the later ones.
    for (const auto& i : items) s += (s.back() == '[' ? "" : ",") + i;
    return s + "]}";
  }
  // Returns the problems found; an empty list means that the body was published.
  std::vector<std::string> publish(std::string_view name, const std::string& body) {
    return server::admin_publish(*db_, cfg_.content_dir, name, body);
  }
};

TEST_F(Missions, TheDefaultListsAreServedWithTheKey) {
  const auto m = call("api_key=M", "korvan_mini_mission.php");
  EXPECT_EQ(m.status, 200);
  // Until something is published the file from the content folder is served byte for byte.
  EXPECT_EQ(m.body, *server::read_whole_file(cfg_.content_dir / "server" / "missions.json"));
  const auto r = call("api_key=M", "korvan_reward.php");
  EXPECT_EQ(r.body, *server::read_whole_file(cfg_.content_dir / "server" / "rewards.json"));
  EXPECT_EQ(call("api_key=X", "korvan_reward.php").status, 403);
  EXPECT_EQ(call("", "korvan_mini_mission.php").status, 403);
}

// A list must have at least three missions whose uniq_number equals their position, a known type,
// and a key that suits the type: here "tank" goes with 5 and "sejil_new" with 6.
TEST_F(Missions, ListsThatBreakSavedDaysAreRefusedAtPublishing) {
  EXPECT_TRUE(publish("missions", list({mission(0, 0), mission(1, 5, "tank"), mission(2, 6, "sejil_new")})).empty());
  // A published list is served exactly as it was submitted, not written out anew.
  EXPECT_EQ(call("api_key=M", "korvan_mini_mission.php").body,
            list({mission(0, 0), mission(1, 5, "tank"), mission(2, 6, "sejil_new")}));
  const std::string bad[] = {
      list({mission(0, 0), mission(2, 0), mission(3, 0)}),         // a position skipped
      list({mission(0, 0), mission(1, 0)}),                        // fewer than three
      list({mission(0, 0), mission(1, 7), mission(2, 0)}),         // no such type
      list({mission(0, 0), mission(1, 5, "dragon"), mission(2, 0)}),
      list({mission(0, 0), mission(1, 6, "tank"), mission(2, 0)}),  // an enemy where a missile belongs
      R"({"missions":[{"uniq_number":0,"missionType":0,"targetValue":"3"},{"uniq_number":1,"missionType":0},)"
      R"({"uniq_number":2,"missionType":0}]})",
      R"({"mission":[]})",
      "[]",
      "{",
  };
  for (const auto& b : bad) EXPECT_FALSE(publish("missions", b).empty()) << b;

  // nm_item and key_item must name the same thing: 12 goes with "sejil_new". Below, 11 with that
  // key and 12 with "sejil" are refused, as are an empty list and a count of 0.
  EXPECT_TRUE(publish("rewards", R"({"rewards":[{"name":"r","displayname":"d","nm_item":12,"key_item":"sejil_new","nm_count":2}]})").empty());
  for (const char* b : {R"({"rewards":[]})",
                        R"({"rewards":[{"nm_item":11,"key_item":"sejil_new","nm_count":2}]})",
                        R"({"rewards":[{"nm_item":12,"key_item":"sejil","nm_count":2}]})",
                        R"({"rewards":[{"nm_item":0,"key_item":"oghab","nm_count":0}]})"})
    EXPECT_FALSE(publish("rewards", b).empty()) << b;
  // What was refused left the published list alone.
  EXPECT_NE(call("api_key=M", "korvan_reward.php").body.find("sejil_new"), std::string::npos);
}

}  // namespace
