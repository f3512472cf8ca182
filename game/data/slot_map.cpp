/*
 * Turns the stored missile choice into an ordered map and back, and applies the rules for changing
 * it. Reading repairs whatever text it gets, so later edits work on a full set of slots. All state
 * lives in the map the caller passes, and storing it after an edit is the caller's job.
 */
#include "game/data/slot_map.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

namespace game::hud {

slot_map first_slot_layout() {
  slot_map m;
  for (int32_t k = 0; k < slot_count; ++k) m[k] = empty_slot;
  m[0] = 0;
  return m;
}

slot_map read_slot_map(std::string_view text, size_t kinds) {
  // Checking with accept first keeps parse from throwing on malformed text.
  if (!nlohmann::json::accept(text)) return first_slot_layout();
  const auto doc = nlohmann::json::parse(text);
  if (!doc.is_object()) return first_slot_layout();
  slot_map m;
  std::set<int32_t> taken;
  for (int32_t k = 0; k < slot_count; ++k) {
    int32_t v = empty_slot;
    auto it = doc.find(std::to_string(k));
    if (it != doc.end() && it->is_number_integer()) {
      const int64_t raw = it->get<int64_t>();
      // With 5 kinds, {"0":2,"1":2,"2":9} fills only slot 0: the second 2 is already taken and 9
      // is out of range.
      if (raw >= 0 && uint64_t(raw) < kinds && !taken.count(int32_t(raw))) v = int32_t(raw);
    }
    if (v != empty_slot) taken.insert(v);
    m[k] = v;
  }
  return m;
}

std::string write_slot_map(const slot_map& m) {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [k, v] : m) doc[std::to_string(k)] = v;
  return doc.dump();
}

bool is_chosen(const slot_map& m, int32_t kind) {
  return std::any_of(m.begin(), m.end(), [kind](const auto& s) { return s.second == kind; });
}

bool is_count_validate(const slot_map& m) {
  return std::count_if(m.begin(), m.end(), [](const auto& s) { return s.second != empty_slot; }) > 1;
}

void compact(slot_map& m) {
  std::vector<int32_t> chosen;
  for (const auto& [k, v] : m)
    if (v != empty_slot) chosen.push_back(v);
  std::sort(chosen.begin(), chosen.end());
  size_t next = 0;
  // Slots holding 5, -1, 2 become 2, 5, -1.
  for (auto& [k, v] : m) v = next < chosen.size() ? chosen[next++] : empty_slot;
}

void choose_item(slot_map& m, int32_t nm) {
  // The full-map case below writes through rbegin, which needs at least one slot.
  if (m.empty()) return;
  if (!is_chosen(m, nm)) {
    for (auto& [k, v] : m)
      if (v == empty_slot) {
        v = nm;
        return;
      }
    m.rbegin()->second = nm;
    return;
  }
  if (!is_count_validate(m)) return;
  for (auto& [k, v] : m)
    if (v == nm) {
      v = empty_slot;
      return;
    }
}

std::vector<int32_t> launcher_kinds(const slot_map& m, lvl_design::chalesh_mode mode, size_t kinds) {
  using cm = lvl_design::chalesh_mode;
  if (mode == cm::victory) return {};
  if (mode == cm::commonder) return kinds > 0 ? std::vector<int32_t>{0} : std::vector<int32_t>{};
  std::vector<int32_t> out;
  // The range check also covers the fallback layout, which names kind 0 even when `kinds` is 0.
  for (const auto& [k, v] : m)
    if (v != empty_slot && size_t(v) < kinds) out.push_back(v);
  return out;
}

}  // namespace game::hud
