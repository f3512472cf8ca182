/*
 * Checks the platform layer against a real file system, environment and child process: Persian
 * dates, the clock that SEPAR_NOW can pin, the user data folder, the stored device id, the app
 * version and the opening of web addresses. Tests that depend on the environment set the variables
 * they need first, and those that touch files work in a temporary folder. Address opening is tried
 * twice, once headless, where a captured event stands for the launch, and once with a fake
 * xdg-open found through PATH.
 */
#include "engine/platform/platform.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/prefs/pref_store.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace engine::platform;
using separ_test::scoped_env;
using separ_test::temp_dir;
using std::chrono::system_clock;

namespace {

// Builds the moment from calendar parts in UTC, so expected values don't shift when a test changes
// TZ.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  using namespace std::chrono;
  return sys_days{year(y) / month(m) / day(d)} + hours(hh) + minutes(mm) + seconds(ss);
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type bits and keeps the permissions, which lets the result be compared with values such as
// 0600.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

}  // namespace

TEST(persian_date, ConvertsTheLocalDayAcrossYearsAndNowruz) {
  scoped_env tz("TZ");
  tz.set("UTC");
  struct row {
    system_clock::time_point t;
    const char* expected;
  };
  // The first row can be worked out by hand: 1403 begins on 20 March 2024 and its first month has
  // 31 days, so the second begins on 20 April and 26 April is its seventh day.
  const row rows[] = {
      {utc(2024, 4, 26, 9, 5, 30), "1403/02/07 09:05:30"},
      {utc(2024, 3, 19, 23, 59, 59), "1402/12/29 23:59:59"},  // the last day of a common year
      {utc(2024, 3, 20, 0, 0, 0), "1403/01/01 00:00:00"},     // Nowruz
      {utc(2024, 3, 21, 12, 0, 0), "1403/01/02 12:00:00"},
      {utc(2025, 3, 20, 8, 0, 0), "1403/12/30 08:00:00"},     // 1403 is a leap year
      {utc(2025, 3, 21, 8, 0, 0), "1404/01/01 08:00:00"},
      {utc(2023, 9, 23, 0, 0, 0), "1402/07/01 00:00:00"},     // the first 30-day month
      {utc(1970, 1, 1, 0, 0, 0), "1348/10/11 00:00:00"},
  };
  for (const row& r : rows) EXPECT_EQ(persian_date(r.t), r.expected);
}

TEST(persian_date, FollowsTheZoneOfTheRunAsItIsNow) {
  scoped_env tz("TZ");
  const auto t = utc(2024, 3, 19, 22, 0, 0);
  tz.set("UTC");
  EXPECT_EQ(persian_date(t), "1402/12/29 22:00:00");
  tz.set("Asia/Tehran");  // +3:30: already the new year there
  EXPECT_EQ(persian_date(t), "1403/01/01 01:30:00");
  // Going back to UTC shows that neither zone was remembered from an earlier call.
  tz.set("UTC");
  EXPECT_EQ(persian_date(t), "1402/12/29 22:00:00");
}

TEST(clock, SeparNowSetsTheOneClockInLocalTime) {
  scoped_env tz("TZ");
  scoped_env fixed("SEPAR_NOW");
  struct row {
    const char* zone;
    const char* value;
    system_clock::time_point expected;
  };
  // The value is read as local time in the row's zone: 09:05:30 in Tehran, at +3:30, is 05:35:30
  // UTC.
  const row rows[] = {
      {"UTC", "2024-04-26T09:05:30", utc(2024, 4, 26, 9, 5, 30)},
      {"UTC", "2024-04-26 09:05:30", utc(2024, 4, 26, 9, 5, 30)},
      {"Asia/Tehran", "2024-04-26T09:05:30", utc(2024, 4, 26, 5, 35, 30)},
      {"UTC", "2024-02-29T23:59:59", utc(2024, 2, 29, 23, 59, 59)},
  };
  for (const row& r : rows) {
    tz.set(r.zone);
    fixed.set(r.value);
    EXPECT_EQ(now(), r.expected) << r.zone << " " << r.value;
    // It stands still, and the date shows the moment as it was written.
    EXPECT_EQ(now(), now());
    // Both texts have an 11-character date part including the separator, so this compares only the
    // time of day and works for the "T" and the space form alike.
    EXPECT_EQ(persian_date().substr(11), std::string(r.value).substr(11));
  }
  tz.set("Asia/Tehran");
  fixed.set("2024-04-26T09:05:30");
  EXPECT_EQ(persian_date(), "1403/02/07 09:05:30");
}

