/*
 * Carries the player's profile between the device's preferences and the server: profile_string
 * gathers the stored integers, level data, tokens and ban flag into upload text, while
 * parse_data_pl maps the server's JSON record to a data_pl. The two directions share no state.
 */
#include "game/online/profile_wire.hpp"

#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"

namespace game::online {

std::string profile_key(const separ::protocol::profile_member& m) {
  return m.stock ? keys::missile_stock(m.key) : std::string(m.key);
}

std::string profile_string(const engine::pref_store& prefs) {
  separ::protocol::profile_ints ints{};
  // Slot i must hold the value of profile_members[i], since the array carries no names of its own.
  for (size_t i = 0; i < ints.size(); ++i)
    ints[i] = prefs.get_int(profile_key(separ::protocol::profile_members[i]));
  return separ::protocol::build_profile_string(ints, safe_calculator::get_lvl_diamonds(prefs),
                                               prefs.get_string(all_token_key), prefs.get_int(keys::ban));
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
    // Presence is tested first so that an absent stock stays nullopt, while a sent 0 is stored as
    // 0.
    if (r.member("tochka")) {
      int32_t tochka = 0;
      r.field("tochka", tochka);
      d.tochka = tochka;
    }
    return d;
  });
}

}  // namespace game::online
