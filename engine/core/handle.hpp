#pragma once
// Weak handles with a generation check. Anything that may be destroyed is reached through a
// handle; `if (auto* p = h.get())` is the null-or-destroyed test. A slot's generation moves on
// when its occupant is destroyed, so an old handle can never see the slot's next occupant.
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class object;
class component;

class slot_table {
public:
  struct id {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 never names a live slot: a default handle is null
  };

  id add(void* p) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<uint32_t>(slots_.size());
      slots_.push_back({nullptr, 0});
    }
    slot& s = slots_[index];
    s.ptr = p;
    s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
    return {index, s.generation};
  }

  // The handle dies now; the slot is reused only after release().
  void invalidate(id h) {
    assert(h.index < slots_.size() && slots_[h.index].generation == h.generation);
    slots_[h.index].ptr = nullptr;
  }

  void release(id h) {
    assert(h.index < slots_.size());
    slots_[h.index].ptr = nullptr;
    free_.push_back(h.index);
  }

  void* get(id h) const {
    if (h.generation == 0 || h.index >= slots_.size()) return nullptr;
    const slot& s = slots_[h.index];
    return s.generation == h.generation ? s.ptr : nullptr;
  }

private:
  struct slot {
    void* ptr;
    uint32_t generation;
  };
  std::vector<slot> slots_;
  std::vector<uint32_t> free_;
};

// ref<object> or ref<T> for a component type T. Copyable, comparable, never owning.
template <class T>
class ref {
public:
  ref() = default;
  ref(const slot_table* table, slot_table::id id) : table_(table), id_(id) {}

  T* get() const {
    if (!table_) return nullptr;
    void* p = table_->get(id_);
    if (!p) return nullptr;
    if constexpr (std::is_same_v<T, object>) {
      return static_cast<object*>(p);
    } else {
      static_assert(std::is_base_of_v<component, T>, "ref<T> names an object or a component");
      return static_cast<T*>(static_cast<component*>(p));
    }
  }
  T* operator->() const {
    T* p = get();
    assert(p && "dereferenced a destroyed or null handle");
    return p;
  }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ref& o) const {
    return table_ == o.table_ && id_.index == o.id_.index && id_.generation == o.id_.generation;
  }

  // A handle to a base class of the same component.
  template <class U>
    requires std::is_base_of_v<U, T>
  operator ref<U>() const { return ref<U>(table_, id_); }

  slot_table::id raw() const { return id_; }
  const slot_table* table() const { return table_; }

private:
  const slot_table* table_ = nullptr;
  slot_table::id id_{};
};

}  // namespace engine
