// Crash safety: a child process writes bursts of related keys and flushes after each burst; the
// parent kills it with SIGKILL at an arbitrary moment, several times over, and checks after each
// kill that the store opens, passes integrity_check, holds every flush the child reported as
// complete, and holds each burst entirely or not at all.
#include "engine/prefs/pref_store.hpp"

#include "tests/engine/prefs/prefs_test_util.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using engine::pref_store;
using prefs_test::raw_db;
using prefs_test::temp_dir;

namespace {

constexpr int kPairs = 12;  // keys rewritten by every burst

std::string k_key(int j) { return "k" + std::to_string(j); }
std::string hash_key(int j) { return "k" + std::to_string(j) + "_hash"; }
std::string f_key(int j) { return "f" + std::to_string(j); }
std::string b_key(uint32_t n) { return "b" + std::to_string(n); }
std::string b_check_key(uint32_t n) { return "b" + std::to_string(n) + "_check"; }

std::string hash_of(int j, uint32_t n) {
  uint64_t h = (uint64_t{n} * 0x9E3779B97F4A7C15ull) ^ (uint64_t(j) * 0xC2B2AE3D27D4EB4Full);
  return "h" + std::to_string(h) + "/" + std::to_string(n);
}
float float_of(int j, uint32_t n) {
  return static_cast<float>(n) + 0.25f * static_cast<float>(j) - 0.1f;
}

// A key added once per burst, sized so that some bursts span several WAL pages.
std::string payload_of(uint32_t n) {
  std::string s = "سپر#" + std::to_string(n) + ":";
  s.append((n * 7919u) % 9000u, static_cast<char>('a' + n % 26));
  return s;
}
std::string check_of(uint32_t n) {
  return std::to_string(payload_of(n).size()) + "@" + std::to_string(n);
}

// Runs in the forked child; never returns.
[[noreturn]] void child_main(const std::filesystem::path& path, uint32_t first, int report_fd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a parent that died mid-test
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  try {
    pref_store store(path);
    for (uint32_t n = first;; ++n) {
      for (int j = 0; j < kPairs; ++j) {
        store.set_int(k_key(j), static_cast<int32_t>(n));
        store.set_string(hash_key(j), hash_of(j, n));
        store.set_float(f_key(j), float_of(j, n));
      }
      store.set_string(b_key(n), payload_of(n));
      store.set_string(b_check_key(n), check_of(n));
      store.set_int("last", static_cast<int32_t>(n));
      if (!store.flush()) _exit(3);
      // Reported only once flush() has returned: everything up to n must survive.
      if (write(report_fd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
      if (std::chrono::steady_clock::now() > give_up) _exit(5);
    }
  } catch (...) {
    _exit(2);
  }
}

// Reads every complete report from the pipe, returning the highest (or `seen` if none).
uint32_t drain(int fd, std::vector<unsigned char>& buf, uint32_t seen, bool until_eof) {
  unsigned char chunk[4096];
  for (;;) {
    if (!until_eof) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
    }
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    buf.insert(buf.end(), chunk, chunk + got);
  }
  size_t i = 0;
  for (; i + sizeof(uint32_t) <= buf.size(); i += sizeof(uint32_t)) {
    uint32_t n;
    std::memcpy(&n, buf.data() + i, sizeof n);
    if (n > seen) seen = n;
  }
  buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(i));
  return seen;
}

// Checks the store after a kill. `reported` is the last flush known to be complete; the child may
// have completed one more whose report it did not get to write. Returns the flush the store holds.
uint32_t verify(const std::filesystem::path& path, uint32_t reported) {
  // A child killed before it got as far as creating the file leaves nothing behind.
  if (std::filesystem::exists(path)) {
    raw_db raw(path);
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
  } else {
    EXPECT_EQ(reported, 0u) << "flushes were reported but the store file is gone";
  }
  pref_store store(path);  // throws (failing the test) if the store is not usable
  const uint32_t last = static_cast<uint32_t>(store.get_int("last"));
  EXPECT_TRUE(last == reported || last == reported + 1)
      << "store holds flush " << last << " but flush " << reported << " was reported complete";
  EXPECT_EQ(store.has_key("last"), last != 0);
  for (int j = 0; j < kPairs; ++j) {
    if (last == 0) {
      EXPECT_FALSE(store.has_key(k_key(j)));
      EXPECT_FALSE(store.has_key(hash_key(j)));
      EXPECT_FALSE(store.has_key(f_key(j)));
      continue;
    }
    EXPECT_EQ(store.get_int(k_key(j)), static_cast<int32_t>(last)) << k_key(j);
    EXPECT_EQ(store.get_string(hash_key(j)), hash_of(j, last)) << hash_key(j);
    EXPECT_EQ(std::bit_cast<uint32_t>(store.get_float(f_key(j))),
              std::bit_cast<uint32_t>(float_of(j, last)))
        << f_key(j);
  }
  for (uint32_t n = 1; n <= last; ++n) {
    EXPECT_EQ(store.get_string(b_key(n)), payload_of(n)) << b_key(n);
    EXPECT_EQ(store.get_string(b_check_key(n)), check_of(n)) << b_check_key(n);
  }
  EXPECT_FALSE(store.has_key(b_key(last + 1)));
  EXPECT_FALSE(store.has_key(b_check_key(last + 1)));
  return last;
}

}  // namespace

TEST(prefs, SigkillAtAnyMomentLosesOnlyUnflushedWritesAndNeverDamagesTheStore) {
  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv("SEPAR_PREFS_CRASH_SEED"))
    seed = static_cast<unsigned>(std::stoul(s));
  SCOPED_TRACE("SEPAR_PREFS_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  temp_dir dir;
  const auto path = dir.path() / "profile" / "profile.db";
  constexpr int kRounds = 10;
  uint32_t committed = 0;  // the flush the store held after the previous round
  uint32_t total_reported = 0;
  const auto started = std::chrono::steady_clock::now();

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      child_main(path, committed + 1, fds[1]);
    }
    close(fds[1]);

    std::vector<unsigned char> buf;
    uint32_t reported = committed;
    // Every third round kills without waiting, possibly while the child is still opening (or, in
    // round 0, creating) the store; the others wait for a first flush and then kill mid-stream.
    if (round % 3 != 0) {
      pollfd p{fds[0], POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 3000), 1) << "child made no progress";
      reported = drain(fds[0], buf, reported, false);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reported = drain(fds[0], buf, reported, true);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "child exited on its own, status " << status;

    total_reported += reported - committed;
    committed = verify(path, reported);
    if (testing::Test::HasFailure()) break;
  }

  EXPECT_GT(total_reported, 0u) << "no flush ever completed; the test exercised nothing";
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  RecordProperty("flushes", static_cast<int>(committed));
}
