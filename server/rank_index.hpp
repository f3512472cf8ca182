#pragma once
// The leaderboard in memory: every account on it in one total order (stars descending, then
// money descending, then account id ascending), kept in a treap whose nodes count their
// subtrees, so a player's rank and the top rows cost O(log n). Safe to use from several
// threads: readers share, writers exclude.
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "server/storage.hpp"

namespace separ::server {

class rank_index {
 public:
  struct ranked {
    size_t rank = 0;  // 1 = first
    board_entry entry;
  };

  // Replaces everything (start-up, from the database).
  void rebuild(const std::vector<board_entry>& entries);
  // Adds the account or moves it to its new place.
  void upsert(const board_entry& e);
  void erase(int64_t uid);

  std::optional<ranked> find(int64_t uid) const;
  // The first n in order.
  std::vector<board_entry> top(size_t n) const;
  size_t size() const;

 private:
  struct key {
    int32_t diamonds = 0;
    int32_t money = 0;
    int64_t uid = 0;
  };
  struct node {
    key k;
    uint64_t priority = 0;
    int32_t left = -1, right = -1;
    uint32_t count = 1;
  };
  static bool before(const key& a, const key& b);
  static uint64_t priority_of(int64_t uid);

  uint32_t count(int32_t n) const { return n < 0 ? 0 : nodes_[static_cast<size_t>(n)].count; }
  void pull(int32_t n);
  // Splits t into the nodes before k and the rest.
  void split(int32_t t, const key& k, int32_t& l, int32_t& r);
  int32_t merge(int32_t l, int32_t r);
  int32_t erase_key(int32_t t, const key& k);
  void insert_locked(const board_entry& e);
  void erase_locked(int64_t uid);
  size_t rank_of(const key& k) const;

  mutable std::shared_mutex mu_;
  std::vector<node> nodes_;
  std::vector<int32_t> free_;
  int32_t root_ = -1;
  std::unordered_map<int64_t, board_entry> entries_;
};

}  // namespace separ::server
