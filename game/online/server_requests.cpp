/*
 * Composes the game's web requests as plain server_request values and sends them in a separate
 * step. Script requests pass a query through script_get, which joins it to the base address;
 * game_script is the shortcut for korvan.php, while the two site probes take whole addresses from
 * the settings. Nothing goes out until send is given the result. The building methods are const
 * and depend only on the settings and their arguments, so they can be called in any order.
 */
#include "game/online/server_requests.hpp"

namespace game::online {

// Returning the object lets callers chain on a temporary query(). That temporary lives until the
// end of the full statement, by which time script_get has copied its text into the URL.
query& query::add(std::string_view name, std::string_view value) {
  separ::protocol::append_form_field(text_, name, value);
  return *this;
}

// No separator is inserted here, so the text must bring its own leading "&", as the profile string
// does with "&diamonds=". Encoding it again through add would turn its "&" and "=" into data.
query& query::append_encoded(std::string_view text) {
  text_.append(text);
  return *this;
}

// The script name is appended directly, so base_address has to end with "/". An empty query adds
// no "?": testnet gives the bare "testnet.html", while chk_file gives "chk_file.php?filename=" and
// the encoded name.
server_request server_requests::script_get(std::string_view script, std::string operation, const query& q) const {
  server_request r;
  r.operation = std::move(operation);
  r.url = s_.base_address;
  r.url.append(script);
  if (!q.text().empty()) r.url.append("?").append(q.text());
  return r;
}

// `stuff` only names the operation here; it is not added to the query, so each caller must add the
// "stuff" parameter itself. An empty `operation` falls back to `stuff`, for example "link".
server_request server_requests::game_script(std::string_view stuff, const query& q, std::string operation) const {
  return script_get("korvan.php", operation.empty() ? std::string(stuff) : std::move(operation), q);
}

server_request server_requests::chkuser(std::string_view tmpemail) const {
  return game_script("chkuser", query().add("stuff", "chkuser").add("username", tmpemail).add("sckey", s_.client_key));
}

// A guest has no e-mail, so the device id is sent both as the user name and as "uidsys". The
// separate operation name tells this check apart from chkuser in the event log, though the server
// sees the same "stuff".
server_request server_requests::chkuser_guest(std::string_view device_id) const {
  return game_script("chkuser",
                     query().add("stuff", "chkuser").add("username", device_id).add("uidsys", device_id).add("sckey", s_.client_key),
                     "chkuser_guest");
}

server_request server_requests::getdatapl(std::string_view tmpemail) const {
  return game_script("getdatapl", query().add("stuff", "getdatapl").add("username", tmpemail).add("sckey", s_.client_key));
}

server_request server_requests::crtuser(std::string_view tmpemail, std::string_view tmpname,
                                        std::string_view device_model, int32_t memory_mb,
                                        std::string_view profile, std::string_view device_id) const {
  // Joins model and memory with a hyphen, so model "X1" with 4096 MB is sent as "X1-4096". uptpl
  // sends the model alone under the same parameter name.
  const std::string phone = std::string(device_model) + "-" + std::to_string(memory_mb);
  // The client key goes twice: the server's reader takes it from either place.
  return game_script("crtuser", query()
                                    .add("stuff", "crtuser")
                                    .add("username", tmpemail)
                                    .add("displayname", tmpname)
                                    .add("sckey", s_.client_key)
                                    .add("phone", phone)
                                    .append_encoded(profile)
                                    .add("uidsys", device_id)
                                    .add("sckey", s_.client_key));
}

server_request server_requests::link(std::string_view tmpemail, std::string_view device_id) const {
  return game_script("link", query().add("stuff", "link").add("username", tmpemail).add("uidsys", device_id).add("sckey", s_.client_key));
}

server_request server_requests::changename(std::string_view username, std::string_view displayname) const {
  return game_script("changename", query()
                                       .add("stuff", "changename")
                                       .add("username", username)
                                       .add("sckey", s_.client_key)
                                       .add("displayname", displayname));
}

// `profile` must already be in query form with its values encoded; the parameters after it
// continue the same query, so their place in the chain is part of the request.
server_request server_requests::uptpl(std::string_view username, std::string_view device_model,
                                      std::string_view profile, std::string_view device_id) const {
  return game_script("uptpl", query()
                                  .add("stuff", "uptpl")
                                  .add("username", username)
                                  .add("phone", device_model)
                                  .append_encoded(profile)
                                  .add("sckey", s_.client_key)
                                  .add("uidsys", device_id));
}

server_request server_requests::rotbeman(std::string_view username) const {
  return game_script("rotbeman", query().add("stuff", "rotbeman").add("username", username).add("sckey", s_.client_key));
}

server_request server_requests::scoreboard(std::string_view username) const {
  return game_script("scoreboard", query().add("stuff", "scoreboard").add("username", username).add("sckey", s_.client_key));
}

server_request server_requests::uptavaible() const {
  return game_script("uptavaible", query().add("stuff", "uptavaible").add("sckey", s_.client_key));
}

// Shared by the four get_data_* catalogue requests, which differ only in `stuff`. It serves as
// both parameter and operation name, so the two cannot drift apart.
server_request server_requests::catalogue(std::string_view stuff, std::string_view username,
                                          std::string_view device_id) const {
  return game_script(stuff, query().add("stuff", stuff).add("username", username).add("sckey", s_.client_key).add("uidsys", device_id));
}

server_request server_requests::get_data_missile(std::string_view username, std::string_view device_id) const {
  return catalogue("get_data_missile", username, device_id);
}
server_request server_requests::get_data_enemy(std::string_view username, std::string_view device_id) const {
  return catalogue("get_data_enemy", username, device_id);
}
server_request server_requests::get_data_game_lvl_version(std::string_view username, std::string_view device_id) const {
  return catalogue("get_data_game_lvl_version", username, device_id);
}
server_request server_requests::get_data_game_lvl(std::string_view username, std::string_view device_id) const {
  return catalogue("get_data_game_lvl", username, device_id);
}

server_request server_requests::get_data(std::string_view username) const {
  return game_script("get_data", query().add("stuff", "get_data").add("username", username).add("sckey", s_.client_key));
}

// The mail and news scripts are given service_key where the korvan.php requests use client_key;
// the parameter is called "sckey" in both cases.
server_request server_requests::getcode(std::string_view email, std::string_view code) const {
  return script_get("mailer.php", "getcode", query()
                                                 .add("stuff", "getcode")
                                                 .add("sckey", s_.service_key)
                                                 .add("email", email)
                                                 .add("code", code)
                                                 .add("gamename", s_.game_title));
}

server_request server_requests::getdatanews() const {
  return script_get("all_news.php", "getdatanews", query().add("stuff", "getdatanews").add("sckey", s_.service_key));
}

server_request server_requests::havenews(std::string_view device_id) const {
  return script_get("news.php", "havenews", query().add("stuff", "havenews").add("sckey", s_.service_key).add("system", device_id));
}

// This script and the reward script take no "stuff" parameter, so the operation is the script's
// name without ".php".
server_request server_requests::mini_missions() const {
  return script_get("korvan_mini_mission.php", "korvan_mini_mission", query().add("api_key", s_.missions_api_key));
}

server_request server_requests::rewards() const {
  return script_get("korvan_reward.php", "korvan_reward", query().add("api_key", s_.missions_api_key));
}

// The empty query keeps the report out of the URL: all values travel in the form, which send
// encodes into the POST body. The order of this list is the order they are posted in.
server_request server_requests::log_report(const error_report& e) const {
  server_request r = script_get("korvan_log.php", "korvan_log", query());
  r.method = engine::web_method::post;
  r.form = {{"logString", e.log_string},
            {"stackTrace", e.stack_trace},
            {"type", e.type},
            {"apiKey", s_.log_api_key},
            {"deviceModel", e.device_model},
            {"deviceOSVersion", e.device_os_version},
            {"appVersion", e.app_version},
            {"currentTime", e.current_time}};
  return r;
}

server_request server_requests::chk_file(std::string_view filename) const {
  return script_get("chk_file.php", "chk_file", query().add("filename", filename));
}

server_request server_requests::testnet() const {
  server_request r = script_get("testnet.html", "testnet", query());
  r.body = engine::web_body::bytes;
  return r;
}

// site_address is a complete URL, so script_get, which would put base_address in front, is
// bypassed. The method keeps its default, GET.
server_request server_requests::site_probe() const {
  server_request r{.operation = "site_probe", .url = s_.site_address};
  r.body = engine::web_body::bytes;
  return r;
}

server_request server_requests::public_probe() const {
  server_request r{.operation = "public_probe", .url = s_.probe_address};
  r.body = engine::web_body::bytes;
  return r;
}

// Returns only an address, not a server_request, because the download does not go through send. As
// in script_get, base_address must end with "/".
std::string server_requests::package_address(std::string_view filename) const {
  return s_.base_address + "dl/" + separ::protocol::form_encode(filename);
}

// The form is encoded only on the POST path; a GET ignores r.form, so its parameters must already
// be in the URL. The returned request may still be running, and classify and check_json assert
// that it is ready before reading it.
std::shared_ptr<engine::web_request> send(engine::web_system& web, const server_request& r) {
  if (r.method == engine::web_method::post)
    return web.post(r.url, separ::protocol::form_body(r.form), r.operation, r.body);
  return web.get(r.url, r.operation, r.body);
}

}  // namespace game::online
