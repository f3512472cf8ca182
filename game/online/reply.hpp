#pragma once
// How the client flows read a reply. A request that got no reply or an HTTP error status has
// failed; anything else is the reply text, compared with the words a flow expects by exact,
// case-sensitive equality of the whole text ("found\n" is not "found").
#include <array>
#include <span>
#include <string_view>

#include "engine/net/web_system.hpp"

namespace game::online {

enum class reply_kind {
  failed,  // connection error or HTTP error status: the flow shows its connection message
  word,    // the whole text is one of the expected words
  other,   // a reply, but none of the expected words (or not text at all)
};

struct reply_class {
  reply_kind kind = reply_kind::failed;
  std::string_view word;  // the expected word matched; points into the caller's word list
  bool is(std::string_view w) const { return kind == reply_kind::word && word == w; }
  bool failed() const { return kind == reply_kind::failed; }
};

// A data error (a 2xx reply that is not UTF-8 text) is a reply that matches no word: "other".
reply_class classify(engine::web_outcome outcome, std::string_view text, std::span<const std::string_view> expected);
reply_class classify(const engine::web_request& r, std::span<const std::string_view> expected);

// A JSON reply: failed, or not exactly one JSON value (ValidateJSON), or ready to map.
enum class json_reply { failed, invalid, valid };
json_reply check_json(engine::web_outcome outcome, std::string_view text);
json_reply check_json(const engine::web_request& r);

// The words each endpoint answers with.
namespace words {
inline constexpr std::array<std::string_view, 3> chkuser = {"found", "not_found", "banned"};
inline constexpr std::array<std::string_view, 3> crtuser = {"found", "user_created", "error"};
inline constexpr std::array<std::string_view, 1> link = {"updated"};
inline constexpr std::array<std::string_view, 2> changename = {"update", "notfound"};
inline constexpr std::array<std::string_view, 2> uptpl = {"banned", "ban"};
inline constexpr std::array<std::string_view, 2> getcode = {"successfully", "cant"};
inline constexpr std::array<std::string_view, 1> havenews = {"no"};
inline constexpr std::array<std::string_view, 1> get_data = {"no_save"};
inline constexpr std::array<std::string_view, 1> chk_file = {"select file"};
}  // namespace words

}  // namespace game::online
