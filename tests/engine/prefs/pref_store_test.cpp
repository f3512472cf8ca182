/*
 * Checks the preference store through its public interface and, where the file itself matters,
 * through a separate raw SQLite connection. Most tests write values, flush, let the store go out
 * of scope and open the same path again, so that the second half reads what reached the disk and
 * not what the first instance held in memory. The rest cover writes that were never flushed, a
 * flush blocked by another connection, files that must be refused with a clear error, and the
 * default path. Each test that opens a store gets its own temporary folder.
 */
#include "engine/prefs/pref_store.hpp"

#include "tests/engine/prefs/prefs_test_util.hpp"
#include "tests/support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using engine::pref_store;
using prefs_test::raw_db;
using prefs_test::temp_dir;

namespace {

// Keys and values that would break anything that pasted them into SQL, plus Persian and other
// non-ASCII UTF-8.
struct string_case {
  std::string key;
  std::string value;
};

// The keys must stay distinct: the round-trip test compares the table's row count with the number
// of cases, and a repeated key would overwrite its earlier row. Awkward text appears on both
// sides, since keys and values each reach the database.
std::vector<string_case> string_cases() {
  return {
      {"", "value under the empty key"},
      {"empty value", ""},
      {"it's", "don't"},
      {"\"double\"", "say \"hi\""},
      {"a;b", "x; DELETE FROM prefs; --"},
      {"'); DROP TABLE prefs; --", "'; DROP TABLE prefs; SELECT '"},
      {"-- just a comment", "/* block */ -- line"},
      {"key with ? and ?1 and :name and @x and $y", "?2"},
      {"نام_بازیکن", "علی رضایی"},
      {"تنظیمات.صدا", "بلند — ۱۲۳٬۴۵۶"},
      {"\u200F\u202Brtl-marks\u202C", "\u200E\u200F"},
      {"emoji \xF0\x9F\x9A\x80", "\xF0\x9F\x9B\xB3\xEF\xB8\x8F ship"},
      {"ctrl \x01\x02\x1F\x7F", "\t\r\n\x0B\x0C\x1B[0m"},
      {"edge code points", "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF"},
      {"   ", "   leading and trailing spaces   "},
      {"long", std::string(100000, 'x') + "\xD8\xB3"},
  };
}

// The limits and their neighbours would expose a value that is narrowed, or that loses its sign,
// on the way to or from the database.
std::vector<int32_t> int_cases() {
  return {0,          1,         -1,
          42,         -42,       123456789,
          -987654321, std::numeric_limits<int32_t>::min(),
          std::numeric_limits<int32_t>::min() + 1,
          std::numeric_limits<int32_t>::max(),
          std::numeric_limits<int32_t>::max() - 1};
}

// Chosen for values a lossy path would change: negative zero, subnormals such as 1e-40, both
// infinities, 16777216 (2^24, where floats stop holding every integer), and 2147483648, one past
// the largest int32. Fractions such as 0.1 would show rounding through decimal text.
std::vector<float> float_cases() {
  using lim = std::numeric_limits<float>;
  return {0.0f,        -0.0f,        1.0f,         -1.0f,        2.0f,           -3.0f,
          0.1f,        1.0f / 3.0f,  16777216.0f,  16777215.0f,  lim::min(),     -lim::min(),
          lim::denorm_min(),         -lim::denorm_min(),         1e-40f,         lim::max(),
          lim::lowest(),             lim::epsilon(),             lim::infinity(), -lim::infinity(),
          2147483648.0f,             -2147483648.0f,             9.2233720e18f,  3.14159265f};
}

// Compares bit patterns because == is wrong here in two ways: it calls 0.0 and -0.0 equal, and a
// NaN unequal to itself.
bool same_bits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

std::string key_for(const char* prefix, size_t i) { return prefix + std::to_string(i); }

}  // namespace

TEST(prefs, AbsentKeysReadZero) {
  temp_dir dir;
  pref_store store(dir / "profile.db");
  EXPECT_EQ(store.get_int("missing"), 0);
  EXPECT_TRUE(same_bits(store.get_float("missing"), 0.0f));
  EXPECT_EQ(store.get_string("missing"), "");
  // A missing key and a stored zero read the same through the getters; has_key is what tells them
  // apart.
  EXPECT_FALSE(store.has_key("missing"));
  EXPECT_FALSE(store.has_key(""));
  // Reading a missing key must not queue a write for it.
  EXPECT_EQ(store.pending_count(), 0u);
  EXPECT_EQ(store.path(), dir / "profile.db");
}

