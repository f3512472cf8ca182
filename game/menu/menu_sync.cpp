/*
 * Keeps the menu's local profile and catalogues in step with the game server, through coroutine
 * tasks that send a request, wait for it, check the reply and then write to the preferences. Three
 * downloads each feed a "received" flag, and the guest sign-in opens only when the three flags are
 * set. Sign-in then runs as a chain: look the device up, create the account if it is unknown,
 * download the record, store it. Uploads send the stored profile back and learn of a ban from the
 * answer. `connect` comes before any request, since it fills `requests_` and `device_`; an absent
 * `view` is tolerated.
 */
#include "game/menu/menu_sync.hpp"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/data/catalogue.hpp"
#include "game/data/json_read.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"
#include "game/menu/version_check.hpp"
#include "game/online/reply.hpp"
#include "protocol/profile.hpp"

namespace game {

namespace {

using sc = safe_calculator;
namespace words = online::words;
using namespace sync_elements;

// One code point from the front of `text`; nothing for a byte that starts no UTF-8 sequence.
std::optional<char32_t> front_code_point(std::string_view text, size_t& length) {
  // Reads `text[0]` unchecked, so the caller must pass a non-empty text; both loops of
  // `trimmed_name` test for that first.
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || n > text.size()) return std::nullopt;
  // The shift leaves just the payload bits of the lead byte. For the no-break space, bytes C2 A0,
  // n is 2 and the mask 0x1F, so C2 gives 0x02; the loop then makes (0x02 << 6) | 0x20 = 0xA0.
  char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  length = n;
  return cp;
}

// White space as a typed name may hold it: the ASCII blanks and the Unicode spaces and line
// breaks (the half-space ZWNJ is a letter joiner, not a blank).
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The name without the blanks around it; empty for a name of blanks only.
std::string_view trimmed_name(std::string_view text) {
  // The result is a view into the caller's characters, not a copy, so it must be used while those
  // live; the callers here use it within the same expression. Bytes that do not decode count as
  // part of the name and stop the trimming.
  size_t n = 0;
  while (!text.empty()) {
    const auto c = front_code_point(text, n);
    if (!c || !is_space(*c)) break;
    text.remove_prefix(n);
  }
  // From the back: step over continuation bytes to the lead of the last code point.
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto c = front_code_point(text.substr(start), n);
    // The length test refuses a sequence that does not reach the end of the text. In "a", blank,
    // stray byte 0x80, the walk back lands on the blank, whose length 1 leaves the stray byte
    // over, so nothing is cut.
    if (!c || !is_space(*c) || start + n != text.size()) break;
    text.remove_suffix(n);
  }
  return text;
}

// A level number as a star map names it: decimal digits, no sign, no leading zero, within the
// levels a profile may hold.
std::optional<int> level_number(std::string_view name) {
  // Refusing leading zeros gives each level one spelling: "7" and "0" pass, "07" does not, so two
  // keys of a map cannot name the same level.
  if (name.empty() || (name.size() > 1 && name[0] == '0')) return std::nullopt;
  for (char c : name)
    if (c < '0' || c > '9') return std::nullopt;
  int level = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), level);
  // Digits alone may still overflow an int; `from_chars` reports that through `ec`, and the number
  // is refused before the limit is compared.
  if (ec != std::errc{} || end != name.data() + name.size()) return std::nullopt;
  if (level > separ::protocol::profile_limits{}.max_level) return std::nullopt;
  return level;
}

// The sign-in steps shared by both ways in carry `is_quest` along, and this turns it into the
// button to release when a step fails.
std::string_view locked_button(bool is_quest) { return is_quest ? btn_quest_login : btn_singin; }

}  // namespace

void menu_sync::connect(const online::online_settings& settings, engine::platform::device_facts device) {
  requests_ = online::server_requests(settings);
  device_ = std::move(device);
  // Comes after the move, which would otherwise overwrite it: an id given in the settings wins
  // over the device's own.
  if (!settings.device_id.empty()) device_.id = settings.device_id;
}

