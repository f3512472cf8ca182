/*
 * Answers the game's HTTP scripts. handle and handle_post pick a method by script name, and the
 * keyed methods check their key before they read or write storage. The korvan script goes on by
 * the "stuff" parameter, mostly to free functions that share a request_context. The rules for
 * merging an uploaded profile sit in apply_upload. The database holds the truth and the rank_index
 * is a copy: sync_board carries over an account just handled here, while board_follower runs a
 * thread that picks up changes from the storage's change feed.
 */
#include "server/service.hpp"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "protocol/form.hpp"
#include "server/multipart.hpp"
#include "server/names.hpp"
#include "server/news.hpp"
#include "server/package.hpp"

namespace separ::server {
namespace {

using protocol::form_params;
using lookup = form_params::lookup;

reply word(std::string_view w) { return reply{200, std::string(w)}; }
reply status(int code, std::string_view why) { return reply{code, std::string(why) + "\n"}; }
reply json_reply(std::string body) { return reply{200, std::move(body), "application/json; charset=utf-8"}; }

reply bad_request() { return status(400, "malformed request"); }
reply forbidden() { return status(403, "forbidden"); }

// Every copy of the key must match: the account request carries it twice.
bool key_ok(const form_params& q, std::string_view expected) {
  const auto keys = q.all("sckey");
  // With no key configured nothing matches, so an unset key shuts the script instead of opening
  // it.
  if (keys.empty() || expected.empty()) return false;
  bool ok = true;
  for (const auto k : keys) ok &= constant_time_equal(k, expected);
  return ok;
}

board_entry entry_of(const account& a) {
  return {a.uid, a.profile.diamonds(), a.profile.money(), a.displayname};
}

// Everything one korvan operation needs, held by reference for the length of that call. The views
// that required and optional_param return are not copies, so text kept longer has to be copied.
struct request_context {
  const server_config& cfg;
  storage& db;
  rank_index& board;
  game_service& service;
  const form_params& q;