TEST(prefs, StringsRoundTripInMemoryAndAcrossReopen) {
  temp_dir dir;
  const auto cases = string_cases();
  {
    pref_store store(dir / "profile.db");
    // All cases are written before any is read, so two keys that were confused with each other
    // would show up as a wrong value.
    for (const auto& c : cases) store.set_string(c.key, c.value);
    for (const auto& c : cases) {
      SCOPED_TRACE("key '" + c.key.substr(0, 60) + "'");
      EXPECT_TRUE(store.has_key(c.key));
      EXPECT_EQ(store.get_string(c.key), c.value);
    }
    ASSERT_TRUE(store.flush());
  }
  pref_store reopened(dir / "profile.db");
  for (const auto& c : cases) {
    SCOPED_TRACE("key '" + c.key.substr(0, 60) + "'");
    EXPECT_TRUE(reopened.has_key(c.key));
    EXPECT_EQ(reopened.get_string(c.key), c.value);
  }
  // The table survived every hostile key and value.
  raw_db raw(dir / "profile.db");
  // One row per case: fewer would mean keys were merged or rows deleted, and a dropped table would
  // make the query fail.
  EXPECT_EQ(raw.text("SELECT count(*) FROM prefs"), std::to_string(cases.size()));
}

TEST(prefs, IntsRoundTrip) {
  temp_dir dir;
  const auto cases = int_cases();
  {
    pref_store store(dir / "profile.db");
    for (size_t i = 0; i < cases.size(); ++i) store.set_int(key_for("i", i), cases[i]);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(store.get_int(key_for("i", i)), cases[i]);
    ASSERT_TRUE(store.flush());
  }
  // The first store has been destroyed by the end of the block above, so these values can only
  // come from the file.
  pref_store reopened(dir / "profile.db");
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(reopened.get_int(key_for("i", i)), cases[i]) << "case " << i;
}

TEST(prefs, FloatsRoundTripBitExact) {
  temp_dir dir;
  const auto cases = float_cases();
  {
    pref_store store(dir / "profile.db");
    for (size_t i = 0; i < cases.size(); ++i) store.set_float(key_for("f", i), cases[i]);
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_TRUE(same_bits(store.get_float(key_for("f", i)), cases[i])) << "case " << i;
    ASSERT_TRUE(store.flush());
  }
  pref_store reopened(dir / "profile.db");
  for (size_t i = 0; i < cases.size(); ++i) {
    const float got = reopened.get_float(key_for("f", i));
    // The message prints the bits in hex beside the value, because two floats can look alike in
    // decimal and still differ.
    EXPECT_TRUE(same_bits(got, cases[i]))
        << "case " << i << ": wrote " << cases[i] << " (0x" << std::hex
        << std::bit_cast<uint32_t>(cases[i]) << "), read " << got << " (0x"
        << std::bit_cast<uint32_t>(got) << ")";
  }
}

