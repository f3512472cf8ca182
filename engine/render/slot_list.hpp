#pragma once
// A vector with stable handles: removing an entry never moves the others, and a handle to
// a removed entry stays detectably dead (its generation no longer matches) after the slot
// is reused.

#include <cassert>
#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

struct slot_handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 never names a live entry
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(slot_handle, slot_handle) = default;
};

template <class T>
class slot_list {
 public:
  slot_handle add(T value) {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    auto& s = slots_[index];
    s.generation = next_generation(s.generation);
    s.value.emplace(std::move(value));
    ++count_;
    return {index, s.generation};
  }

  T* get(slot_handle h) {
    if (h.index >= slots_.size()) return nullptr;
    auto& s = slots_[h.index];
    return (s.generation == h.generation && s.value) ? &*s.value : nullptr;
  }
  const T* get(slot_handle h) const { return const_cast<slot_list*>(this)->get(h); }

  // Removing a dead handle is a no-op, so owners may remove unconditionally on teardown.
  bool remove(slot_handle h) {
    if (!get(h)) return false;
    slots_[h.index].value.reset();
    free_.push_back(h.index);
    --count_;
    return true;
  }

  void clear() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].value) {
        slots_[i].value.reset();
        free_.push_back(i);
      }
    }
    count_ = 0;
  }

  std::size_t size() const { return count_; }

  template <class F>
  void for_each(F&& f) {
    for (auto& s : slots_) if (s.value) f(*s.value);
  }
  template <class F>
  void for_each(F&& f) const {
    for (const auto& s : slots_) if (s.value) f(*s.value);
  }

 private:
  static std::uint32_t next_generation(std::uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }
  struct slot {
    std::uint32_t generation = 0;
    std::optional<T> value;
  };
  std::vector<slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t count_ = 0;
};

}  // namespace engine
