/*
 * Tests the game's content folder and the checker that guards it. The first tests read the shipped
 * files as they are, and ask that the checker finds nothing and that every listed feature occurs
 * in some record. The others copy the folder, damage the copy through its JSON and expect an error
 * naming the file, the field and the problem. The last one runs the command-line tool on a damaged
 * copy and compares its output and exit code.
 */
#include "game/data/content.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "game/data/profile_keys.hpp"
#include "tests/game/data/test_store.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Without the variable the current folder is used, so a run by hand has to start in the source
// root.
fs::path source_dir() {
  const char* s = std::getenv("SEPAR_SOURCE_DIR");
  return s ? fs::path(s) : fs::current_path();
}
fs::path content_dir() { return source_dir() / "content"; }

// One line per error for failure messages, so a failed check shows what was reported and not only
// that something was.
std::string describe(const std::vector<content_error>& errors) {
  std::string out;
  for (const auto& e : errors) out += e.file + ": " + e.field + ": " + e.problem + "\n";
  return out;
}

TEST(content, shipped_content_passes_the_check) {
  const auto errors = check_content(content_dir());
  EXPECT_TRUE(errors.empty()) << describe(errors);
}

TEST(content, every_missile_flag_is_carried_by_some_kind) {
  auto c = load_content(content_dir());
  // Stops the test here on a load failure, since the value is dereferenced on the next line.
  ASSERT_TRUE(c) << c.error;
  const auto& ms = c.value->missiles.missiles;
  ASSERT_EQ(ms.size(), 21u);
  // One matching kind is enough. Conditions joined inside a single predicate must hold for the
  // same kind, such as an aircraft that also locks the selector.
  auto some = [&](auto pred) { return std::any_of(ms.begin(), ms.end(), pred); };
  using M = const strct_missile_details&;
  EXPECT_TRUE(some([](M m) { return m.uniq_key == "hoot" && m.is_ajdar; }));
  EXPECT_TRUE(some([](M m) { return m.is_follower; }));
  EXPECT_TRUE(some([](M m) { return m.is_vertical; }));
  EXPECT_TRUE(some([](M m) { return m.is_aircraft && m.must_lock_selector; }));
  EXPECT_TRUE(some([](M m) { return m.dont_scale_selector; }));
  EXPECT_TRUE(some([](M m) { return m.have_tut; }));
  EXPECT_TRUE(some([](M m) { return m.must_externalbuy; }));
  EXPECT_TRUE(some([](M m) { return m.multiply == 3; }));
  EXPECT_TRUE(some([](M m) { return m.multiply == 5; }));
  // A kind has a warhead and a bomb, and the flag may be on either one. Both parts of a combined
  // predicate must hold on the same one.
  auto warhead = [&](auto pred) {
    return some([&](M m) { return pred(m.warhead) || pred(m.bomb); });
  };
  using W = const missile_warhead&;
  EXPECT_TRUE(warhead([](W w) { return w.ihavevibrate; }));
  EXPECT_TRUE(warhead([](W w) { return w.is_dron; }));
  EXPECT_TRUE(warhead([](W w) { return w.is_electricbomb; }));
  EXPECT_TRUE(warhead([](W w) { return w.is_slower; }));
  EXPECT_TRUE(warhead([](W w) { return w.must_create_fire; }));
  // The flag with a count of 0 would lay nothing, so it does not count as carried.
  EXPECT_TRUE(warhead([](W w) { return w.must_create_mine && w.nm_mine > 0; }));
  EXPECT_TRUE(warhead([](W w) { return w.must_create_muti_explode && w.nm_multi_explode > 0; }));
  EXPECT_TRUE(warhead([](W w) { return w.muti_expl_is_active; }));
  // The victory rain's "sejil" resolves to a record.
  ASSERT_NE(find_missile_record(c.value->missiles, "sejil"), nullptr);
}

