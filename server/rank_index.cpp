/*
 * Keeps the leaderboard in two linked structures: a treap in nodes_, joined by index and ordered
 * by score, and the entries_ map from account id to row. Each account has one node and one map
 * entry, and the node's key must match the scores in the map, since erasing looks the node up by
 * them. Writers take the mutex in the public methods and then call the _locked helpers; readers
 * take it shared.
 */
#include "server/rank_index.hpp"

#include <cassert>
#include <mutex>

namespace separ::server {

bool rank_index::before(const key& a, const key& b) {
  if (a.diamonds != b.diamonds) return a.diamonds > b.diamonds;
  if (a.money != b.money) return a.money > b.money;
  return a.uid < b.uid;
}

// A fixed mix of the id instead of a random draw: the same accounts always give the same tree,
// and the index keeps no generator state.
uint64_t rank_index::priority_of(int64_t uid) {
  uint64_t z = static_cast<uint64_t>(uid) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Recomputes a count from the children, so it must run after their own counts are right and after
// any link of n changes.
void rank_index::pull(int32_t n) {
  auto& x = nodes_[static_cast<size_t>(n)];
  x.count = 1 + count(x.left) + count(x.right);
}

// A node whose key equals k goes to the right. Only links change and nodes_ does not grow, so the
// reference x stays valid through the recursion.
void rank_index::split(int32_t t, const key& k, int32_t& l, int32_t& r) {
  if (t < 0) {
    l = r = -1;
    return;
  }
  auto& x = nodes_[static_cast<size_t>(t)];
  if (before(x.k, k)) {
    int32_t rl, rr;
    split(x.right, k, rl, rr);
    nodes_[static_cast<size_t>(t)].right = rl;
    l = t;
    r = rr;
  } else {
    int32_t ll, lr;
    split(x.left, k, ll, lr);
    nodes_[static_cast<size_t>(t)].left = lr;
    l = ll;
    r = t;
  }
  pull(t);
}

// Needs every key in l to come before every key in r. The higher priority becomes the root, which
// keeps the heap order.
int32_t rank_index::merge(int32_t l, int32_t r) {
  if (l < 0) return r;
  if (r < 0) return l;
  if (nodes_[static_cast<size_t>(l)].priority > nodes_[static_cast<size_t>(r)].priority) {
    const int32_t m = merge(nodes_[static_cast<size_t>(l)].right, r);
    nodes_[static_cast<size_t>(l)].right = m;
    pull(l);
    return l;
  }
  const int32_t m = merge(l, nodes_[static_cast<size_t>(r)].left);
  nodes_[static_cast<size_t>(r)].left = m;
  pull(r);
  return r;
}

int32_t rank_index::erase_key(int32_t t, const key& k) {
  assert(t >= 0 && "erasing a key the tree does not hold");
  auto& x = nodes_[static_cast<size_t>(t)];
  if (!before(x.k, k) && !before(k, x.k)) {
    const int32_t joined = merge(x.left, x.right);
    free_.push_back(t);
    return joined;
  }
  if (before(k, x.k)) {
    const int32_t n = erase_key(x.left, k);
    nodes_[static_cast<size_t>(t)].left = n;
  } else {
    const int32_t n = erase_key(x.right, k);
    nodes_[static_cast<size_t>(t)].right = n;
  }
  pull(t);
  return t;
}

void rank_index::insert_locked(const board_entry& e) {
  const key k{e.diamonds, e.money, e.uid};
  int32_t id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  nodes_[static_cast<size_t>(id)] = node{k, priority_of(e.uid), -1, -1, 1};
  int32_t l, r;
  split(root_, k, l, r);
  root_ = merge(merge(l, id), r);
  entries_[e.uid] = e;
}

void rank_index::erase_locked(int64_t uid) {
  const auto it = entries_.find(uid);
  if (it == entries_.end()) return;
  // The key comes from the stored row, not from a new one, because the tree is still sorted by the
  // old scores.
  root_ = erase_key(root_, key{it->second.diamonds, it->second.money, uid});
  entries_.erase(it);
}

void rank_index::rebuild(const std::vector<board_entry>& entries) {
  std::unique_lock lock(mu_);
  nodes_.clear();
  free_.clear();
  entries_.clear();
  root_ = -1;
  nodes_.reserve(entries.size());
  entries_.reserve(entries.size());
  for (const auto& e : entries) {
    // An id listed twice ends with its last row instead of two nodes.
    erase_locked(e.uid);
    insert_locked(e);
  }
}

void rank_index::upsert(const board_entry& e) {
  std::unique_lock lock(mu_);
  erase_locked(e.uid);
  insert_locked(e);
}

void rank_index::erase(int64_t uid) {
  std::unique_lock lock(mu_);
  erase_locked(uid);
}

size_t rank_index::rank_of(const key& k) const {
  size_t ahead = 0;
  int32_t t = root_;
  while (t >= 0) {
    const auto& x = nodes_[static_cast<size_t>(t)];
    if (before(x.k, k)) {
      // x and its whole left subtree come before k; with 3 nodes on the left that is 4 players,
      // and the walk goes on to the right.
      ahead += count(x.left) + 1;
      t = x.right;
    } else {
      t = x.left;
    }
  }
  return ahead + 1;
}

std::optional<rank_index::ranked> rank_index::find(int64_t uid) const {
  std::shared_lock lock(mu_);
  const auto it = entries_.find(uid);
  if (it == entries_.end()) return std::nullopt;
  return ranked{rank_of({it->second.diamonds, it->second.money, uid}), it->second};
}

std::vector<board_entry> rank_index::top(size_t n) const {
  std::shared_lock lock(mu_);
  std::vector<board_entry> out;
  out.reserve(std::min(n, entries_.size()));
  std::vector<int32_t> stack;
  int32_t t = root_;
  // An in-order walk with its own stack, so it stops as soon as n rows are out.
  while ((t >= 0 || !stack.empty()) && out.size() < n) {
    while (t >= 0) {
      stack.push_back(t);
      t = nodes_[static_cast<size_t>(t)].left;
    }
    t = stack.back();
    stack.pop_back();
    out.push_back(entries_.at(nodes_[static_cast<size_t>(t)].k.uid));
    t = nodes_[static_cast<size_t>(t)].right;
  }
  return out;
}

size_t rank_index::size() const {
  std::shared_lock lock(mu_);
  return entries_.size();
}

}  // namespace separ::server
