#include "engine/core/repeat.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {
// The heap's order: the earliest due time on top, ties to the series started first.
struct later {
  template <class Q> bool operator()(const Q& a, const Q& b) const {
    return a.due > b.due || (a.due == b.due && a.serial > b.serial);
  }
};
}  // namespace

void repeat_scheduler::push(uint64_t serial, const entry& e) {
  // A due time that is not a number is never reached; it has no place in the order.
  if (std::isnan(e.due)) return;
  queue_.push_back({e.due, serial, e.turn});
  std::push_heap(queue_.begin(), queue_.end(), later{});
}

void repeat_scheduler::add(component* target, method_key key, std::function<void()> call, double due,
                           double period) {
  const uint64_t serial = next_serial_++;
  const entry& e =
      entries_.emplace(serial, entry{target, std::move(key), std::move(call), due, period}).first->second;
  by_target_[target].push_back(serial);
  push(serial, e);
}

void repeat_scheduler::mark_cancelled(uint64_t serial, entry& e) {
  if (e.cancelled) return;
  e.cancelled = true;
  cancelled_.push_back(serial);
}

void repeat_scheduler::cancel(const component* target, const method_key& key) {
  auto it = by_target_.find(target);
  if (it == by_target_.end()) return;
  for (uint64_t serial : it->second)
    if (entry& e = entries_.at(serial); e.key == key) mark_cancelled(serial, e);
}

void repeat_scheduler::cancel_all(const component* target) {
  auto it = by_target_.find(target);
  if (it == by_target_.end()) return;
  for (uint64_t serial : it->second) mark_cancelled(serial, entries_.at(serial));
}

bool repeat_scheduler::active(const component* target, const method_key& key) const {
  auto it = by_target_.find(target);
  if (it == by_target_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](uint64_t serial) {
    const entry& e = entries_.at(serial);
    return !e.cancelled && e.key == key;
  });
}

std::unordered_map<uint64_t, repeat_scheduler::entry>::iterator repeat_scheduler::earliest() {
  while (!queue_.empty()) {
    const queued& q = queue_.front();
    auto it = entries_.find(q.serial);
    if (it != entries_.end() && !it->second.cancelled && it->second.turn == q.turn) return it;
    std::pop_heap(queue_.begin(), queue_.end(), later{});
    queue_.pop_back();
  }
  return entries_.end();
}

void repeat_scheduler::tick(const game_clock& clock, logger& log) {
  if (ticking_) return;
  ticking_ = true;
  while (true) {
    // Due times only grow, so when the earliest has not come none has.
    auto it = earliest();
    if (it == entries_.end() || !clock.reached(it->second.due)) break;
    std::pop_heap(queue_.begin(), queue_.end(), later{});
    queue_.pop_back();
    const uint64_t serial = it->first;
    entry& e = it->second;
    if (e.period > 0) {
      e.due += e.period;
      ++e.turn;
      push(serial, e);
    } else {
      mark_cancelled(serial, e);
    }
    // Entries stay put until the end of the tick, so the call may add and cancel series.
    try {
      e.call();
    } catch (...) {
      // The series goes on: one bad call must not silently stop, say, a spawner for good.
      log.exception("repeating call", std::current_exception());
    }
  }
  for (uint64_t serial : cancelled_) {
    auto it = entries_.find(serial);
    auto& mine = by_target_[it->second.target];
    mine.erase(std::lower_bound(mine.begin(), mine.end(), serial));
    if (mine.empty()) by_target_.erase(it->second.target);
    entries_.erase(it);
  }
  cancelled_.clear();
  // Places left behind by cancelled series go when they reach the top; a queue grown well past
  // the series is rebuilt.
  if (queue_.size() > 2 * entries_.size() + 64) {
    queue_.clear();
    for (const auto& [serial, e] : entries_)
      if (!e.cancelled && !std::isnan(e.due)) queue_.push_back({e.due, serial, e.turn});
    std::make_heap(queue_.begin(), queue_.end(), later{});
  }
  ticking_ = false;
}

}  // namespace engine
