/*
 * Checks how catalogue documents turn into values in the player's store. Missile figures go in
 * beside check strings and overall ranges, and the first non-empty catalogue also hands out the
 * starting stock, once, guarded by stored flags. A separate conversion carries counts over from an
 * earlier layout, and level designs are cached as raw text with the built-in ones as fallback.
 * Tests look at the open store for what was set, and at a reopened one for what really reached
 * storage.
 */
#include "game/data/catalogue.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "game/data/profile_keys.hpp"
#include "game/data/safe_calculator.hpp"
#include "tests/game/data/test_store.hpp"

namespace game {
namespace {

using S = safe_calculator;

// Takes the figures the tests vary and fixes the rest. The first name is Persian, so reading it
// back also covers text outside ASCII.
strct_missile_data entry(std::string id, float damage, float speed, float radius, int first_count = 0) {
  strct_missile_data m;
  m.uniqe_name = std::move(id);
  m.fa_name = "نام";
  m.eng_name = "name";
  m.first_count = first_count;
  m.damage = damage, m.speed = speed, m.radius = radius;
  m.give_count = 5, m.money_need = 100;
  return m;
}

class catalogue_test : public test::store_test {
protected:
  // True when the stock of `id` has the check string of its value: a checked change of it
  // would not ban.
  bool stock_checks(std::string_view id) {
    // The check string lives under a key derived from the stock's key and is the hash of the
    // number's decimal text. A stock with no check string fails as well, so a plain set_int would
    // not satisfy this.
    const std::string key = keys::missile_stock(id);
    return prefs().has_key(keys::hash_of(key)) &&
           prefs().get_string(keys::hash_of(key)) == S::GenerateHash(std::to_string(prefs().get_int(key)));
  }
  int stock(std::string_view id) { return prefs().get_int(keys::missile_stock(id)); }
  // Writes the figure without storing a catalogue, which would hand out the stock itself, so the
  // conversion can be tested alone.
  void set_first_count(std::string_view id, int n) {
    S::SetSecureInt(prefs(), keys::with_suffix(id, keys::suffix_first_count), n);
  }
};

TEST_F(catalogue_test, ranges_start_from_999_and_0_and_follow_the_entries) {
  struct row {
    const char* what;
    std::vector<strct_missile_data> list;
    float lo_damage, hi_damage, lo_speed, hi_speed, lo_radius, hi_radius;
  };
  // The start values take part in the comparison, so they can win over real entries. With damage
  // 1500 the lowest stays 999, and with speed -3 the highest stays 0, although no entry has those
  // figures.
  for (const row& r : std::vector<row>{
           {"two entries", {entry("fajr", 50, 30, 4), entry("ghadr", 120, 12, 9)}, 50, 120, 12, 30, 4, 9},
           {"empty array", {}, 999, 0, 999, 0, 999, 0},
           {"beyond the start values", {entry("fajr", 1500, -3, 999)}, 999, 1500, -3, 0, 999, 999},
       }) {
    SCOPED_TRACE(r.what);
    // The rows share one store, so the empty list must put the ranges back to 999 and 0 and not
    // leave the first row's 50 and 120.
    store_missile_catalogue(prefs(), r.list);
    EXPECT_FLOAT_EQ(prefs().get_float(keys::min_missile_damage), r.lo_damage);
    EXPECT_FLOAT_EQ(prefs().get_float(keys::max_missile_damage), r.hi_damage);
    EXPECT_FLOAT_EQ(prefs().get_float(keys::min_missile_speed), r.lo_speed);
    EXPECT_FLOAT_EQ(prefs().get_float(keys::max_missile_speed), r.hi_speed);
    EXPECT_FLOAT_EQ(prefs().get_float(keys::min_missile_radius), r.lo_radius);
    EXPECT_FLOAT_EQ(prefs().get_float(keys::max_missile_radius), r.hi_radius);
  }
}

TEST_F(catalogue_test, figures_are_written_as_checked_values_and_names_as_text) {
  store_missile_catalogue(prefs(), std::vector{entry("fajr", 50, 30, 4, 7)});
  EXPECT_EQ(prefs().get_string("fajr_fa_name"), "نام");
  EXPECT_EQ(prefs().get_string("fajr_eng_name"), "name");
  // Fields that entry() leaves at their defaults are included: they need matching check strings
  // too.
  for (const char* key : {"fajr_first_count", "fajr_give_count", "fajr_money_need", "fajr_must_buy_external",
                          "fajr_diamond_need", "fajr_power_need"})
    EXPECT_EQ(prefs().get_string(keys::hash_of(key)), S::GenerateHash(std::to_string(prefs().get_int(key)))) << key;
  EXPECT_EQ(prefs().get_int("fajr_give_count"), 5);
  EXPECT_FLOAT_EQ(prefs().get_float("fajr_damage"), 50);
  // Floats differ from integers in two ways: the check string sits under a "_hash" suffix, and the
  // hashed text comes from float_text, not from std::to_string, which would give "50.000000".
  EXPECT_EQ(prefs().get_string("fajr_damage_hash"), S::GenerateHash(S::float_text(50)));
}

TEST_F(catalogue_test, the_first_arrival_stocks_all_21_kinds_with_check_strings_and_flushes) {
  int writes = 0;
  // Counts the calls and really flushes, so the reopened store below has something to read.
  const store_writer write = [&] {
    ++writes;
    return prefs().flush();
  };
  store_missile_catalogue(prefs(), std::vector{entry("oghab", 10, 1, 1, 30), entry("fajr", 20, 1, 1, 4)}, write);
  EXPECT_EQ(writes, 1) << "the first stock reaches storage through the game's own write";
  EXPECT_EQ(prefs().get_int(keys::data_missile_recived), 1);
  // A new player is marked as converted at once, so the conversion of old counts later finds
  // nothing to do.
  EXPECT_EQ(prefs().get_int(keys::get_old), 1);
  auto& stored = reopen();
  // Goes through the full list of ids and not the two entries, because the other 19 kinds must
  // also get a stock of 0 with its check string.
  for (auto id : keys::missile_ids) {
    SCOPED_TRACE(std::string(id));
    EXPECT_EQ(stored.get_int(keys::missile_stock(id)), id == "oghab" ? 30 : id == "fajr" ? 4 : 0)
        << "a kind the catalogue does not list starts at 0";
    EXPECT_TRUE(stock_checks(id)) << "every kind can be bought or rewarded without a ban";
  }
}

TEST_F(catalogue_test, later_arrivals_leave_the_stock_alone) {
  store_missile_catalogue(prefs(), std::vector{entry("fajr", 20, 1, 1, 4)});
  // Stands for a count changed by play. The second catalogue offers 40, which may refresh the
  // figure but must not replace this 17.
  S::SetSecureInt(prefs(), keys::missile_stock("fajr"), 17);
  int writes = 0;
  store_missile_catalogue(prefs(), std::vector{entry("fajr", 25, 1, 1, 40)}, [&] { return ++writes, true; });
  EXPECT_EQ(stock("fajr"), 17);
  EXPECT_EQ(prefs().get_int("fajr_first_count"), 40) << "the figures themselves are refreshed";
  EXPECT_EQ(writes, 0) << "no flush of its own";
}

TEST_F(catalogue_test, an_empty_first_catalogue_is_no_arrival) {
  // If an empty list set the received flag, the next catalogue would count as a later arrival and
  // the player would get no first stock.
  store_missile_catalogue(prefs(), {});
  EXPECT_EQ(prefs().get_int(keys::data_missile_recived), 0);
  EXPECT_FALSE(prefs().has_key(keys::missile_stock("fajr")));
  store_missile_catalogue(prefs(), std::vector{entry("fajr", 20, 1, 1, 4)});
  EXPECT_EQ(stock("fajr"), 4) << "the real catalogue still gives the first stock";
}

TEST_F(catalogue_test, the_earlier_versions_counts_are_converted_where_they_beat_the_first_stock) {
  struct row {
    const char* what;
    bool old_version;  // "oghabtedad" present
    int get_old;
    int ghadrtedad;
    int ghadr, sejil_new, f14;
    bool flushed;
  };
  // First counts: ghadr 10, sejil_new 6, f14 2, oghab 30; old sejil 3 and f14 9 beside the row's ghadr.
  for (const row& r : std::vector<row>{
           {"old count above the first", true, 0, 40, 40, 6, 9, false},
           {"old count below the first", true, 0, 5, 10, 6, 9, false},
           {"old count equal to the first", true, 0, 10, 10, 6, 9, false},
           {"no eagle count: not the old version", false, 0, 40, 10, 6, 2, true},
           {"already converted", true, 1, 40, 10, 6, 2, true},
       }) {
    SCOPED_TRACE(r.what);
    // A fresh store for each row. The call under test sets get_old to 1, which would block the
    // conversion in the rows that follow.
    TearDown();
    SetUp();
    set_first_count("ghadr", 10), set_first_count("sejil_new", 6), set_first_count("f14", 2);
    set_first_count("oghab", 30);
    // Only the key's presence matters: the 99 must not turn up in the stock, which stays at 30.
    if (r.old_version) prefs().set_int(keys::old_oghab_count, 99);
    if (r.get_old) prefs().set_int(keys::get_old, r.get_old);
    prefs().set_int(keys::old_ghadr_count, r.ghadrtedad);
    prefs().set_int(keys::old_sejil_count, 3);
    prefs().set_int(keys::old_f14_count, 9);
    setmooshakcount(prefs());
    EXPECT_EQ(stock("ghadr"), r.ghadr);
    EXPECT_EQ(stock("sejil_new"), r.sejil_new);
    EXPECT_EQ(stock("f14"), r.f14);
    EXPECT_EQ(stock("oghab"), 30) << "the eagle count only marks the old version";
    EXPECT_EQ(prefs().get_int(keys::get_old), 1);
    for (auto id : keys::missile_ids) EXPECT_TRUE(stock_checks(id)) << id;
    // Last in the row because it goes back to storage. Converted counts are still only in memory
    // at this point, so storage reads 0, while the rows without a conversion have been flushed.
    EXPECT_EQ(reopen().get_int(keys::missile_stock("ghadr")), r.flushed ? r.ghadr : 0)
        << "the conversion leaves its writes to the next flush";
  }
}

// Compiles a locale from the system's sources into `dir` (no shell between us and the tool).
bool make_locale(const std::filesystem::path& dir, const char* source, const char* name) {
  // The output name is a full path: localedef takes a name with a slash as a directory to write to
  // and leaves the system's locale archive alone.
  const std::string out = (dir / name).string();
  const char* argv[] = {"localedef", "-i", source, "-f", "UTF-8", out.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "localedef", &quiet, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  // posix_spawnp returns an error number directly, so zero means the child started. Only then is
  // there a pid to wait for, and only a normal exit with code 0 counts as success.
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(version_number, reads_a_plain_decimal_and_nothing_else) {
  struct row {
    const char* text;
    double value;
  };
  // The whole text must be one number, with blanks allowed around it but not inside. Anything else
  // gives 0, including forms strtod would take in full or in part, such as "0x10", "nan" and
  // "3.5x", and "1e999", which overflows.
  const std::vector<row> rows{{"3", 3},     {" 3.5 ", 3.5}, {"-2e1", -20}, {"+1.5", 1.5},   {"\t4\r\n", 4},
                              {".5", 0.5},  {"abc", 0},     {"2..1", 0},   {"1,5", 0},      {"", 0},
                              {"   ", 0},   {"3.5x", 0},    {"nan", 0},    {"inf", 0},      {"-inf", 0},
                              {"1e999", 0}, {"+-1", 0},     {"++1", 0},    {"0x10", 0},     {"3 5", 0}};
  const auto check_all = [&] {
    for (const row& r : rows) EXPECT_DOUBLE_EQ(read_version_number(r.text), r.value) << '"' << r.text << '"';
  };
  check_all();

  // The same under a locale that writes decimals with a comma. Machines without one get it
  // generated into a temporary folder.
  std::filesystem::path generated;
  const char* comma_locale = "de_DE.UTF-8";
  // setlocale returns null and changes nothing when the locale is not installed; on success it has
  // already switched.
  if (!std::setlocale(LC_ALL, comma_locale)) {
    generated = test::fresh_dir("locale");
    if (make_locale(generated, "de_DE", comma_locale)) {
      // glibc looks for locales under LOCPATH, in a folder named after the locale. It must be set
      // before setlocale is tried again.
      setenv("LOCPATH", generated.c_str(), 1);
      std::setlocale(LC_ALL, comma_locale);
    }
  }
  // The name alone is not enough: strtod must really read "1,5" as 1.5, or the second pass would
  // prove nothing.
  const bool have_comma = std::setlocale(LC_ALL, nullptr) == std::string(comma_locale) &&
                          std::strtod("1,5", nullptr) == 1.5;
  if (have_comma) check_all();
  // The locale belongs to the whole process, so it is put back before the generated folder goes
  // and other tests run.
  std::setlocale(LC_ALL, "C");
  if (!generated.empty()) {
    unsetenv("LOCPATH");
    std::error_code ec;
    std::filesystem::remove_all(generated, ec);
  }
  // Skipping waits until the end, so the checks under the starting locale have run and the folder
  // is cleaned up.
  if (!have_comma) GTEST_SKIP() << "no comma-decimal locale: de_DE.UTF-8 is not installed and localedef could not make it";
}

// The first design has an empty spawn entry on purpose, to show whether loading alters the lists.
const char* const designs_two = R"([{"mymode":1,"list_normal_ai":["","tank"]},{"mymode":2}])";

TEST_F(catalogue_test, the_cache_is_used_only_when_it_maps_onto_designs) {
  // Three built-in designs against two cached ones, so the count alone tells which source was
  // used.
  std::vector<lvl_design> builtin(3);
  builtin[0].name = "builtin";
  struct row {
    const char* what;
    const char* cached;  // nullptr: key absent
    size_t count;
  };
  for (const row& r : std::vector<row>{{"valid", designs_two, 2},
                                       {"absent", nullptr, 3},
                                       {"empty text", "", 3},
                                       {"invalid JSON", "[{", 3},
                                       {"an object", R"({"a":1})", 3},
                                       {"an array of numbers", "[1,2]", 3},
                                       {"a member of the wrong type", R"([{"mymode":"x"}])", 3},
                                       {"no designs", "[]", 3}}) {
    SCOPED_TRACE(r.what);
    // Each row gets an empty store; otherwise "absent" would find the valid text of the row before
    // it.
    TearDown();
    SetUp();
    if (r.cached) prefs().set_string(keys::alldata_lvl, r.cached);
    auto designs = load_level_cache(prefs(), builtin);
    ASSERT_EQ(designs.size(), r.count);
    if (r.count == 3)
      EXPECT_EQ(designs[0].name, "builtin");
    else
      EXPECT_EQ(designs[0].list_normal_ai, (std::vector<std::string>{"", "tank"})) << "the battle's copy is not cleaned";
  }
}

TEST(spawn_lists, cleaning_drops_empty_entries_of_all_three_lists) {
  std::vector<lvl_design> d(2);
  d[0].list_normal_ai = {"", "tank", ""};
  d[0].list_especial_ai = {""};
  d[0].list_sea_ai = {"boat", "", "submarine"};
  d[1].list_normal_ai = {"jeep"};
  // Works in place and keeps the order of the names left. Loading the cache does not do this, so a
  // caller that wants no blanks has to ask for it.
  clean_spawn_lists(d);
  EXPECT_EQ(d[0].list_normal_ai, (std::vector<std::string>{"tank"}));
  EXPECT_TRUE(d[0].list_especial_ai.empty());
  EXPECT_EQ(d[0].list_sea_ai, (std::vector<std::string>{"boat", "submarine"}));
  EXPECT_EQ(d[1].list_normal_ai, (std::vector<std::string>{"jeep"}));
}

TEST_F(catalogue_test, documents_that_do_not_map_write_nothing) {
  for (const char* text : {"", "abc", "{", R"({"a":1})", "[1,2]"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(unpack_missile_catalogue(prefs(), text));
    EXPECT_FALSE(unpack_enemy_catalogue(prefs(), text));
    EXPECT_FALSE(cache_level_designs(prefs(), text, 4));
  }
  EXPECT_FALSE(unpack_missile_catalogue(prefs(), R"([{"uniqe_name":5}])"));
  EXPECT_FALSE(unpack_enemy_catalogue(prefs(), R"([{"score":"many"}])"));
  EXPECT_FALSE(cache_level_designs(prefs(), R"([{"mymode":"x"}])", 4));
  // An empty array is valid JSON but is still refused here: it would leave the game without
  // levels.
  EXPECT_FALSE(cache_level_designs(prefs(), "[]", 4));
  // One count covers all the calls above, because they share a store: a refused document must not
  // leave even a flag behind.
  EXPECT_EQ(prefs().pending_count(), 0u);
}

TEST_F(catalogue_test, documents_that_map_are_stored_with_their_flags) {
  ASSERT_TRUE(unpack_missile_catalogue(prefs(), R"([{"uniqe_name":"fajr","first_count":4,"damage":20}])"));
  EXPECT_EQ(stock("fajr"), 4);
  ASSERT_TRUE(unpack_enemy_catalogue(prefs(), R"([{"uniqe_name":"tank","score":44,"maxhealth":100,"speed":5}])"));
  EXPECT_EQ(prefs().get_int(keys::data_enemy_recived), 1);
  EXPECT_EQ(prefs().get_int("tank_score"), 44);

  // The added blanks would be lost if the text were parsed and written out again, so comparing it
  // shows that the original is what gets stored.
  const std::string text = std::string("  ") + designs_two + "\n";
  auto designs = cache_level_designs(prefs(), text, 3.5f);
  ASSERT_TRUE(designs);
  EXPECT_EQ(designs->size(), 2u);
  // The test does not flush, so what is found here was written to storage by cache_level_designs
  // itself.
  auto& stored = reopen();
  EXPECT_EQ(stored.get_string(keys::alldata_lvl), text) << "kept byte for byte";
  EXPECT_FLOAT_EQ(stored.get_float(keys::data_lvl_recived_version), 3.5f);
  EXPECT_EQ(stored.get_int(keys::data_lvl_recived), 1);
  // With no built-in designs to fall back on, the two can only come from the cache.
  EXPECT_EQ(load_level_cache(stored, {}).size(), 2u);
}

}  // namespace
}  // namespace game
