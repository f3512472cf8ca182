#pragma once
// Every request the game sends to its server, composed exactly as the server reads it: the
// script under the base address, "?", then the parameters in their fixed order, each value
// form-encoded. Identity values (user name, pending e-mail, device id, device model) are passed
// in by the flow that sends, read at the moment it builds the request.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/net/web_system.hpp"
#include "game/online/online_settings.hpp"
#include "protocol/form.hpp"

namespace game::online {

struct server_request {
  std::string operation;  // the event log's name: the "stuff" value, or the script's
  engine::web_method method = engine::web_method::get;
  std::string url;
  separ::protocol::form_fields form;  // the fields of a POST
  engine::web_body body = engine::web_body::text;
};

// A query in the order its parameters are added; names and values are form-encoded as they go in.
class query {
public:
  query& add(std::string_view name, std::string_view value);
  // Text that is already in query form (the profile string), appended unchanged.
  query& append_encoded(std::string_view text);
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

// The fields of one error report, in the order they are posted.
struct error_report {
  std::string log_string;
  std::string stack_trace;
  std::string type;  // "Error" or "Exception"
  std::string device_model;
  std::string device_os_version;
  std::string app_version;
  std::string current_time;  // "yyyy-MM-dd HH:mm:ss", local
};

class server_requests {
public:
  explicit server_requests(online_settings settings) : s_(std::move(settings)) {}
  const online_settings& settings() const { return s_; }

  // --- the game script "korvan.php" ---
  server_request chkuser(std::string_view tmpemail) const;
  server_request chkuser_guest(std::string_view device_id) const;
  server_request getdatapl(std::string_view tmpemail) const;
  // `profile` is the profile string (profile_string()), appended as it is.
  server_request crtuser(std::string_view tmpemail, std::string_view tmpname, std::string_view device_model,
                         int32_t memory_mb, std::string_view profile, std::string_view device_id) const;
  server_request link(std::string_view tmpemail, std::string_view device_id) const;
  server_request changename(std::string_view username, std::string_view displayname) const;
  server_request uptpl(std::string_view username, std::string_view device_model, std::string_view profile,
                       std::string_view device_id) const;
  server_request rotbeman(std::string_view username) const;
  server_request scoreboard(std::string_view username) const;
  server_request uptavaible() const;
  server_request get_data_missile(std::string_view username, std::string_view device_id) const;
  server_request get_data_enemy(std::string_view username, std::string_view device_id) const;
  server_request get_data_game_lvl_version(std::string_view username, std::string_view device_id) const;
  server_request get_data_game_lvl(std::string_view username, std::string_view device_id) const;
  server_request get_data(std::string_view username) const;

  // --- the other scripts ---
  server_request getcode(std::string_view email, std::string_view code) const;  // mailer.php
  server_request getdatanews() const;                                             // all_news.php
  server_request havenews(std::string_view device_id) const;                      // news.php
  server_request mini_missions() const;                                           // korvan_mini_mission.php
  server_request rewards() const;                                                 // korvan_reward.php
  server_request log_report(const error_report& report) const;                    // korvan_log.php (POST)
  server_request chk_file(std::string_view filename) const;                       // chk_file.php
  server_request testnet() const;                                                 // testnet.html
  // Reachability probes: the server's web site, and a public page. Their bodies are ignored.
  server_request site_probe() const;
  server_request public_probe() const;
  // Where the data package is downloaded from (by the downloader, not by this layer).
  std::string package_address(std::string_view filename) const;

private:
  server_request game_script(std::string_view stuff, const query& q, std::string operation = {}) const;
  server_request script_get(std::string_view script, std::string operation, const query& q) const;
  server_request catalogue(std::string_view stuff, std::string_view username, std::string_view device_id) const;

  online_settings s_;
};

// Hands the request to the web system.
std::shared_ptr<engine::web_request> send(engine::web_system& web, const server_request& r);

}  // namespace game::online