TEST(content, every_unit_flag_and_piece_of_equipment_is_carried_by_some_kind) {
  auto c = load_content(content_dir());
  ASSERT_TRUE(c) << c.error;
  const auto& ks = c.value->enemies;
  auto some = [&](auto pred) { return std::any_of(ks.begin(), ks.end(), pred); };
  using K = const enemy_kind&;
  // Each name is paired with a pointer to its member, so a failure says which flag no unit has. A
  // flag added to enemy_flags is covered only once it gets a row here.
  std::vector<std::pair<const char*, bool enemy_flags::*>> flags = {
      {"is_viraj_mode", &enemy_flags::is_viraj_mode}, {"is_auto_repair", &enemy_flags::is_auto_repair},
      {"is_exploder", &enemy_flags::is_exploder},     {"is_ambulance", &enemy_flags::is_ambulance},
      {"is_2item_mode", &enemy_flags::is_2item_mode}, {"is_tesla", &enemy_flags::is_tesla},
      {"is_healer", &enemy_flags::is_healer},         {"is_hider", &enemy_flags::is_hider},
      {"is_shield", &enemy_flags::is_shield},         {"is_repeater", &enemy_flags::is_repeater},
      {"is_clon_mode", &enemy_flags::is_clon_mode},   {"is_faster_after_hit", &enemy_flags::is_faster_after_hit},
      {"is_joker", &enemy_flags::is_joker},           {"is_jeep", &enemy_flags::is_jeep},
      {"is_boat", &enemy_flags::is_boat},             {"is_submarine", &enemy_flags::is_submarine}};
  // The flag is copied into the capture under a new name, because lambdas could not capture a
  // structured binding before C++20.
  for (auto [name, flag] : flags) EXPECT_TRUE(some([f = flag](K k) { return k.flags.*f; })) << name;
  for (auto type : {"anti_air", "laser", "tesla", "radar", "missile_grabber", "healer"})
    EXPECT_TRUE(some([&](K k) {
      return std::any_of(k.equipment.begin(), k.equipment.end(),
                         [&](const enemy_equipment& e) { return e.type == type; });
    })) << type;
  EXPECT_TRUE(some([](K k) { return k.key == "joker" && k.flags.is_joker; }));
  EXPECT_TRUE(some([](K k) { return k.key == "ambulance" && k.flags.is_ambulance; }));
  EXPECT_TRUE(some([](K k) { return k.family == "commander"; }));
  for (const auto& k : ks) {
    EXPECT_FALSE(k.description.displayname.empty()) << k.key;
    EXPECT_FALSE(k.description.dificulty.empty()) << k.key;
    EXPECT_FALSE(k.description.description.empty()) << k.key;
  }

  const auto store = make_level_store(ks, c.value->builtin_levels);
  EXPECT_EQ(store.lvl.size() % 6, 0u);
  // A set drops repeats, so equality means that all eight modes occur and no value outside 0 to 7
  // does.
  std::set<int> modes;
  for (const auto& d : store.lvl) modes.insert(static_cast<int>(d.mymode));
  EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(store.allenemy_description.size(), ks.size());
  EXPECT_FALSE(store.key_normal_tank.empty());
  EXPECT_FALSE(store.key_espical_tank.empty());
  EXPECT_FALSE(store.key_sea_unit.empty());
}

