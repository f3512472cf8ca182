#include "engine/core/repeat.hpp"

#include <algorithm>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"

namespace engine {

void repeat_scheduler::add(component* target, method_key key, std::function<void()> call, double due,
                           double period) {
  entries_.push_back({next_serial_++, target, std::move(key), std::move(call), due, period});
}

void repeat_scheduler::cancel(const component* target, const method_key& key) {
  for (auto& e : entries_)
    if (e.target == target && e.key == key) e.cancelled = true;
}

void repeat_scheduler::cancel_all(const component* target) {
  for (auto& e : entries_)
    if (e.target == target) e.cancelled = true;
}

bool repeat_scheduler::active(const component* target, const method_key& key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const entry& e) {
    return !e.cancelled && e.target == target && e.key == key;
  });
}

void repeat_scheduler::tick(const game_clock& clock, logger& log) {
  if (ticking_) return;
  ticking_ = true;
  while (true) {
    // The earliest due call first; ties go to the series started first.
    entry* next = nullptr;
    for (auto& e : entries_)
      if (!e.cancelled && clock.reached(e.due) &&
          (!next || e.due < next->due || (e.due == next->due && e.serial < next->serial)))
        next = &e;
    if (!next) break;
    auto call = next->call;  // the call may add series and so move the vector
    if (next->period > 0)
      next->due += next->period;
    else
      next->cancelled = true;
    try {
      call();
    } catch (...) {
      // The series goes on: one bad call must not silently stop, say, a spawner for good.
      log.exception("repeating call", std::current_exception());
    }
  }
  std::erase_if(entries_, [](const entry& e) { return e.cancelled; });
  ticking_ = false;
}

}  // namespace engine
