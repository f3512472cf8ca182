#pragma once
// Repeating calls keyed by the member function they call, in game time.
//
// A series belongs to the component whose method it calls, whoever starts it. Two starts of the
// same method run two independent series; cancelling a method stops every series of it on that
// component. A first delay of 0 makes the first call in the same frame. A paused clock (time
// scale 0) holds every series.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class component;
class game_clock;
class logger;

struct method_key {
  std::type_index type = typeid(void);
  std::array<unsigned char, 16> bytes{};

  template <class T>
  static method_key of(void (T::*m)()) {
    static_assert(sizeof(m) <= 16, "member function pointers of this ABI fit 16 bytes");
    method_key k;
    k.type = typeid(m);
    std::memcpy(k.bytes.data(), &m, sizeof(m));
    return k;
  }
  bool operator==(const method_key& o) const { return type == o.type && bytes == o.bytes; }
};

class repeat_scheduler {
public:
  // period <= 0 makes a single call (an invoke).
  void add(component* target, method_key key, std::function<void()> call, double due, double period);
  void cancel(const component* target, const method_key& key);
  void cancel_all(const component* target);
  bool active(const component* target, const method_key& key) const;
  size_t count() const { return entries_.size(); }

  // Runs every call that is due, earliest first; a call that was due several times in one frame
  // (a period shorter than the frame) runs that many times.
  void tick(const game_clock& clock, logger& log);

private:
  struct entry {
    component* target;
    method_key key;
    std::function<void()> call;
    double due;
    double period;
    uint32_t turn = 0;  // bumped as the call moves to its next due time
    bool cancelled = false;
  };
  // A place in the queue: current while `turn` is its series' turn and the series runs.
  struct queued {
    double due;
    uint64_t serial;
    uint32_t turn;
  };
  void push(uint64_t serial, const entry& e);
  void mark_cancelled(uint64_t serial, entry& e);
  // Drops queue places that are no longer current from the front; the earliest series left.
  std::unordered_map<uint64_t, entry>::iterator earliest();

  // By serial, the order the series were started in. Cancelled ones stay until the end of the
  // next tick, as count() tells.
  std::unordered_map<uint64_t, entry> entries_;
  // A heap with the earliest due time on top, ties to the series started first.
  std::vector<queued> queue_;
  // Each target's series, ascending serials, so that cancelling touches only its own.
  std::unordered_map<const component*, std::vector<uint64_t>> by_target_;
  std::vector<uint64_t> cancelled_;
  uint64_t next_serial_ = 1;
  bool ticking_ = false;
};

}  // namespace engine