// A system set in `profiles` takes precedence over the world's. Having neither throws, since no
// step here can work without stored values.
engine::profile_system& menu_sync::profile() const {
  if (profiles) return *profiles;
  if (auto* p = owner_world().find_system<engine::profile_system>()) return *p;
  throw std::logic_error("menu_sync: the world has no profile system");
}

// Gives null when there is no web system, so callers must test the result before awaiting it. The
// caller's shared pointer also holds the request across the wait.
std::shared_ptr<engine::web_request> menu_sync::send(const online::server_request& r) const {
  auto* w = web ? web : owner_world().find_system<engine::web_system>();
  if (!w) {
    log_error("menu_sync: no web system, " + r.operation + " is not sent");
    return nullptr;
  }
  return online::send(*w, r);
}

void menu_sync::log_error(const std::string& text) const { owner_world().log().warning(text); }

void menu_sync::unlock(bool is_quest) const {
  if (view) view->set_interactable(locked_button(is_quest), true);
}

// --- the catalogues ---

void menu_sync::get_base_data() {
  get_data_missile();
  get_data_enemy();
  get_data_game_lvl();
}

// The stored handle allows one run at a time: a call while the download is under way is dropped,
// not queued. The enemy and level downloads work alike.
void menu_sync::get_data_missile() {
  if (!missile_run_.running()) missile_run_ = start_task(missile_task(), "get_data_missile");
}
void menu_sync::get_data_enemy() {
  if (!enemy_run_.running()) enemy_run_ = start_task(enemy_task(), "get_data_enemy");
}
void menu_sync::get_data_game_lvl() {
  if (!level_run_.running()) level_run_ = start_task(level_task(), "get_data_game_lvl");
}

engine::task menu_sync::missile_task() {
  auto r = send(requests_.get_data_missile(prefs().get_string(keys::email), device_.id));
  if (!r) co_return;
  co_await *r;
  if (online::check_json(*r) != online::json_reply::valid) co_return;
  // A catalogue that does not map ends the task before the view hears of it, so the shop is told
  // to refresh only after a successful unpack.
  if (!unpack_missile_catalogue(prefs(), r->text(), [this] { return flush(); })) {
    log_error("menu_sync: the missile catalogue does not map; nothing is written");
    co_return;
  }
  if (view) view->missiles_changed();
}

engine::task menu_sync::enemy_task() {
  auto r = send(requests_.get_data_enemy(prefs().get_string(keys::email), device_.id));
  if (!r) co_return;
  co_await *r;
  if (online::check_json(*r) != online::json_reply::valid) co_return;
  if (!unpack_enemy_catalogue(prefs(), r->text()))
    log_error("menu_sync: the enemy catalogue does not map; nothing is written");
}

engine::task menu_sync::level_task() {
  // Copied once, so the version request and the document request name the same user even if a
  // sign-in changes the stored email between them.
  const std::string user = prefs().get_string(keys::email);
  auto version = send(requests_.get_data_game_lvl_version(user, device_.id));
  if (!version) co_return;
  co_await *version;
  if (online::classify(*version, {}).failed()) co_return;
  const auto v = static_cast<float>(read_version_number(version->text()));
  // The large document is fetched only for a higher version. With 3 stored, a reply of 3 just
  // marks the levels as received and stops, while 4 goes on to the download. Written as a negated
  // "greater", the test also stops on a NaN.
  if (!(v > prefs().get_float(keys::data_lvl_recived_version))) {
    prefs().set_int(keys::data_lvl_recived, 1);
    co_return;
  }
  auto doc = send(requests_.get_data_game_lvl(user, device_.id));
  if (!doc) co_return;
  co_await *doc;
  if (online::check_json(*doc) != online::json_reply::valid) co_return;
  auto designs = cache_level_designs(prefs(), doc->text(), v, [this] { return flush(); });
  if (!designs) {
    log_error("menu_sync: the level design document does not map or holds no level; the cache stands");
    co_return;
  }
  // Works on the designs in memory, after the caching call has returned, and before the view takes
  // them over by move.
  clean_spawn_lists(*designs);
  if (view) view->set_level_designs(std::move(*designs));
}

