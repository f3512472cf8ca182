/*
 * Sorts a finished web request into a few results the flows can branch on: classify matches the
 * text against expected words, check_json tests it as JSON. Both rule out failed requests first,
 * and their web_request overloads only unpack the request.
 */
#include "game/online/reply.hpp"

#include <cassert>

#include "game/data/json_read.hpp"

namespace game::online {

namespace {
// Pending counts as failed, so an unfinished request yields no word even where assert is compiled
// out.
bool failed(engine::web_outcome o) {
  return o == engine::web_outcome::connection_error || o == engine::web_outcome::protocol_error ||
         o == engine::web_outcome::pending;
}
}  // namespace

reply_class classify(engine::web_outcome outcome, std::string_view text, std::span<const std::string_view> expected) {
  if (failed(outcome)) return {reply_kind::failed, {}};
  if (outcome == engine::web_outcome::success)
    for (const auto w : expected)
      if (text == w) return {reply_kind::word, w};
  return {reply_kind::other, {}};
}

reply_class classify(const engine::web_request& r, std::span<const std::string_view> expected) {
  assert(r.ready() && "a reply is read only after the request has finished");
  return classify(r.outcome(), r.text(), expected);
}

json_reply check_json(engine::web_outcome outcome, std::string_view text) {
  if (failed(outcome)) return json_reply::failed;
  // The outcome is tested first, so ValidateJSON sees only the text of a successful reply.
  if (outcome != engine::web_outcome::success || !ValidateJSON(text)) return json_reply::invalid;
  return json_reply::valid;
}

json_reply check_json(const engine::web_request& r) {
  assert(r.ready() && "a reply is read only after the request has finished");
  return check_json(r.outcome(), r.text());
}

}  // namespace game::online
