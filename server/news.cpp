/*
 * Checks operator-written announcements and news records, and renders them in the two forms the
 * game reads. The check functions gather readable problems in a list, so an operator sees them
 * together. An announcement becomes one line of "*"-separated fields, which
 * read_announcement_reply splits back; that is why check_announcement refuses a "*" in the fields.
 * News records become a JSON array.
 */
#include "server/news.hpp"

#include <nlohmann/json.hpp>

#include "protocol/form.hpp"
#include "server/package.hpp"

namespace separ::server {
namespace {

size_t utf8_chars(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

// Valid UTF-8 with no control characters but line breaks.
bool printable_text(std::string_view s) {
  // form_encode escapes whatever form_decode would misread, so the round trip can fail only on the
  // bytes themselves: invalid UTF-8 or a NUL.
  if (!protocol::form_decode(protocol::form_encode(s))) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7f) return false;
  }
  return true;
}

void check_text(std::string_view text, std::vector<std::string>& out) {
  if (text.empty()) out.push_back("the text is empty");
  else if (!printable_text(text)) out.push_back("the text must be UTF-8 without control characters");
  else if (utf8_chars(text) > news_text_chars) out.push_back("the text is longer than 2000 characters");
}

}  // namespace

bool is_web_link(std::string_view link) {
  std::string_view rest;
  // The scheme must be in lower case. On a shorter text substr returns what there is, so short
  // input falls through to false.
  if (link.substr(0, 7) == "http://") rest = link.substr(7);
  else if (link.substr(0, 8) == "https://") rest = link.substr(8);
  else return false;
  if (link.size() > 2000) return false;
  for (char c : link)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '"' || c == '<' ||
        c == '>' || c == '\\')
      return false;
  // The host ends at the first "/", "?" or "#", or is the whole rest when there is none:
  // example.org/a gives example.org. An "@" in it would put a user name before the real host, and
  // a leading ":" would mean a port without a host.
  const auto host_end = rest.find_first_of("/?#");
  const auto host = rest.substr(0, host_end);
  return !host.empty() && host.find('@') == std::string_view::npos && host.front() != ':' && host.front() != '.';
}

std::vector<std::string> check_announcement(const announcement& a, std::string_view game_package) {
  std::vector<std::string> out;
  for (const auto* f : {&a.text, &a.link, &a.package_id})
    if (f->find('*') != std::string::npos) {
      // One message covers all three fields, so the loop stops at the first hit.
      out.push_back("no field may hold a \"*\": the game splits the announcement at it");
      break;
    }
  check_text(a.text, out);
  if (a.link != no_link && !is_web_link(a.link)) out.push_back("the link must be \"nolink\" or an http(s) address");
  if (a.package_id == no_package) return out;
  if (!is_package_id(a.package_id))
    out.push_back("the package id must be an application id like org.example.app, or \"no\"");
  else if (a.package_id == game_package)
    out.push_back("the package id is the game's own: the game never shows an announcement of itself");
  return out;
}

std::vector<std::string> check_news(const news_record& n) {
  std::vector<std::string> out;
  check_text(n.text, out);
  if (!n.link.empty() && !is_web_link(n.link)) out.push_back("the link must be an http(s) address");
  if (n.personal && n.target_uid <= 0) out.push_back("a personal record needs an account");
  return out;
}

std::string announcement_reply(const std::vector<announcement>& newest_first) {
  if (newest_first.empty()) return "no";
  const auto& a = newest_first.front();
  return std::to_string(a.number) + "*" + a.text + "*" + a.link + "*" + a.package_id;
}

std::optional<announcement> read_announcement_reply(std::string_view reply) {
  std::vector<std::string_view> f;
  size_t pos = 0;
  while (true) {
    const auto star = reply.find('*', pos);
    // Empty fields count too: "5*hi**no" gives four fields, the third empty, while "no" gives one
    // and is refused below.
    f.push_back(reply.substr(pos, star == std::string_view::npos ? std::string_view::npos : star - pos));
    if (star == std::string_view::npos) break;
    pos = star + 1;
  }
  // Eighteen digits stay below 10^18, so the sum in the loop cannot overflow int64_t.
  if (f.size() != 4 || f[0].empty() || f[0].size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : f[0]) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return announcement{n, std::string(f[1]), std::string(f[2]), std::string(f[3])};
}

std::string news_json(const std::vector<news_record>& records, std::string_view package_name) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& n : records) {
    nlohmann::ordered_json j;
    j["uid"] = n.id;
    j["nm_news"] = n.id;
    j["dm"] = n.personal ? 1 : 0;
    // A record that is not personal carries 0 here, whatever target_uid holds.
    j["id"] = n.personal ? n.target_uid : 0;
    j["packagename"] = std::string(package_name);
    j["text"] = n.text;
    j["have_link"] = n.link.empty() ? 0 : 1;
    j["linkpath"] = n.link;
    arr.push_back(std::move(j));
  }
  // Records are checked when written; a byte that is not UTF-8 anyway must not end the reply.
  return arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace separ::server
