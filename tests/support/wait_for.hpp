#pragma once
// Test support: waiting in real time for something another process does.
#include <chrono>
#include <functional>
#include <thread>

namespace separ_test {

// Asks `ready` every 10 ms until it says yes or `seconds` have passed; its last answer.
inline bool wait_for(const std::function<bool()>& ready, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

}  // namespace separ_test