TEST(prefs, NanBitPatternsSurvive) {
  temp_dir dir;
  const float quiet = std::numeric_limits<float>::quiet_NaN();
  // A negative quiet NaN whose low bits carry 0x1234. SQLite turns a NaN bound as a REAL into
  // NULL, so sign and payload survive only if the store keeps the pattern in another form.
  const float payload = std::bit_cast<float>(uint32_t{0xFFC0'1234});
  {
    pref_store store(dir / "profile.db");
    store.set_float("quiet", quiet);
    store.set_float("payload", payload);
    ASSERT_TRUE(store.flush());
  }
  pref_store reopened(dir / "profile.db");
  EXPECT_TRUE(same_bits(reopened.get_float("quiet"), quiet));
  EXPECT_TRUE(same_bits(reopened.get_float("payload"), payload));
}

TEST(prefs, ReadingUnderAnotherTypeReadsThatTypesZero) {
  temp_dir dir;
  {
    pref_store store(dir / "profile.db");
    store.set_int("an int", 7);
    store.set_float("a float", 2.5f);
    store.set_string("a string", "12");
    // Text that looks like a number must not be converted: read as a float it gives 0, not 3.5.
    store.set_string("numeric string", "3.5");
    EXPECT_EQ(store.get_float("an int"), 0.0f);
    EXPECT_EQ(store.get_string("an int"), "");
    EXPECT_EQ(store.get_int("a float"), 0);
    EXPECT_EQ(store.get_string("a float"), "");
    EXPECT_EQ(store.get_int("a string"), 0);
    EXPECT_EQ(store.get_float("numeric string"), 0.0f);
    // has_key ignores the type, so it is true even where a getter of another type returns zero.
    EXPECT_TRUE(store.has_key("an int"));
    ASSERT_TRUE(store.flush());
  }
  pref_store reopened(dir / "profile.db");
  // The same checks after reopening show that the type is read back from the file and not only
  // remembered by the instance that wrote it.
  EXPECT_EQ(reopened.get_int("an int"), 7);
  EXPECT_EQ(reopened.get_float("an int"), 0.0f);
  EXPECT_EQ(reopened.get_string("an int"), "");
  EXPECT_EQ(reopened.get_float("a float"), 2.5f);
  EXPECT_EQ(reopened.get_int("a float"), 0);
  EXPECT_EQ(reopened.get_string("a float"), "");
  EXPECT_EQ(reopened.get_string("a string"), "12");
  EXPECT_EQ(reopened.get_int("a string"), 0);
  EXPECT_EQ(reopened.get_float("numeric string"), 0.0f);
}

TEST(prefs, RewritingAKeyUnderAnotherTypeReplacesIt) {
  temp_dir dir;
  {
    pref_store store(dir / "profile.db");
    store.set_int("k", 5);
    // Flushed first so the file already holds the integer row; the second flush then has to
    // replace an existing row and not just insert one.
    ASSERT_TRUE(store.flush());
    store.set_string("k", "five");
    EXPECT_EQ(store.get_int("k"), 0);
    EXPECT_EQ(store.get_string("k"), "five");
    ASSERT_TRUE(store.flush());
  }
  pref_store reopened(dir / "profile.db");
  EXPECT_EQ(reopened.get_int("k"), 0);
  EXPECT_EQ(reopened.get_string("k"), "five");
  raw_db raw(dir / "profile.db");
  // Type 3 marks a string row; 1 is an integer and 2 a float.
  EXPECT_EQ(raw.text("SELECT type FROM prefs WHERE key = 'k'"), "3");
  // A key has one row whatever its type, so the old integer row must not remain beside the string.
  EXPECT_EQ(raw.text("SELECT count(*) FROM prefs"), "1");
}

TEST(prefs, WritesPersistOnlyAfterFlush) {
  temp_dir dir;
  {
    pref_store store(dir / "profile.db");
    store.set_int("flushed", 1);
    ASSERT_TRUE(store.flush());
    store.set_int("unflushed", 2);
    // Reopening must give 1, the last flushed value. Leaving the scope without a flush discards
    // this 3 as well as the new key.
    store.set_int("flushed", 3);  // an overwrite that is never flushed
    EXPECT_EQ(store.get_int("unflushed"), 2);
  }
  pref_store reopened(dir / "profile.db");
  EXPECT_EQ(reopened.get_int("flushed"), 1);
  EXPECT_FALSE(reopened.has_key("unflushed"));
  EXPECT_EQ(reopened.get_int("unflushed"), 0);
}

TEST(prefs, PendingCountCountsDistinctKeys) {
  temp_dir dir;
  pref_store store(dir / "profile.db");
  EXPECT_TRUE(store.flush());  // nothing pending is a successful no-op
  store.set_int("a", 1);
  store.set_int("a", 2);
  store.set_string("b", "x");
  store.set_float("a", 1.5f);
  // Four writes but two keys: "a" was set three times, the last time as a float, and "b" once.
  EXPECT_EQ(store.pending_count(), 2u);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(store.pending_count(), 0u);
  // A key that was already flushed counts as pending again once it is rewritten.
  store.set_int("b", 9);
  EXPECT_EQ(store.pending_count(), 1u);
}

TEST(prefs, PendingWritesAreInvisibleToAnotherInstanceUntilFlushed) {
  temp_dir dir;
  pref_store writer(dir / "profile.db");
  writer.set_int("score", 100);
  writer.set_string("name", "رستم");
  {
    // Opened while the writer is alive with unflushed changes, so this also shows that a second
    // instance can open the same file.
    pref_store reader(dir / "profile.db");
    EXPECT_FALSE(reader.has_key("score"));
    EXPECT_FALSE(reader.has_key("name"));
  }
  ASSERT_TRUE(writer.flush());
  // A new reader is opened after the flush, so this test says nothing about what an instance that
  // was already open would see.
  pref_store reader(dir / "profile.db");
  EXPECT_EQ(reader.get_int("score"), 100);
  EXPECT_EQ(reader.get_string("name"), "رستم");
}

TEST(prefs, FailedFlushKeepsChangesPendingAndRetries) {
  temp_dir dir;
  pref_store store(dir / "profile.db");
  // Gives the file a known older value, so that a partly written flush could be told from one that
  // wrote nothing.
  store.set_int("kept", 1);
  ASSERT_TRUE(store.flush());
  store.set_int("kept", 2);
  store.set_string("new", "n");
  {
    raw_db locker(dir / "profile.db");
    // BEGIN IMMEDIATE takes the write lock at once, without changing a row, and SQLite allows one
    // writer at a time. The flush below therefore can't start its write.
    ASSERT_EQ(locker.exec("BEGIN IMMEDIATE"), SQLITE_OK);  // holds the write lock
    EXPECT_FALSE(store.flush());
    // Both changes must stay queued and readable after the failure, or the retry further down
    // would have nothing to write.
    EXPECT_EQ(store.pending_count(), 2u);
    EXPECT_EQ(store.get_int("kept"), 2);
    // Releases the lock; without it the later flush would fail as well.
    ASSERT_EQ(locker.exec("ROLLBACK"), SQLITE_OK);
  }
  {
    pref_store other(dir / "profile.db");
    // The file still has the older value and lacks the new key, so the failed flush left no part
    // of itself behind.
    EXPECT_EQ(other.get_int("kept"), 1);
    EXPECT_FALSE(other.has_key("new"));
  }
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(store.pending_count(), 0u);
  pref_store other(dir / "profile.db");
  EXPECT_EQ(other.get_int("kept"), 2);
  EXPECT_EQ(other.get_string("new"), "n");
}

TEST(prefs, FileUsesWalAndRecordsTheTypeOfEachRow) {
  temp_dir dir;
  pref_store store(dir / "profile.db");
  store.set_int("i", -5);
  store.set_float("f", -0.0f);
  store.set_string("s", "متن");
  ASSERT_TRUE(store.flush());
  raw_db raw(dir / "profile.db");
  // WAL mode is recorded in the database file, so a separate connection can see that the store
  // switched it on.
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
  // Joins type and value into one text, so a single query checks both: type 1 and the value -5
  // give "1:-5".
  EXPECT_EQ(raw.text("SELECT type || ':' || ival FROM prefs WHERE key = 'i'"), "1:-5");
  EXPECT_EQ(raw.text("SELECT type FROM prefs WHERE key = 'f'"), "2");
  EXPECT_EQ(raw.text("SELECT type || ':' || sval FROM prefs WHERE key = 's'"), "3:متن");
  EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
}

TEST(prefs, CreatesParentDirectories) {
  temp_dir dir;
  // None of the three folders exists, and one has a non-ASCII name, so opening has to create the
  // whole chain.
  const auto path = dir.path() / "a" / "b" / "سپر" / "profile.db";
  {
    pref_store store(path);
    store.set_int("x", 1);
    ASSERT_TRUE(store.flush());
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(pref_store(path).get_int("x"), 1);
}

namespace {

// Expects opening `path` to throw std::runtime_error whose message names the file.
void expect_open_fails(const std::filesystem::path& path, const std::string& mentions = "") {
  // Only std::runtime_error is caught: an exception of another type leaves the function and fails
  // the calling test.
  try {
    pref_store store(path);
    ADD_FAILURE() << "opening " << path << " did not throw";
  } catch (const std::runtime_error& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(path.string()), std::string::npos) << msg;
    // Callers that don't care about the wording leave this empty, and then only the path is
    // required in the message.
    if (!mentions.empty()) {
      EXPECT_NE(msg.find(mentions), std::string::npos) << msg;
    }
  }
}

}  // namespace

TEST(prefs, RejectsAFileThatIsNotADatabase) {
  temp_dir dir;
  const auto path = dir / "profile.db";
  {
    std::ofstream out(path, std::ios::binary);
    out << "this is a text file, not a store\n";
    // Brings the file to more than 3,000 bytes, well past SQLite's 100-byte header, so it has to
    // be refused for its content and not for being too short.
    for (int i = 0; i < 200; ++i) out << "padding line " << i << "\n";
  }
  const auto before = std::filesystem::file_size(path);
  expect_open_fails(path, "not a preference store");
  // The refusal must not cut the file short or add to it.
  EXPECT_EQ(std::filesystem::file_size(path), before);
}

TEST(prefs, RejectsAForeignSqliteDatabaseWithoutChangingIt) {
  temp_dir dir;
  const auto path = dir / "other.db";
  {
    raw_db raw(path);
    // A valid SQLite database with a table that isn't the store's: opening it works at the SQLite
    // level, so the store has to notice by itself that the file belongs to something else.
    ASSERT_EQ(raw.exec("CREATE TABLE settings(name TEXT, value TEXT);"
                       "INSERT INTO settings VALUES('a', 'b');"),
              SQLITE_OK);
  }
  expect_open_fails(path, "not a preference store");
  raw_db raw(path);
  // "delete" is SQLite's default journal mode. A switch to WAL would persist in the file, so this
  // shows the check came before any such setting was applied.
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "delete");
  EXPECT_EQ(raw.text("SELECT count(*) FROM sqlite_master WHERE name = 'prefs'"), "0");
}

TEST(prefs, RejectsAStoreFromANewerSchema) {
  temp_dir dir;
  const auto path = dir / "profile.db";
  { pref_store store(path); }
  {
    raw_db raw(path);
    // The store was created normally just before, so the raised user_version is the only thing
    // that can cause the refusal.
    ASSERT_EQ(raw.exec("PRAGMA user_version = 99"), SQLITE_OK);
  }
  expect_open_fails(path, "newer");
}

TEST(prefs, RejectsADamagedStore) {
  temp_dir dir;
  const auto path = dir / "profile.db";
  {
    pref_store store(path);
    // About 40 KB of values, enough to spread the table over several pages, so that one in the
    // middle can be overwritten.
    for (int i = 0; i < 400; ++i) store.set_string(key_for("key", i), std::string(100, 'v'));
    ASSERT_TRUE(store.flush());
  }  // the last connection checkpoints the WAL into the main file
  // If a WAL file remained, its copy of a page could hide the damage done to the main file.
  ASSERT_FALSE(std::filesystem::exists(dir / "profile.db-wal"));
  const auto size = std::filesystem::file_size(path);
  // Makes sure at least four pages of 4096 bytes exist, so the write below lands inside the file
  // and doesn't extend it.
  ASSERT_GE(size, 4u * 4096u);
  {
    // Opening for both reading and writing keeps the existing content; output alone would truncate
    // the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Pages count from 1, so offset 8192 starts page three. The first page, with the database
    // header, stays intact, and the file still looks like a store until its content is checked.
    f.seekp(2 * 4096);  // the whole third page, b-tree page header included
    const std::string junk(4096, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  expect_open_fails(path, "damaged");
}

TEST(prefs, RejectsADirectory) {
  temp_dir dir;
  std::filesystem::create_directories(dir / "profile.db");
  // No particular wording is asked for here, only a runtime_error that names the path.
  expect_open_fails(dir / "profile.db");
}

TEST(prefs, AnEmptyFileBecomesAStore) {
  temp_dir dir;
  const auto path = dir / "profile.db";
  { std::ofstream out(path); }
  {
    pref_store store(path);
    store.set_int("x", 3);
    ASSERT_TRUE(store.flush());
  }
  // A file of zero length is treated as a new store, unlike the text file above, which is refused.
  EXPECT_EQ(pref_store(path).get_int("x"), 3);
}

using separ_test::scoped_env;

TEST(prefs, DefaultPathFollowsXdgDataHomeThenHome) {
  scoped_env xdg("XDG_DATA_HOME");
  scoped_env home("HOME");
  // Set for the whole test, so the fallback paths don't depend on the account that runs it.
  home.set("/home/player");

  xdg.set("/data/xdg");
  EXPECT_EQ(pref_store::default_path(), std::filesystem::path("/data/xdg/separ/profile.db"));

  // Takes the variable away altogether, which is a different state from the empty value tried
  // next; both must fall back to HOME.
  xdg.unset();
  EXPECT_EQ(pref_store::default_path(),
            std::filesystem::path("/home/player/.local/share/separ/profile.db"));

  xdg.set("");  // empty counts as unset
  EXPECT_EQ(pref_store::default_path(),
            std::filesystem::path("/home/player/.local/share/separ/profile.db"));

  xdg.set("relative/dir");  // the XDG spec says relative values are ignored
  EXPECT_EQ(pref_store::default_path(),
            std::filesystem::path("/home/player/.local/share/separ/profile.db"));
}