bool menu_sync::chk_first_data_avaible() const { return prefs().get_int(keys::data_missile_recived) == 1; }
bool menu_sync::chk_first_data_enemy_avaible() const { return prefs().get_int(keys::data_enemy_recived) == 1; }
bool menu_sync::chk_first_data_game_lvl_avaible() const { return prefs().get_int(keys::data_lvl_recived) == 1; }
// Compares three flags kept in the preferences, so data received in an earlier session counts too
// once it was saved.
bool menu_sync::chk_all_data_recived() const {
  return chk_first_data_game_lvl_avaible() && chk_first_data_enemy_avaible() && chk_first_data_avaible();
}

// --- the guest way in ---

void menu_sync::show_panel_quest() {
  if (!view) return;
  // With any catalogue missing, the press only restarts the downloads; nothing here resumes the
  // sign-in afterwards, so the player has to press again.
  if (!chk_all_data_recived()) {
    view->show_alert_msg(sync_texts::data_missing);
    get_base_data();
    return;
  }
  // A device already marked as a guest skips the name form and goes straight to the main panel.
  if (prefs().get_int(keys::quest) == 1)
    view->show_panel(panel_main);
  else
    view->toggle_guest_panel();
}

void menu_sync::login_quest() {
  if (!view) return;
  // The confirm button is locked while a sign-in runs; a second press must not start another.
  if (guest_run_.running()) return;
  // A name of blanks only is refused here, before the task locks the button or sends anything.
  if (trimmed_name(view->input_text(inp_quest_name)).empty()) {
    view->show_alert_msg(sync_texts::invalid_name);
    return;
  }
  guest_run_ = start_task(signin_quest_enum(), "signin_quest_enum");
}

engine::task menu_sync::signin_quest_enum() {
  if (!view) co_return;
  view->set_interactable(btn_quest_login, false);
  view->show_alert_msg(sync_texts::completing);
  // A guest's account is keyed by the device id. It goes into the temporary keys first, where the
  // later steps read it; `write_record` copies it to the real email key only once a record has
  // arrived, so a failed sign-in leaves the old email in place.
  prefs().set_string(keys::tmpemail, device_.id);
  prefs().set_string(keys::tmpname, trimmed_name(view->input_text(inp_quest_name)));
  auto r = send(requests_.chkuser_guest(device_.id));
  if (r) co_await *r;
  const auto reply = r ? online::classify(*r, words::chkuser) : online::reply_class{};
  if (reply.failed()) {
    view->show_alert_msg(sync_texts::no_server);
    unlock(true);
  } else if (reply.is("found")) {
    // Awaited rather than started apart, so `guest_run_` counts as running until the whole chain
    // ends and `login_quest` keeps refusing presses meanwhile.
    co_await get_data_pl_enum(true);
  } else if (reply.is("not_found")) {
    co_await crt_user_enum(true);
  } else if (reply.is("banned")) {
    unlock(true);
    show_ban_panel();
  } else {
    view->show_alert_msg(sync_texts::unknown_error);
    unlock(true);
  }
}

engine::task menu_sync::crt_user_enum(bool is_quest) {
  if (!view) co_return;
  view->show_alert_msg(sync_texts::creating_account);
  auto& p = prefs();
  // The profile already on the device goes along with the new account, so the record is downloaded
  // only after the server has answered.
  auto r = send(requests_.crtuser(p.get_string(keys::tmpemail), p.get_string(keys::tmpname), device_.model,
                                  device_.memory_mb, online::profile_string(p), device_.id));
  if (r) co_await *r;
  const auto reply = r ? online::classify(*r, words::crtuser) : online::reply_class{};
  if (reply.failed()) {
    view->show_alert_msg(sync_texts::no_server);
    unlock(is_quest);
  } else if (reply.is("found") || reply.is("user_created")) {
    co_await get_data_pl_enum(is_quest);
  } else {
    // "error", or a reply the server should never give: either way no account was made.
    view->show_alert_msg(sync_texts::unknown_error);
    unlock(is_quest);
  }
}