  // A parameter that must be there once (or repeated with one value).
  std::optional<std::string_view> required(std::string_view name) const {
    const auto r = q.get(name);
    if (r.state != lookup::found) return std::nullopt;
    return r.value;
  }
  // Absent reads as empty; repeated with different values is still malformed.
  std::optional<std::string_view> optional_param(std::string_view name) const {
    const auto r = q.get(name);
    if (r.state == lookup::conflict) return std::nullopt;
    return r.value;
  }
  std::optional<std::string> username() const {
    const auto u = required("username");
    if (!u) return std::nullopt;
    return normalise_username(*u, cfg.lim.username_chars);
  }
};

reply chkuser(const request_context& c) {
  const auto name = c.username();
  if (!name) return bad_request();
  if (name->empty()) return word(words::not_found);
  const auto a = c.db.find_account(*name);
  if (!a) return word(words::not_found);
  return word(a->ban == ban_state::banned ? words::banned : words::found);
}

reply getdatapl(const request_context& c) {
  const auto name = c.username();
  if (!name) return bad_request();
  const auto a = name->empty() ? std::nullopt : c.db.find_account(*name);
  if (!a) return status(404, "no such account");
  return json_reply(profile_record_json(*a));
}

reply crtuser(const request_context& c) {
  const auto name = c.username();
  const auto display = c.optional_param("displayname");
  const auto phone = c.optional_param("phone");
  const auto uidsys = c.optional_param("uidsys");
  if (!name || !display || !phone || !uidsys) return bad_request();
  const auto profile = protocol::parse_profile(c.q, c.cfg.lim.profile);
  if (!profile) return bad_request();
  if (name->empty()) return word(words::error);
  // A quick answer for the common case. Another request may still take the name before
  // create_account runs, and its exists result covers that.
  if (c.db.find_account(*name)) return word(words::found);
  account a;
  a.username = *name;
  a.displayname = normalise_displayname(*display, c.cfg.lim.displayname_chars);
  a.phone = truncate_utf8(*phone, c.cfg.lim.phone_chars);
  a.uidsys = normalise_username(*uidsys, c.cfg.lim.username_chars);
  // A new account goes through the same merge as a later upload, so creation and upload follow one
  // set of rules for stars and bans.
  apply_upload(a, *profile);
  if (c.db.create_account(a) == create_result::exists) return word(words::found);
  c.service.sync_board(a);
  return word(words::user_created);
}

// Moves the guest account, whose user name is the device id, to the given user name. The board
// needs no update, as its rows hold no user name.
reply link(const request_context& c) {
  const auto name = c.username();
  const auto device = c.required("uidsys");
  if (!name || !device || name->empty()) return bad_request();
  const auto guest = normalise_username(*device, c.cfg.lim.username_chars);
  // Both names can normalise to the same text; then there is nothing to rename, and only the
  // account's existence decides the reply.
  if (guest == *name)
    return c.db.find_account(guest) ? word(words::updated) : status(404, "no guest account for this device");
  switch (c.db.rename_account(guest, *name)) {
    case link_result::done:
      return word(words::updated);
    case link_result::no_account:
      return status(404, "no guest account for this device");
    case link_result::name_taken:
      break;
  }
  return status(409, "the name has an account already");
}

reply changename(const request_context& c) {
  const auto name = c.username();
  const auto display = c.required("displayname");
  if (!name || !display) return bad_request();
  const auto fresh = normalise_displayname(*display, c.cfg.lim.displayname_chars);
  // A name of blanks alone is refused, so a change cannot leave the account without a display
  // name.
  if (fresh.empty()) return bad_request();
  const auto a = name->empty() ? std::nullopt
                               : c.db.update_account(*name, [&](account& acc, change_effects&) {
                                   acc.displayname = fresh;
                                   return true;
                                 });
  // This operation answers with notfound and update, other constants than the not_found and
  // updated of its neighbours.
  if (!a) return word(words::notfound);
  c.service.sync_board(*a);
  return word(words::update);
}

reply uptpl(const request_context& c) {
  const auto name = c.username();
  const auto phone = c.optional_param("phone");
  const auto uidsys = c.optional_param("uidsys");
  if (!name || !phone || !uidsys) return bad_request();
  const auto profile = protocol::parse_profile(c.q, c.cfg.lim.profile);
  if (!profile) return bad_request();
  // A fresh install uploads after a match before it has an account.
  if (name->empty()) return word(words::not_found);
  upload_outcome outcome = upload_outcome::stored;
  const auto a = c.db.update_account(*name, [&](account& acc, change_effects&) {
    const auto before = acc;
    outcome = apply_upload(acc, *profile);
    // The contact fields follow the profile: a banned account keeps its old ones, and an empty
    // value never wipes what is stored.
    if (outcome == upload_outcome::stored) {
      if (!phone->empty()) acc.phone = truncate_utf8(*phone, c.cfg.lim.phone_chars);
      if (!uidsys->empty()) acc.uidsys = normalise_username(*uidsys, c.cfg.lim.username_chars);
    }
    // True when something changed: the upload was taken, or it turned the account into a banned
    // one. An account that was banned before gives false, since apply_upload left it alone.
    return acc.ban != before.ban || outcome == upload_outcome::stored;
  });
  if (!a) return status(404, "no such account");
  // Runs for refused uploads too, so an account just banned leaves the board in this same request.
  c.service.sync_board(*a);
  return word(outcome == upload_outcome::banned ? words::banned : words::updated);
}

reply rotbeman(const request_context& c) {
  const auto name = c.username();
  if (!name) return bad_request();
  const auto a = name->empty() ? std::nullopt : c.db.find_account(*name);
  std::optional<rank_index::ranked> r;
  if (a) {
    // The stored state is the truth: heals an index that another process's write left behind.
    c.service.sync_board(*a);
    // sync_board has just removed a banned account, so for one this finds nothing and the reply is
    // rank 0 with not_found.
    r = c.board.find(a->uid);
  }
  nlohmann::ordered_json j;
  j["rank"] = r ? r->rank : 0;
  j["displayname"] = r ? r->entry.displayname : "";
  j["diamonds"] = r ? r->entry.diamonds : 0;
  j["money"] = r ? r->entry.money : 0;
  j["status"] = r ? "found" : "not_found";
  return json_reply(j.dump());
}

reply scoreboard(const request_context& c) {
  if (!c.optional_param("username")) return bad_request();
  auto rows = nlohmann::ordered_json::array();
  for (const auto& e : c.board.top(c.cfg.leaderboard_size)) {
    nlohmann::ordered_json row;
    row["displayname"] = e.displayname;
    row["money"] = e.money;
    row["diamonds"] = e.diamonds;
    rows.push_back(std::move(row));
  }
  return json_reply(rows.dump());
}

// Global settings first, then the account's own records, so an account's record wins where
// both set one key. The account's records go out once.
reply get_data(const request_context& c) {
  const auto name = c.username();
  if (!name) return bad_request();
  auto records = c.db.global_support();
  if (!name->empty())
    if (const auto a = c.db.find_account(*name)) {
      auto mine = c.db.take_support_records(a->uid);
      records.insert(records.end(), mine.begin(), mine.end());
    }
  if (records.empty()) return word(words::no_save);
  auto arr = nlohmann::ordered_json::array();
  for (const auto& r : records) {
    nlohmann::ordered_json j;
    j["vmode"] = static_cast<int32_t>(r.mode);
    j["key"] = r.member;
    // Each record carries all three value members. The one that fits its mode is overwritten
    // below, and the others stay at their defaults.
    j["intvalue"] = 0;
    j["floatvalue"] = 0.0;
    j["stringvalue"] = "";
    // Values were checked when written; a stored value that does not read sends its default.
    if (r.mode == support_mode::int_value) {
      j["intvalue"] = protocol::parse_int32(r.value).value_or(0);
    } else if (r.mode == support_mode::float_value) {
      try {
        j["floatvalue"] = std::stof(r.value);
      } catch (const std::exception&) {
      }
    } else {
      j["stringvalue"] = r.value;
    }
    arr.push_back(std::move(j));
  }
  // A key written with --force is still text; a stray byte must not end the reply.
  return json_reply(arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

reply catalogue(const request_context& c, std::string_view name) {
  const auto body = c.db.catalogue(name);
  if (!body) return status(500, "catalogue missing");
  return json_reply(*body);
}

}  // namespace

// Merges an upload into the stored account. Stars and the highest level never shrink, while money,
// the other stocks and alltoken are taken from the upload. With stored stars {1:3, 2:1} and
// uploaded {1:2, 2:3, 3:1} the result is {1:3, 2:3, 3:1}, so diamonds become 7 whatever number was
// uploaded. An account that is banned, or that this upload turns into a banned one, keeps its
// profile untouched.
upload_outcome apply_upload(account& a, const protocol::profile_values& up) {
  if (a.ban == ban_state::banned) return upload_outcome::banned;
  if (up.ban != 0) {
    // After an operator lifted the ban the device still reports it until it hears back.
    if (a.ban != ban_state::lifted) {
      a.ban = ban_state::banned;
      return upload_outcome::banned;
    }
  } else if (a.ban == ban_state::lifted) {
    // The device no longer reports a ban, so the protection of the lifted state ends; a ban
    // reported after this counts again.
    a.ban = ban_state::none;
  }
  auto& p = a.profile;
  // Taken before the next line overwrites all integers, or the stored level would be lost.
  const int32_t lastlvl = std::max(p.lastlvl(), up.lastlvl());
  p.ints = up.ints;
  p.ints[protocol::member_lastlvl] = lastlvl;
  // Summed in 64 bits and capped below, as the member itself has only 32.
  int64_t total = 0;
  for (const auto& [level, stars] : up.stars) {
    auto& mine = p.stars[level];
    mine = std::max(mine, stars);
  }
  for (const auto& [level, stars] : p.stars) total += stars;
  p.ints[protocol::member_diamonds] = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  p.alltoken = up.alltoken;
  return upload_outcome::stored;
}

std::string profile_record_json(const account& a) {
  nlohmann::ordered_json j;
  j["uid"] = a.uid;
  j["displayname"] = a.displayname;
  for (size_t i = 0; i < protocol::profile_int_members.size(); ++i)
    j[std::string(protocol::profile_int_members[i])] = a.profile.ints[i];
  // The game reads the star map by member count from 0 up, so it must have no gaps.
  int32_t upto = std::max(0, a.profile.lastlvl());
  // The map is sorted, so rbegin is the highest level. With lastlvl 5 and stars up to level 7,
  // upto is 7 and the map is written with eight members, 0 to 7.
  if (!a.profile.stars.empty()) upto = std::max(upto, a.profile.stars.rbegin()->first);
  // The map goes out as JSON text inside a string member, not as a nested object.
  j["lvl_data"] = protocol::dense_star_map(a.profile.stars, upto);
  // A lifted ban is sent as 0, which is how the device hears that it is free again.
  j["ban"] = a.ban == ban_state::banned ? 1 : 0;
  return j.dump();
}

game_service::game_service(const server_config& cfg, storage& db, rank_index& board)
    : game_service(cfg, db, board, make_mail_transport(cfg.mail)) {}

// Takes the transport from outside; with a null one the mailer refuses every code request. The
// clock counts whole seconds since the epoch.
game_service::game_service(const server_config& cfg, storage& db, rank_index& board,
                           std::unique_ptr<mail_transport> mail)
    : cfg_(cfg), db_(db), board_(board), mail_(std::move(mail)), clock_([] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
      }) {}

game_service::~game_service() = default;

void game_service::rebuild_board() { board_.rebuild(db_.board_entries()); }

// Takes a banned account off the board and puts any other in its current place. Call it with the
// account as storage now holds it, after a change to score, display name or ban.
void game_service::sync_board(const account& a) {
  if (a.ban == ban_state::banned)
    board_.erase(a.uid);
  else
    board_.upsert(entry_of(a));
}

void game_service::refresh_board(int64_t uid) {
  if (const auto a = db_.find_account_by_uid(uid))
    sync_board(*a);
  else
    board_.erase(uid);
}

// The feed is opened before the board is rebuilt, so a change made during the rebuild is waiting
// in the feed; the other order could lose it. Without a feed no thread starts, and the board then
// follows only what this process itself syncs.
board_follower::board_follower(game_service& service, storage& db) : service_(service), db_(db) {
  auto feed = db_.open_change_feed();
  service_.rebuild_board();
  if (feed) thread_ = std::thread([this, f = std::move(feed)]() mutable { run(std::move(f)); });
}

board_follower::~board_follower() {
  // The flag must be set before the join. The thread looks at it once per pass, so the join can
  // take one wait or sleep to finish.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Moves between two states: with a feed it waits for changed ids and refreshes them; without one
// it retries every half second and rebuilds the board after reopening.
void board_follower::run(std::unique_ptr<change_feed> feed) {
  while (!stop_) {
    try {
      if (!feed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        feed = db_.open_change_feed();
        // Changes made while the feed was away were not announced to us.
        if (feed) service_.rebuild_board();
        continue;
      }
      const auto changed = feed->wait(200);
      if (!changed) {
        feed.reset();
        continue;
      }
      for (const auto uid : *changed) service_.refresh_board(uid);
    } catch (const storage_error&) {
      // Ids not yet refreshed are dropped here, but losing the feed leads to a reopening and a
      // full rebuild, which covers them.
      feed.reset();
    }
  }
}

reply game_service::handle(std::string_view script, std::string_view raw_query, std::string_view peer) {
  try {
    if (raw_query.size() > cfg_.lim.query_bytes) return bad_request();
    if (script == "korvan.php") return korvan(raw_query);
    if (script == "mailer.php") return mailer(raw_query, peer);
    if (script == "news.php") return news(raw_query, false);
    if (script == "all_news.php") return news(raw_query, true);
    if (script == "chk_file.php") return chk_file(raw_query);
    if (script == "korvan_mini_mission.php") return mission_list(raw_query, catalogue_missions);
    if (script == "korvan_reward.php") return mission_list(raw_query, catalogue_rewards);
    if (script == "testnet.html") return reply{200, "ok", "text/html; charset=utf-8"};
    return status(404, "no such script");
  } catch (const storage_error&) {
    return status(500, "server fault");
  }
}

reply game_service::handle_post(std::string_view script, std::string_view body) {
  return handle_post(script, "application/x-www-form-urlencoded", body);
}

reply game_service::handle_post(std::string_view script, std::string_view content_type, std::string_view body) {
  try {
    if (script != "korvan_log.php") return status(404, "no such script");
    if (body.size() > cfg_.lim.query_bytes) return status(413, "report too large");
    std::optional<protocol::form_params> q;
    if (const auto boundary = multipart_boundary(content_type))
      q = parse_multipart(body, *boundary);
    else
      q = protocol::parse_query(body);
    if (!q) return bad_request();
    return error_report_post(*q);
  } catch (const storage_error&) {
    return status(500, "server fault");
  }
}

reply game_service::error_report_post(const protocol::form_params& q) {
  const auto key = q.get("apiKey");
  if (key.state != lookup::found || cfg_.log_api_key.empty() || !constant_time_equal(key.value, cfg_.log_api_key))
    return forbidden();
  auto field = [&](std::string_view name, size_t chars) {
    const auto r = q.get(name);
    // A missing or contradictory field is stored empty, so a partial report is still kept; too
    // long a text is cut, not refused.
    return r.state == lookup::found ? truncate_utf8(r.value, chars) : std::string();
  };
  error_report r;
  r.log_string = field("logString", 4000);
  r.stack_trace = field("stackTrace", 4000);
  r.type = field("type", 40);
  r.device_model = field("deviceModel", 200);
  r.os_version = field("deviceOSVersion", 200);
  r.app_version = field("appVersion", 40);
  r.device_time = field("currentTime", 40);
  db_.add_error_report(r, clock_());
  // The reporter only logs the reply.
  return word("ok");
}

reply game_service::mailer(std::string_view raw_query, std::string_view peer) {
  const auto q = protocol::parse_query(raw_query);
  if (!q) return bad_request();
  // The mail and news scripts check service_key while the korvan script checks client_key, so the
  // two are not interchangeable.
  if (!key_ok(*q, cfg_.service_key)) return forbidden();
  const auto stuff = q->get("stuff");
  const auto email = q->get("email");
  const auto code = q->get("code");
  // Anything but a well-formed code request is a refusal, in the one word the game has for it.
  if (stuff.state != lookup::found || stuff.value != "getcode" || email.state != lookup::found ||
      code.state != lookup::found)
    return word(words::cant);
  // "gamename" is not read: the mail is the server's own text and nobody else's.
  const auto address = normalise_mail_address(email.value, cfg_.mail.address_chars);
  if (!address || !is_mail_code(code.value) || !mail_) return word(words::cant);
  const auto now = clock_();
  // Comes after the format checks, so malformed requests do not count against the limits, and
  // before sending, so nothing goes out once they are used up. A failed send does not give the
  // reservation back here.
  if (!db_.reserve_mail(*address, peer, now, cfg_.mail.limits)) return word(words::cant);
  const std::string id = std::to_string(now) + "." + std::to_string(std::hash<std::string>{}(*address + std::string(peer))) + "@separ-server";
  if (!mail_->send(*address, compose_code_mail(cfg_.mail, *address, code.value, id))) return word(words::cant);
  return word(words::successfully);
}

reply game_service::news(std::string_view raw_query, bool list) {
  const auto q = protocol::parse_query(raw_query);
  if (!q) return bad_request();
  if (!key_ok(*q, cfg_.service_key)) return forbidden();
  if (list) return json_reply(news_json(db_.news(), cfg_.package_name));
  return word(announcement_reply(db_.announcements()));
}

reply game_service::mission_list(std::string_view raw_query, std::string_view catalogue) {
  const auto q = protocol::parse_query(raw_query);
  if (!q) return bad_request();
  const auto key = q->get("api_key");
  // Unlike key_ok this reads the key with get, so copies that differ are refused as a conflict
  // before the comparison.
  if (key.state != lookup::found || cfg_.missions_api_key.empty() ||
      !constant_time_equal(key.value, cfg_.missions_api_key))
    return forbidden();
  const auto body = db_.catalogue(catalogue);
  if (!body) return status(500, "catalogue missing");
  return json_reply(*body);
}

reply game_service::chk_file(std::string_view raw_query) {
  const auto q = protocol::parse_query(raw_query);
  if (!q) return bad_request();
  const auto r = q->get("filename");
  // Only a conflict is malformed. An absent file name has an empty value and so fails the name
  // check below.
  if (r.state == lookup::conflict) return bad_request();
  // The package file's own form only: the request must never reach outside the package folder.
  if (!is_package_file_name(r.value) || cfg_.package_dir.empty()) return word(words::select_file);
  // The error_code overloads keep file system errors from being thrown, as handle catches
  // storage_error alone. The check after file_size matters when the file disappears between the
  // two calls.
  std::error_code ec;
  const auto path = cfg_.package_dir / std::string(r.value);
  if (!std::filesystem::is_regular_file(path, ec)) return word(words::select_file);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return word(words::select_file);
  return word(std::to_string(size));
}

reply game_service::korvan(std::string_view raw_query) {
  const auto q = protocol::parse_query(raw_query);
  if (!q) return bad_request();
  // Checked before the operation is read, so a caller without the key gets the same reply whatever
  // operation it names.
  if (!key_ok(*q, cfg_.client_key)) return forbidden();
  const auto stuff = q->get("stuff");
  if (stuff.state != lookup::found) return bad_request();
  const request_context c{cfg_, db_, board_, *this, *q};
  const auto op = stuff.value;
  if (op == "chkuser") return chkuser(c);
  if (op == "getdatapl") return getdatapl(c);
  if (op == "crtuser") return crtuser(c);
  if (op == "link") return link(c);
  if (op == "changename") return changename(c);
  if (op == "uptpl") return uptpl(c);
  if (op == "rotbeman") return rotbeman(c);
  if (op == "scoreboard") return scoreboard(c);
  if (op == "uptavaible") return word(cfg_.newest_version);
  if (op == "get_data_missile") return catalogue(c, catalogue_missiles);
  if (op == "get_data_enemy") return catalogue(c, catalogue_enemies);
  if (op == "get_data_game_lvl") return catalogue(c, catalogue_levels);
  if (op == "get_data_game_lvl_version") return word(std::to_string(db_.levels_version()));
  if (op == "get_data") return get_data(c);
  return status(400, "unknown operation");
}

}  // namespace separ::server