// A copy of the shipped content, broken one way per case.
class broken_content : public ::testing::Test {
protected:
  // Works on a copy, so the edits cannot reach the shipped files. Tests also call this midway to
  // get an undamaged copy again.
  void SetUp() override {
    dir_ = test::fresh_dir("content");
    fs::copy(content_dir(), dir_, fs::copy_options::recursive);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a failed clean-up does not turn into a
    // test failure.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Reads a file, lets the caller change the parsed document and writes it back. The input is
  // closed before the same file is opened for writing, which empties it. The temporary output
  // stream closes at the end of its statement, so the file is complete when the checker reads it.
  // The file must hold valid JSON, or parse throws.
  void edit(const std::string& file, const std::function<void(json&)>& change) {
    std::ifstream in(dir_ / file);
    json doc = json::parse(in);
    in.close();
    change(doc);
    std::ofstream(dir_ / file) << doc.dump(1);
  }
  fs::path dir_;
};

// File and field must match exactly, while the words need only occur somewhere in the problem; the
// empty default matches any problem. Other errors are allowed beside it, since one edit may upset
// several rules.
bool reports(const std::vector<content_error>& errors, const std::string& file,
             const std::string& field, const std::string& words = "") {
  return std::any_of(errors.begin(), errors.end(), [&](const content_error& e) {
    return e.file == file && e.field == field && e.problem.find(words) != std::string::npos;
  });
}

TEST_F(broken_content, each_fault_is_reported_with_its_file_and_field) {
  struct fault {
    const char* file;
    std::function<void(json&)> change;
    const char* want_file;
    const char* want_field;
    const char* words;
  };
  const std::vector<fault> faults = {
      {"levels.json", [](json& d) { d[0]["mymode"] = 8; }, "levels.json", "[0].mymode", "not a mode"},
      {"server/levels.json", [](json& d) { d[3]["nm_ground"] = 6; }, "server/levels.json",
       "[3].nm_ground", "outside the 6 grounds"},
      {"server/levels.json", [](json& d) { d[0]["nm_track_snd"] = -1; }, "server/levels.json",
       "[0].nm_track_snd", "music"},
      {"server/levels.json", [](json& d) { d[0]["list_normal_ai"][0] = "hovertank"; },
       "server/levels.json", "[0].list_normal_ai[0]", "names no vehicle template"},
      {"levels.json", [](json& d) { d[3]["list_sea_ai"][0] = "tank"; }, "levels.json",
       "[3].list_sea_ai[0]", "names no ship template"},
      {"server/levels.json", [](json& d) { d[1]["list_normal_ai"].push_back(""); },
       "server/levels.json", "[1].list_normal_ai[5]", "empty"},
      {"server/levels.json", [](json& d) { d[2]["spawn_in_sec"] = "fast"; }, "server/levels.json",
       "[2].spawn_in_sec", "expected an integer"},
      {"server/levels.json", [](json& d) { d.erase(d.size() - 1); }, "server/levels.json",
       "(document)", "multiple of 6"},
      {"server/enemies.json",
       [](json& d) {
         // Finds the record by id, so its place in the file does not matter. The size is read
         // again on each pass, which keeps the index in range after the erase.
         for (size_t i = 0; i < d.size(); ++i)
           if (d[i]["uniqe_name"] == "jeep") d.erase(i);
       },
       "enemies.json", "enemies[0].key", "no enemy catalogue record"},
      {"server/missiles.json", [](json& d) { d[4].erase("uniqe_name"); }, "server/missiles.json",
       "[4].uniqe_name", "no missile id"},
      {"server/missiles.json", [](json& d) { d.erase(d.size() - 1); }, "server/missiles.json",
       "(document)", "\"f14\" has no record"},
      {"server/missiles.json", [](json& d) { d[0]["uniqe_name"] = "oghab7"; },
       "server/missiles.json", "[0].uniqe_name", "not one of the 21"},
      {"missiles.json", [](json& d) { d["missiles"][2]["uniq_key"] = "oghab"; }, "missiles.json",
       "missiles[2].uniq_key", "more than once"},
      {"battlefield.json", [](json& d) { d["music"] = json::array(); }, "battlefield.json", "music",
       "no music"},
  };
  for (const auto& f : faults) {
    // One fault per copy, so a report cannot be owed to an earlier edit.
    edit(f.file, f.change);
    const auto errors = check_content(dir_);
    EXPECT_TRUE(reports(errors, f.want_file, f.want_field, f.words))
        << f.want_file << " " << f.want_field << "\ngot:\n" << describe(errors);
    TearDown();  // a fresh copy for the next fault
    SetUp();
  }
}

TEST_F(broken_content, a_missing_file_and_text_that_is_not_json) {
  fs::remove(dir_ / "battlefield.json");
  // Cut off after the colon, so it cannot be parsed. Both faults are in one folder to show that
  // the checker carries on after the first and reports the two together.
  std::ofstream(dir_ / "server" / "enemies.json") << "[{\"uniqe_name\":";
  const auto errors = check_content(dir_);
  EXPECT_TRUE(reports(errors, "battlefield.json", "(file)", "missing")) << describe(errors);
  EXPECT_TRUE(reports(errors, "server/enemies.json", "(document)", "not valid JSON"))
      << describe(errors);
}

TEST_F(broken_content, the_command_prints_file_field_problem_and_exits_1) {
  const char* bin = std::getenv("SEPAR_BINARY_DIR");
  // Must stop here when the variable is not set, because the path below is built from this
  // pointer.
  ASSERT_NE(bin, nullptr);
  const fs::path tool = fs::path(bin) / "tools" / "check_content" / "separ-check-content";
  if (!fs::exists(tool)) GTEST_SKIP() << "separ-check-content is not built";
  edit("server/levels.json", [](json& d) { d[7]["mymode"] = 12; });
  // Error output is dropped, so only what the tool prints on standard output is compared.
  const std::string cmd = tool.string() + " " + dir_.string() + " 2>/dev/null";
  FILE* out = popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  // fgets returns a line longer than the buffer in pieces; appending them puts it back together.
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), out)) text += buf.data();
  // pclose waits for the tool and returns a wait status, not the exit code, which has to be taken
  // out with WEXITSTATUS.
  const int status = pclose(out);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Comparing the whole text also shows that this is the only error: any second line would break
  // the match. The path is printed as given on the command line, followed by the field and the
  // value 12.
  EXPECT_EQ(text, (dir_ / "server/levels.json").string() + ": [7].mymode: 12 is not a mode (0 to 7)\n");
}

}  // namespace
}  // namespace game
