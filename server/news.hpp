#pragma once
// News records and announcements: what an operator may write, and the forms the game reads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage.hpp"

namespace separ::server {

inline constexpr std::string_view no_link = "nolink";
// The package field of an announcement that is about no application.
inline constexpr std::string_view no_package = "no";
inline constexpr size_t news_text_chars = 2000;

// An http or https address of printable ASCII with a host; nothing else the game would open.
bool is_web_link(std::string_view link);

// The problems of a record before it is stored (empty: none). The announcement travels as
// "*"-separated fields, so no field may hold a "*"; it must announce another application than
// the game itself (the game hides announcements of its own package).
std::vector<std::string> check_announcement(const announcement& a, std::string_view game_package);
std::vector<std::string> check_news(const news_record& n);

// "number*text*link*package"; "no" when there is nothing to announce.
std::string announcement_reply(const std::vector<announcement>& newest_first);
// How the game splits it: exactly four fields, the first a decimal number.
std::optional<announcement> read_announcement_reply(std::string_view reply);

// The news list: dm and have_link integers; a personal record's id is the account's uid.
std::string news_json(const std::vector<news_record>& records, std::string_view package_name);

}  // namespace separ::server