TEST(clock, AnUnreadableSeparNowLeavesTheSystemClock) {
  scoped_env tz("TZ");
  scoped_env fixed("SEPAR_NOW");
  tz.set("UTC");
  // Each entry breaks one rule: a missing part, a trailing zone letter, a lower-case separator, a
  // day or month that doesn't exist, an hour, minute or second past its range, a sign or space in
  // place of a digit, or a moment before 1970.
  for (const char* bad : {"", "garbage", "2024-04-26", "2024-04-26T09:05", "2024-04-26T09:05:30Z",
                          "2024-04-26t09:05:30", "2023-02-29T00:00:00", "2024-13-01T00:00:00",
                          "2024-00-10T00:00:00", "2024-04-00T00:00:00", "2024-04-26T24:00:00",
                          "2024-04-26T09:60:00", "2024-04-26T09:05:60", "+024-04-26T09:05:30",
                          "2024-04-26T 9:05:30", "1969-12-31T23:59:59"}) {
    fixed.set(bad);
    const auto before = system_clock::now();
    const auto t = now();
    const auto after = system_clock::now();
    // A value that had been accepted would give a fixed moment far from the present; only a
    // reading of the running clock can fall between the two samples.
    EXPECT_TRUE(t >= before && t <= after) << '"' << bad << '"';
  }
}

TEST(user_data_dir, IsTheProfileStoresFolder) {
  scoped_env xdg("XDG_DATA_HOME");
  scoped_env home("HOME");
  home.set("/home/player");
  xdg.set("/data/xdg");
  EXPECT_EQ(user_data_dir(), fs::path("/data/xdg/separ"));
  // The two paths are computed by different modules and must agree, or the profile would end up
  // outside the user data folder.
  EXPECT_EQ(engine::pref_store::default_path(), user_data_dir() / "profile.db");
  // A relative XDG_DATA_HOME is ignored, and the path is built from HOME instead.
  xdg.set("relative");
  EXPECT_EQ(user_data_dir(), fs::path("/home/player/.local/share/separ"));
  EXPECT_EQ(engine::pref_store::default_path(), user_data_dir() / "profile.db");
}

TEST(device_facts, TheIdIsMadeOncePrivateAndReadBack) {
  const temp_dir tmp("id");
  const fs::path root = tmp.path;
  // Neither "deep" nor "separ" exists yet, so the first read has to create both levels.
  const fs::path dir = root / "deep" / "separ";
  const device_facts first = read_device_facts(dir);
  EXPECT_TRUE(std::regex_match(first.id, std::regex("[0-9a-f]{32}"))) << first.id;
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "device_id"), 0600u);
  // The file holds the id and one newline, nothing else; the second read below must return the
  // stored id and not make a new one.
  EXPECT_EQ(read_text(dir / "device_id"), first.id + "\n");
  EXPECT_EQ(read_device_facts(dir).id, first.id);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // Another user's folder gets its own.
  EXPECT_NE(read_device_facts(root / "other").id, first.id);

  EXPECT_FALSE(first.model.empty());
  EXPECT_GT(first.memory_mb, 0);
  EXPECT_EQ(first.os.rfind("Linux ", 0), 0u) << first.os;
}

