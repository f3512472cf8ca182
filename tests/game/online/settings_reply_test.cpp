/*
 * Checks two pure steps of the online code: turning a settings document plus environment overrides
 * into settings, and turning a request's outcome and text into a reply class. The parsing tests
 * pass their own lookup, built from a map by env_of, or none at all, so the process environment
 * cannot change their results. The tests on the shipped content/settings.json do read the real
 * variable SEPAR_SOURCE_DIR to find it and stop if it is unset. The reply tests feed outcome and
 * text pairs straight to the classifiers, with no server or world.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "game/online/online_settings.hpp"
#include "game/online/reply.hpp"

namespace {

using game::online::parse_online_settings;
using game::online::reply_kind;

// The map is moved into the returned function, which therefore stays usable after the argument is
// gone. A missing name gives nullopt, while a name mapped to "" gives an empty string; the parser
// must tell these two apart.
game::online::env_lookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(online_settings, come_from_the_server_object_and_the_environment_overrides_them) {
  // The document's client key K loses to K2 from the environment, while S stays because nothing
  // overrides it. The unknown member "other" is ignored, although its value is a number.
  const auto r = parse_online_settings(
      R"({"server": {"base_address": "https://game.example/g", "client_key": "K", "service_key": "S", "other": 5}})",
      env_of({{"SEPAR_CLIENT_KEY", "K2"}, {"SEPAR_DEVICE_ID", "bot-1"}}));
  ASSERT_TRUE(r.settings) << r.error;
  // The address was written without a final slash and gains one.
  EXPECT_EQ(r.settings->base_address, "https://game.example/g/");
  EXPECT_EQ(r.settings->client_key, "K2");
  EXPECT_EQ(r.settings->service_key, "S");
  EXPECT_EQ(r.settings->device_id, "bot-1");
  EXPECT_EQ(r.settings->log_api_key, "");

  // An empty object is a valid document, and a null lookup means that there are no overrides.
  EXPECT_TRUE(parse_online_settings("{}", nullptr).settings);
  // Empty text, a root or a "server" that is not an object, and a key or address that is not a
  // string each reject the whole document with a message; no partly filled settings come back.
  for (const char* bad : {"", "[1]", R"({"server": 3})", R"({"server": {"client_key": 5}})",
                          R"({"server": {"base_address": null}})"}) {
    const auto b = parse_online_settings(bad, nullptr);
    EXPECT_FALSE(b.settings) << bad;
    EXPECT_FALSE(b.error.empty()) << bad;
  }
}

TEST(online_settings, the_reply_frame_count_is_a_whole_number_in_range_from_the_document_or_the_environment) {
  // With neither source the count is 6. The document's 9 replaces that, and the environment's 2
  // beats the document's 9.
  EXPECT_EQ(parse_online_settings("{}", nullptr).settings->reply_frames, 6);
  EXPECT_EQ(parse_online_settings(R"({"server": {"reply_frames": 9}})", nullptr).settings->reply_frames, 9);
  const auto over = parse_online_settings(R"({"server": {"reply_frames": 9}})", env_of({{"SEPAR_REPLY_FRAMES", "2"}}));
  ASSERT_TRUE(over.settings) << over.error;
  EXPECT_EQ(over.settings->reply_frames, 2);
  // Nothing is rounded or converted: 7.9 does not become 7, true does not become 1 and the string
  // "6" is not read as a number. 0 and -3 lie below the range and 601 above it.
  for (const char* bad : {R"({"server": {"reply_frames": 0}})", R"({"server": {"reply_frames": -3}})",
                          R"({"server": {"reply_frames": 7.9}})", R"({"server": {"reply_frames": true}})",
                          R"({"server": {"reply_frames": "6"}})", R"({"server": {"reply_frames": 601}})"}) {
    const auto b = parse_online_settings(bad, nullptr);
    EXPECT_FALSE(b.settings) << bad;
    EXPECT_NE(b.error.find("reply_frames"), std::string::npos) << b.error;
  }
  // The whole variable must be a number in range. A variable set to "" is an error and does not
  // count as unset, the trailing space in "6 " is refused, and 99999999999 is too large for a
  // 32-bit int. The message names the variable, since the document is not at fault here.
  for (const char* bad : {"", "0", "six", "6 ", "-1", "99999999999"}) {
    const auto b = parse_online_settings("{}", env_of({{"SEPAR_REPLY_FRAMES", bad}}));
    EXPECT_FALSE(b.settings) << '"' << bad << '"';
    EXPECT_NE(b.error.find("SEPAR_REPLY_FRAMES"), std::string::npos) << b.error;
  }
}

TEST(online_settings, a_run_with_a_fixed_frame_time_takes_replies_on_the_settings_frame) {
  const char* src = std::getenv("SEPAR_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const auto shipped = std::filesystem::path(src) / "content/settings.json";
  struct row {
    std::filesystem::path path;
    bool fixed_frame_time;
    std::map<std::string, std::string> env;
    int reply_frames;
    bool problem;
  };
  // With a fixed frame time the shipped count 6 applies, or the override 3. Without it the result
  // is 0 even though 3 is set. A missing file or an unusable override still yields 6, but with a
  // problem to report, so the caller gets usable options either way.
  const row rows[] = {
      {shipped, true, {}, 6, false},
      {shipped, true, {{"SEPAR_REPLY_FRAMES", "3"}}, 3, false},
      {shipped, false, {{"SEPAR_REPLY_FRAMES", "3"}}, 0, false},  // paced: as they arrive
      {"/nonexistent/settings.json", true, {}, 6, true},
      {shipped, true, {{"SEPAR_REPLY_FRAMES", "none"}}, 6, true},
  };
  for (const auto& r : rows) {
    // Declared anew for each row, so a message from one row cannot pass for the next row's.
    std::string problem;
    const auto o = game::online::run_web_options(r.path, r.fixed_frame_time, problem, env_of(r.env));
    EXPECT_EQ(o.reply_frames, r.reply_frames) << r.path << " " << r.fixed_frame_time;
    EXPECT_EQ(!problem.empty(), r.problem) << problem;
    // The timeout must keep the engine's default in every row, including those that report a
    // problem.
    EXPECT_EQ(o.total_timeout, engine::web_options{}.total_timeout);
  }
}

TEST(online_settings, the_shipped_settings_name_a_server_and_a_client_key) {
  const char* src = std::getenv("SEPAR_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const auto r = game::online::load_online_settings(std::filesystem::path(src) / "content/settings.json", nullptr);
  ASSERT_TRUE(r.settings) << r.error;
  EXPECT_FALSE(r.settings->base_address.empty());
  EXPECT_EQ(r.settings->base_address.back(), '/');
  EXPECT_FALSE(r.settings->client_key.empty());
  // Loading a missing file gives no settings, unlike run_web_options, which falls back to
  // defaults.
  EXPECT_FALSE(game::online::load_online_settings("/nonexistent/settings.json", nullptr).settings);
}

// A reply counts as a word only if the request succeeded and the text equals a table entry byte
// for byte; the word is left empty otherwise.
TEST(reply_classes, words_match_the_whole_text_exactly) {
  using engine::web_outcome;
  const auto& w = game::online::words::chkuser;
  struct row {
    web_outcome outcome;
    std::string text;
    reply_kind kind;
    std::string word;
  };
  // Line ends, a leading space, another case or an extra letter all turn "found" into other. The
  // explicit length 6 keeps the NUL in the string; a plain literal would end before it and match.
  // A data_error with the text "found" is other, while protocol and connection errors are failed
  // whatever the text says.
  const row rows[] = {
      {web_outcome::success, "found", reply_kind::word, "found"},
      {web_outcome::success, "not_found", reply_kind::word, "not_found"},
      {web_outcome::success, "banned", reply_kind::word, "banned"},
      {web_outcome::success, "found\n", reply_kind::other, ""},
      {web_outcome::success, "found\r\n", reply_kind::other, ""},
      {web_outcome::success, " found", reply_kind::other, ""},
      {web_outcome::success, "Found", reply_kind::other, ""},
      {web_outcome::success, "foundx", reply_kind::other, ""},
      {web_outcome::success, "", reply_kind::other, ""},
      {web_outcome::success, std::string("found\0", 6), reply_kind::other, ""},
      {web_outcome::data_error, "found", reply_kind::other, ""},
      {web_outcome::protocol_error, "found", reply_kind::failed, ""},
      {web_outcome::connection_error, "", reply_kind::failed, ""},
  };
  for (const auto& r : rows) {
    const auto c = game::online::classify(r.outcome, r.text, w);
    EXPECT_EQ(c.kind, r.kind) << '"' << r.text << '"';
    EXPECT_EQ(c.word, r.word) << '"' << r.text << '"';
  }
  // A word may contain a space, and a shorter text such as "update" does not match the longer word
  // "updated".
  EXPECT_TRUE(game::online::classify(web_outcome::success, "select file", game::online::words::chk_file).is("select file"));
  EXPECT_FALSE(game::online::classify(web_outcome::success, "update", game::online::words::link).is("updated"));
}

TEST(reply_classes, json_replies_are_mapped_only_after_validation) {
  using engine::web_outcome;
  using game::online::json_reply;
  struct row {
    web_outcome outcome;
    std::string text;
    json_reply want;
  };
  // Any single complete JSON value is valid, including a bare number, null, and an array with
  // spaces around it. Two values in a row, a cut-off object, a bare word and empty text are
  // invalid. The outcome counts before the text: "123" is invalid after a data_error and failed
  // after a protocol_error.
  const row rows[] = {
      {web_outcome::success, "123", json_reply::valid},
      {web_outcome::success, "  [1]  ", json_reply::valid},
      {web_outcome::success, R"({"uid":1})", json_reply::valid},
      {web_outcome::success, "null", json_reply::valid},
      {web_outcome::success, "found", json_reply::invalid},
      {web_outcome::success, "", json_reply::invalid},
      {web_outcome::success, "{", json_reply::invalid},
      {web_outcome::success, "[1] [2]", json_reply::invalid},
      {web_outcome::data_error, "123", json_reply::invalid},
      {web_outcome::protocol_error, "123", json_reply::failed},
      {web_outcome::connection_error, "", json_reply::failed},
  };
  for (const auto& r : rows) EXPECT_EQ(game::online::check_json(r.outcome, r.text), r.want) << r.text;
}

}  // namespace
