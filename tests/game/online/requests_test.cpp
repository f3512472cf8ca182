/*
 * Pins the exact addresses the game sends and checks that the server can read them. A
 * server_requests is built from the settings, and each of its methods returns a finished
 * server_request with the method, address, operation name and form fields; nothing is sent here.
 * The first two tests compare the requests literally, order of parameters included. The last one
 * passes an address through the server's own query reader, so that the encoder and the decoder are
 * held against each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/server_requests.hpp"
#include "protocol/form.hpp"

namespace {

using game::online::server_request;
using game::online::server_requests;

// Each key is a different single letter, so an endpoint that takes the wrong one shows up in its
// address.
game::online::online_settings sample_settings() {
  game::online::online_settings s;
  s.base_address = "https://game.example/g/";
  s.site_address = "https://game.example/";
  s.probe_address = "https://public.example/";
  s.client_key = "K";
  s.service_key = "S";
  s.missions_api_key = "M";
  s.log_api_key = "L";
  s.game_title = "سپر";
  return s;
}

// A profile string as the uploads carry it; appended to the query as it is.
const std::string P = "&diamonds=1&money=2&lvl_data=%7B%220%22%3A1%7D&alltoken=&ban=0";

// The addresses are compared as whole strings, so a moved, missing or doubly encoded parameter
// fails the row.
TEST(server_requests, every_endpoint_is_composed_in_its_exact_order) {
  const server_requests q(sample_settings());
  const std::string g = "https://game.example/g/korvan.php?";
  struct row {
    server_request r;
    std::string operation;
    std::string url;
  };
  // In the crtuser row the phone parameter is the model and the number joined by a dash, 3712
  // after Pixel 7. The profile string follows without further encoding, since its values are
  // encoded already and a second pass would turn %7B into %257B. The key appears twice in that
  // address, and the test keeps it so. The mailer and news rows carry the service key S, the mini
  // missions and rewards M, and the file check and the probes no key.
  const std::vector<row> rows = {
      {q.chkuser("a@b.c"), "chkuser", g + "stuff=chkuser&username=a%40b.c&sckey=K"},
      {q.chkuser_guest("dev 1"), "chkuser_guest", g + "stuff=chkuser&username=dev+1&uidsys=dev+1&sckey=K"},
      {q.getdatapl("a@b.c"), "getdatapl", g + "stuff=getdatapl&username=a%40b.c&sckey=K"},
      {q.crtuser("a@b.c", "علی Reza!", "Pixel 7", 3712, P, "dev1"), "crtuser",
       g + "stuff=crtuser&username=a%40b.c&displayname=%D8%B9%D9%84%DB%8C+Reza%21&sckey=K&phone=Pixel+7-3712" + P +
           "&uidsys=dev1&sckey=K"},
      {q.link("a@b.c", "dev1"), "link", g + "stuff=link&username=a%40b.c&uidsys=dev1&sckey=K"},
      {q.changename("a@b.c", "New Name"), "changename", g + "stuff=changename&username=a%40b.c&sckey=K&displayname=New+Name"},
      {q.uptpl("a@b.c", "Pixel 7", P, "dev1"), "uptpl",
       g + "stuff=uptpl&username=a%40b.c&phone=Pixel+7" + P + "&sckey=K&uidsys=dev1"},
      {q.rotbeman("a@b.c"), "rotbeman", g + "stuff=rotbeman&username=a%40b.c&sckey=K"},
      {q.scoreboard("a@b.c"), "scoreboard", g + "stuff=scoreboard&username=a%40b.c&sckey=K"},
      {q.uptavaible(), "uptavaible", g + "stuff=uptavaible&sckey=K"},
      {q.get_data_missile("u", "d"), "get_data_missile", g + "stuff=get_data_missile&username=u&sckey=K&uidsys=d"},
      {q.get_data_enemy("u", "d"), "get_data_enemy", g + "stuff=get_data_enemy&username=u&sckey=K&uidsys=d"},
      {q.get_data_game_lvl_version("u", "d"), "get_data_game_lvl_version",
       g + "stuff=get_data_game_lvl_version&username=u&sckey=K&uidsys=d"},
      {q.get_data_game_lvl("u", "d"), "get_data_game_lvl", g + "stuff=get_data_game_lvl&username=u&sckey=K&uidsys=d"},
      // A profile that never signed in still sends its (empty) user name.
      {q.get_data(""), "get_data", g + "stuff=get_data&username=&sckey=K"},
      {q.getcode("a@b.c", "4821"), "getcode",
       "https://game.example/g/mailer.php?stuff=getcode&sckey=S&email=a%40b.c&code=4821&gamename=%D8%B3%D9%BE%D8%B1"},
      {q.getdatanews(), "getdatanews", "https://game.example/g/all_news.php?stuff=getdatanews&sckey=S"},
      {q.havenews("dev1"), "havenews", "https://game.example/g/news.php?stuff=havenews&sckey=S&system=dev1"},
      {q.mini_missions(), "korvan_mini_mission", "https://game.example/g/korvan_mini_mission.php?api_key=M"},
      {q.rewards(), "korvan_reward", "https://game.example/g/korvan_reward.php?api_key=M"},
      {q.chk_file("main.7.org.separ.game.obb"), "chk_file",
       "https://game.example/g/chk_file.php?filename=main.7.org.separ.game.obb"},
      {q.testnet(), "testnet", "https://game.example/g/testnet.html"},
      {q.site_probe(), "site_probe", "https://game.example/"},
      {q.public_probe(), "public_probe", "https://public.example/"},
  };
  for (const auto& r : rows) {
    // The operation is printed with a mismatch, since the addresses of many rows look alike.
    EXPECT_EQ(r.r.url, r.url) << r.operation;
    EXPECT_EQ(r.r.operation, r.operation);
    EXPECT_EQ(r.r.method, engine::web_method::get) << r.operation;
    // These requests carry their values in the address alone, so a field left in the form would be
    // out of place.
    EXPECT_TRUE(r.r.form.empty()) << r.operation;
  }
  // This one gives a plain address, not a request, and the package lies in the dl folder below the
  // base address.
  EXPECT_EQ(q.package_address("main.7.org.separ.game.obb"), "https://game.example/g/dl/main.7.org.separ.game.obb");
}

TEST(server_requests, the_error_report_is_a_post_of_its_fields_in_order) {
  const server_requests q(sample_settings());
  // The caller supplies seven fields and the request has eight: apiKey comes from the settings and
  // is placed after the type. The values stay unencoded in the form, as the line break in the
  // stack trace shows.
  const auto r = q.log_report({.log_string = "boom",
                               .stack_trace = "a\nb",
                               .type = "Exception",
                               .device_model = "pc",
                               .device_os_version = "Linux 6",
                               .app_version = "1.0",
                               .current_time = "2026-12-23 10:20:00"});
  EXPECT_EQ(r.method, engine::web_method::post);
  EXPECT_EQ(r.url, "https://game.example/g/korvan_log.php");
  const separ::protocol::form_fields want = {
      {"logString", "boom"}, {"stackTrace", "a\nb"},          {"type", "Exception"},
      {"apiKey", "L"},       {"deviceModel", "pc"},           {"deviceOSVersion", "Linux 6"},
      {"appVersion", "1.0"}, {"currentTime", "2026-12-23 10:20:00"}};
  EXPECT_EQ(r.form, want);
}

// The server's own query reader must get back exactly what the game meant to send.
TEST(server_requests, the_servers_reader_decodes_every_value_as_sent) {
  auto s = sample_settings();
  // The key contains the characters with a meaning in a query: &, =, a blank, + and %. Left
  // unencoded, it would be cut at the & and its + would be read as a blank.
  s.client_key = "k&y=1 +%";
  const server_requests q(s);
  const auto r = q.crtuser("player.one+tag@example.com", "نام من & co", "Model X/2", 2048, P, "dev=1");
  // Only the part after the question mark is a query. The first one ends the path, since those
  // inside values are encoded.
  const auto query = r.url.substr(r.url.find('?') + 1);
  const auto params = separ::protocol::parse_query(query);
  ASSERT_TRUE(params);
  using lookup = separ::protocol::form_params::lookup;
  // Asks for the state as well as the value, because a name that is missing or sent with
  // conflicting values is not reported as found. The result is copied into a string of its own.
  auto value = [&](std::string_view name) {
    const auto got = params->get(name);
    EXPECT_EQ(got.state, lookup::found) << name;
    return std::string(got.value);
  };
  EXPECT_EQ(value("username"), "player.one+tag@example.com");
  EXPECT_EQ(value("displayname"), "نام من & co");
  EXPECT_EQ(value("phone"), "Model X/2-2048");
  EXPECT_EQ(value("uidsys"), "dev=1");
  // Sent twice with one value: the server finds it, never a conflict.
  EXPECT_EQ(value("sckey"), "k&y=1 +%");
  // Confirms that the key really is in the query twice, so that the check above did meet the
  // repeated name.
  EXPECT_EQ(params->all("sckey").size(), 2u);
  // The profile string was encoded before it was appended. Getting plain JSON after one decoding
  // shows that it was encoded only once.
  EXPECT_EQ(value("lvl_data"), "{\"0\":1}");

  // The encoder and the decoder must undo each other for blanks, control characters, text outside
  // ASCII and the signs with a meaning in a query.
  for (const char* v : {"", "a b", "سپر", "~*()-_.", "100%+&=?#/\\\"'<>", "\t\n"})
    EXPECT_EQ(separ::protocol::form_decode(separ::protocol::form_encode(v)), std::optional<std::string>(v)) << v;
}

}  // namespace
