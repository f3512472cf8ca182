#include "game/online/profile_wire.hpp"

#include "engine/net/form.hpp"
#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game::online {

std::string profile_member::profile_key() const { return stock ? keys::missile_stock(key) : std::string(key); }

std::string profile_string(const engine::pref_store& prefs) {
  std::string out;
  for (const auto& m : profile_int_members) {
    out.append("&").append(m.wire).append("=");
    out += std::to_string(prefs.get_int(m.profile_key()));
  }
  out += "&lvl_data=" + engine::form_encode(safe_calculator::get_lvl_diamonds(prefs));
  out += "&alltoken=" + engine::form_encode(prefs.get_string(all_token_key));
  out += "&ban=" + std::to_string(prefs.get_int(keys::ban));
  return out;
}

parse_result<data_pl> parse_data_pl(std::string_view text) {
  return parse_document<data_pl>(text, [](const nlohmann::json& doc, std::vector<field_error>& errors) {
    data_pl d;
    json_read::object_reader r(doc, "", errors);
    if (!r.ok()) return d;
    r.field("uid", d.uid);
    r.field("displayname", d.displayname, true);
    r.field("diamonds", d.diamonds);
    r.field("money", d.money);
    r.field("lastlvl", d.lastlvl);
    for (const auto& s : data_pl_stocks) r.field(s.member, d.*s.field);
    r.field("allslot", d.allslot);
    r.field("lvl_data", d.lvl_data, true);
    r.field("ban", d.ban);
    return d;
  });
}

}  // namespace game::online
