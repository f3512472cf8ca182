#pragma once
// Components a system keeps in the order they joined it (canvases, navigation agents), where
// one may leave and join again many times a second. Leaving costs nothing: the member's mark
// goes back to 0 and its entry goes stale, to be swept once the list has doubled since the last
// sweep. Joining again puts a member at the end, as a fresh entry.
//
// T keeps the mark in a member `uint64_t listing_` (0 while out) and befriends join_list<T>.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/handle.hpp"

namespace engine {

template <class T>
class join_list {
public:
  struct entry {
    ref<T> member;
    uint64_t listing;
  };

  // False when `c` is in already.
  bool join(T& c) {
    if (c.listing_) return false;
    if (entries_.size() >= 2 * swept_size_ + 64) {
      std::erase_if(entries_, [this](const entry& e) { return !current(e); });
      swept_size_ = entries_.size();
    }
    c.listing_ = next_++;
    entries_.push_back({c.template handle<T>(), c.listing_});
    return true;
  }
  static void leave(T& c) { c.listing_ = 0; }
  static bool joined(const T& c) { return c.listing_ != 0; }

  // The member of `e` while it is alive and has not left since.
  static T* current(const entry& e) {
    T* c = e.member.get();
    return c && c->listing_ == e.listing ? c : nullptr;
  }
  // Every entry, stale ones too (current() tells); a walk that may make members join holds a
  // copy or walks by index.
  const std::vector<entry>& entries() const { return entries_; }

  // Every member leaves; the members, in order.
  std::vector<T*> clear() {
    std::vector<T*> out;
    for (const entry& e : entries_)
      if (T* c = current(e)) {
        c->listing_ = 0;
        out.push_back(c);
      }
    entries_.clear();
    swept_size_ = 0;
    return out;
  }

private:
  std::vector<entry> entries_;
  std::size_t swept_size_ = 0;  // entries_ after the last sweep
  uint64_t next_ = 1;
};

}  // namespace engine