engine::task menu_sync::get_data_pl_enum(bool is_quest) {
  if (!view) co_return;
  view->show_alert_msg(sync_texts::receiving_data);
  auto r = send(requests_.getdatapl(prefs().get_string(keys::tmpemail)));
  if (r) co_await *r;
  // Separates a request that failed from an answer that is not JSON, because the player gets a
  // different message for each.
  switch (r ? online::check_json(*r) : online::json_reply::failed) {
    case online::json_reply::failed:
      unlock(is_quest);
      view->show_alert_msg(sync_texts::no_server);
      co_return;
    case online::json_reply::invalid:
      view->show_alert_msg(sync_texts::invalid_data);
      unlock(is_quest);
      co_return;
    case online::json_reply::valid:
      break;
  }
  const auto record = online::parse_data_pl(r->text());
  if (!record) {
    // Valid JSON of the wrong shape: the device's profile stays as it was.
    log_error("menu_sync: the profile record does not map: " + record.error);
    view->show_alert_msg(sync_texts::invalid_data);
    unlock(is_quest);
    co_return;
  }
  // Written before the ban is looked at, so a banned player's record is stored as well; the ban
  // then ends the task without the main panel or a new update date.
  write_record(*record.value, is_quest);
  if (record.value->ban == 1) {
    unlock(is_quest);
    show_ban_panel();  // flushes what was written
    co_return;
  }
  // Set ahead of the flush so that the date reaches the disk together with the profile it belongs
  // to.
  prefs().set_string(keys::last_time_update, engine::platform::persian_date());
  // The downloaded profile must be on disk before the player is told it arrived.
  flush();
  view->show_alert_msg(sync_texts::data_received);
  view->show_panel(panel_main);
  view->set_txt_pl_name();
  view->set_all_txtinlvl();
  view->set_txt_money();
  view->set_txt_diamonds();
}

void menu_sync::write_record(const online::data_pl& r, bool is_quest) {
  auto& p = prefs();
  p.set_int(keys::uid, r.uid);
  p.set_string(keys::email, p.get_string(keys::tmpemail));
  p.set_string(keys::name, r.displayname);
  sc::SetSecureInt(p, keys::all_diamonds, r.diamonds);
  sc::SetSecureInt(p, keys::money, r.money);
  sc::SetSecureInt(p, keys::lvlcanplay, r.lastlvl);
  // Each table entry pairs a missile id with a pointer to the record's member, so one loop stores
  // all the listed stocks.
  for (const auto& s : online::data_pl_stocks) sc::SetSecureInt(p, keys::missile_stock(s.missile_id), r.*s.field);
  // This stock is optional in the record; when it is absent, the stored count stays as it is.
  if (r.tochka) sc::SetSecureInt(p, keys::missile_stock("tochka"), *r.tochka);
  sc::SetSecureInt(p, keys::allslot, r.allslot);
  sc::SetSecureInt(p, keys::ban, r.ban);
  p.set_int(keys::tmp_all_diamonds, r.diamonds);
  p.set_int(keys::myselectedlvl, r.lastlvl);
  if (view) view->set_txt_last_mission();
  set_star_from_sv(r.lvl_data);
  // Either mark is enough for `upload_if_account` to upload. An account sign-in clears the guest
  // mark; a guest sign-in leaves `singup` untouched.
  if (is_quest) {
    p.set_int(keys::quest, 1);
  } else {
    p.set_int(keys::quest, 0);
    p.set_int(keys::singup, 1);
  }
}