TEST(device_facts, AnOpenFolderIsMadePrivate) {
  const temp_dir tmp("open");
  const fs::path dir = tmp.path;
  // Starts from a folder that others can read, so the 0700 below can only come from the call
  // tightening it.
  chmod(dir.c_str(), 0755);
  read_device_facts(dir);
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(device_facts, ADamagedIdOrALinkIsReplacedNotFollowed) {
  const temp_dir tmp("damaged");
  const fs::path dir = tmp.path;
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the id is read.
    std::ofstream(dir / "device_id") << "not an id\n";
  }
  const std::string id = read_device_facts(dir).id;
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(read_text(dir / "device_id"), id + "\n");

  const fs::path outside = dir / "outside.txt";
  {
    // The target holds a well-formed id on purpose: its text would pass as valid, so a different
    // result shows that the link itself was refused.
    std::ofstream(outside) << "0123456789abcdef0123456789abcdef\n";
  }
  fs::remove(dir / "device_id");
  fs::create_symlink(outside, dir / "device_id");
  const std::string relinked = read_device_facts(dir).id;
  EXPECT_NE(relinked, "0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(fs::is_symlink(dir / "device_id"));
  // The new id must replace the link and not be written through it, so the target keeps its text.
  EXPECT_EQ(read_text(outside), "0123456789abcdef0123456789abcdef\n");
  EXPECT_EQ(read_device_facts(dir).id, relinked);
}

TEST(device_facts, AFolderThatCannotBeMadeStillGivesOneIdForTheRun) {
  const temp_dir tmp("blocked");
  const fs::path root = tmp.path;
  {
    std::ofstream(root / "file") << "x";
  }
  const fs::path dir = root / "file" / "separ";  // under a plain file: never creatable
  const std::string id = read_device_facts(dir).id;
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
  // Nothing can be stored below a plain file, so the second call has to arrive at the same id
  // without reading it from disk.
  EXPECT_EQ(read_device_facts(dir).id, id);
}

TEST(app_version, IsDottedWholeNumbers) {
  // Needs at least two parts and allows no leading zeros: "1.0" and "2.10.3" match, while "1" and
  // "1.02" do not.
  EXPECT_TRUE(std::regex_match(std::string(app_version()), std::regex("(0|[1-9][0-9]*)(\\.(0|[1-9][0-9]*))+")))
      << app_version();
  EXPECT_GT(app_version_code(), 0);
}

TEST(open_address, OnlyPlainWebAddressesAreOpened) {
  struct row {
    // A std::string and not a C string, because one row holds a NUL byte: the 18 characters of the
    // address, the NUL and an "x" make the 20 given as its length.
    std::string address;
    bool opened;
  };
  const row rows[] = {
      {"http://example.com", true},
      {"https://example.com/path?q=1#top", true},
      {"HTTPS://Example.com", true},
      {"https://example.com/\xd9\x85\xd8\xa7", true},  // Persian letters in the path
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http://a b", false},
      {"-x", false},
      {"", false},
      {"http://", false},
      {"https:///etc/passwd", false},
      {"http:/example.com", false},
      {"ftp://example.com", false},
      {"http://example.com\n", false},
      {"http://example.com\tx", false},
      {std::string("http://example.com\0x", 20), false},
      {"http://example.com\x7f", false},
      {" http://example.com", false},
  };
  engine::world w;
  w.events().capture(true);
  platform_system p(w, true);
  EXPECT_TRUE(p.headless());
  for (const row& r : rows) {
    // Captured events pile up over the rows, so each row looks only at those added after this
    // point.
    const size_t before = w.events().captured().size();
    EXPECT_EQ(p.open_address(r.address), r.opened) << r.address;
    // The standalone check must give the same verdict as the system that acts on it.
    EXPECT_EQ(openable_address(r.address), r.opened) << r.address;
    std::vector<nlohmann::ordered_json> opened;
    for (size_t i = before; i < w.events().captured().size(); ++i)
      if (w.events().captured()[i]["ev"] == "open_address") opened.push_back(w.events().captured()[i]);
    if (r.opened) {
      // Must stop the test on failure, since the next line reads the first element.
      ASSERT_EQ(opened.size(), 1u) << r.address;
      EXPECT_EQ(opened[0]["address"], r.address);
    } else {
      EXPECT_TRUE(opened.empty()) << r.address;
    }
  }
  p.keep_awake(true);  // headless: nothing to keep awake, and nothing fails
}

TEST(open_address, TheDesktopHandlerGetsTheAddressAsOneArgumentAndIsCollected) {
  const temp_dir tmp("handler");
  const fs::path dir = tmp.path;
  fs::create_directories(dir / "bin");
  const fs::path handler = dir / "bin" / "xdg-open";
  {
    // The fake handler writes its argument count and then each argument on its own line. It writes
    // to a temporary name and renames it, so the polling loop below can't see a half-written
    // "args".
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (dir / "args").string() << ".tmp\"\n"
                           << "mv \"" << (dir / "args").string() << ".tmp\" \"" << (dir / "args").string() << "\"\n";
  }
  fs::permissions(handler, fs::perms::owner_all);
  scoped_env path("PATH");
  // The fake folder comes first so its xdg-open is the one found; the system folders stay because
  // the script needs mv.
  path.set((dir / "bin").string() + ":/usr/bin:/bin");

  engine::world w;
  platform_system p(w, false);
  // Shell words in it stay letters: no shell reads it.
  const std::string address = "https://example.com/$(touch${IFS}" + (dir / "pwned").string() + ")&x=`id`;";
  ASSERT_TRUE(p.open_address(address));
  // The handler runs in its own process, so its output is awaited for up to about five seconds.
  for (int i = 0; i < 500 && !fs::exists(dir / "args"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The leading "1" is the argument count: the whole address arrived as a single argument, with
  // its special characters unchanged.
  EXPECT_EQ(read_text(dir / "args"), "1\n" + address + "\n");
  EXPECT_FALSE(fs::exists(dir / "pwned"));

  // Collected at the end of a frame once it has finished: no zombie stays. Asked with WNOWAIT so
  // that the test itself collects nothing.
  auto children_left = [] {
    siginfo_t info{};
    // With WNOHANG, waitid returns 0 while any child exists, running or finished, and fails once
    // there is none. Zero therefore means a child still has to be collected.
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  };
  for (int i = 0; i < 500 && children_left(); ++i) {
    // Called repeatedly because the handler may still be running at the first call, and only a
    // finished child can be collected.
    p.on_end_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(children_left());

  // No handler to be found: refused, with a line in the log.
  path.set((dir / "none").string());
  std::vector<std::string> lines;
  w.log().subscribe([&](const engine::log_message& m) { lines.push_back(m.text); });
  EXPECT_FALSE(p.open_address("https://example.com"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("xdg-open"), std::string::npos);
}