void menu_sync::set_star_from_sv(std::string_view text) {
  // Cleared first so that stars of an earlier download cannot be written again. An empty text then
  // writes nothing, and the stored stars stand.
  lvl_diamond_.clear();
  if (text.empty()) return;
  // With exceptions off, broken text yields a discarded value, which is not an object, so the next
  // test catches it along with arrays and plain numbers.
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) {
    log_error("menu_sync: the downloaded star map is not a JSON object; no stars are written");
    return;
  }
  for (const auto& [name, value] : doc.items()) {
    const auto level = level_number(name);
    // A bad entry is skipped by itself and does not spoil the rest: {"3":2,"07":1,"4":5} stores
    // two stars for level 3 and nothing else. Levels the map does not name keep their stored
    // stars.
    if (!level || !value.is_number_integer()) continue;
    // Read as 64 bits so that the range test runs before the narrowing to int; a huge number is
    // skipped instead of wrapping into 0 to 3.
    const auto stars = value.get<int64_t>();
    if (stars < 0 || stars > 3) continue;
    lvl_diamond_[*level] = static_cast<int>(stars);
  }
  for (const auto& [level, stars] : lvl_diamond_) sc::SetSecureInt(prefs(), keys::level_stars(level), stars);
}

// --- the sync of the menu's start ---

void menu_sync::chknetfirst() { start_task(chknetfirst_enum(), "chknetfirst_enum"); }

engine::task menu_sync::chknetfirst_enum() {
  if (view) view->set_txt_pl_name();
  // The selection returns to the highest playable level before the labels are refreshed. They show
  // the device's own values at once, without waiting for the upload below.
  prefs().set_int(keys::myselectedlvl, prefs().get_int(keys::lvlcanplay));
  if (view) {
    view->set_txt_last_mission();
    view->set_txt_diamonds();
    view->set_txt_money();
  }
  co_await upload_enum();
}

void menu_sync::upload_if_account() {
  if (prefs().get_int(keys::quest) == 1 || prefs().get_int(keys::singup) == 1)
    start_task(upload_enum(), "upload_profile");
}

engine::task menu_sync::upload_enum() {
  auto& p = prefs();
  auto r = send(requests_.uptpl(p.get_string(keys::email), device_.model, online::profile_string(p), device_.id));
  if (!r) co_return;
  co_await *r;
  const auto reply = online::classify(*r, words::uptpl);
  // A failed upload stays silent and leaves the last update date alone, so that date tells of the
  // last exchange that worked.
  if (reply.failed()) co_return;
  // The server answers "banned"; "ban" is the word of the leaderboard's upload. Both mean it.
  if (reply.is("banned") || reply.is("ban")) {
    prefs().set_int(keys::ban, 1);
    // The panel's own upload carries the flag; its answer, "banned" again, must start no other.
    if (view && !view->panel_ban_shown()) show_ban_panel();
    co_return;
  }
  prefs().set_string(keys::last_time_update, engine::platform::persian_date());
  if (view) view->set_txt_pl_name();
}

// The order matters: the panel is shown first because the upload started at the end checks
// `panel_ban_shown` when its own "banned" comes back, and the flag is stored and flushed before
// that upload reads the profile.
void menu_sync::show_ban_panel() {
  if (view) view->show_panel_ban();
  prefs().set_int(keys::ban, 1);
  flush();
  chknetfirst();
}

void menu_sync::chkupdateavaible() { start_task(uptavaible(), "uptavaible"); }

engine::task menu_sync::uptavaible() {
  auto r = send(requests_.uptavaible());
  if (!r) co_return;
  co_await *r;
  if (online::classify(*r, {}).failed()) co_return;
  // The reply's text is weighed against the running app's version. A failed request shows nothing,
  // so being offline does not raise the update panel.
  if (view && update_available(engine::platform::app_version(), r->text())) view->show_panel_update();
}

}  // namespace game
