/*
 * Tests the table that maps layer names to numbers and the matrix that says which layers interact.
 * Numbers are handed out in order after the three built-in ones, and a mask has one bit per
 * number, so 32 layers are the limit.
 */
#include "engine/physics/layers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(LayerTable, BuiltInLayersAndAddingByName) {
  layer_table t;
  EXPECT_EQ(t.find("Default"), layer{0});
  EXPECT_EQ(t.find("ground"), layer{1});
  EXPECT_EQ(t.find("water"), layer{2});
  EXPECT_EQ(t.find("enemy"), std::nullopt);

  EXPECT_EQ(t.add("enemy"), layer{3});
  EXPECT_EQ(t.add("missile"), layer{4});
  EXPECT_EQ(t.add("enemy"), layer{3}) << "adding an existing name returns its number";
  EXPECT_EQ(t.name(4), "missile");
  EXPECT_EQ(t.add(""), std::nullopt);

  EXPECT_EQ(t.mask({"ground", "water"}), layer_bit(1) | layer_bit(2));
  EXPECT_EQ(t.mask({"ground", "grund"}), std::nullopt) << "a misspelt name must not pass silently";
}

TEST(LayerTable, FullTableRefusesMore) {
  layer_table t;
  // Numbers 3 to 31 fill the 29 free places.
  for (int k = 3; k < 32; ++k) ASSERT_EQ(t.add("l" + std::to_string(k)), layer(k));
  EXPECT_EQ(t.add("one too many"), std::nullopt);
  // A known name is still found when the table is full.
  EXPECT_EQ(t.add("l31"), layer{31});
}

TEST(LayerMatrix, RulesAreSymmetricAndDefaultToAll) {
  layer_matrix m;
  EXPECT_TRUE(m.interacts(0, 31));
  m.set(3, 7, false);
  EXPECT_FALSE(m.interacts(3, 7));
  EXPECT_FALSE(m.interacts(7, 3));
  EXPECT_TRUE(m.interacts(3, 3));
  // Clearing the pair 3, 7 removes only bit 7 from row 3.
  EXPECT_EQ(m.row(3), all_layers & ~layer_bit(7));
  m.set(7, 3, true);
  EXPECT_TRUE(m.interacts(3, 7));
}

}  // namespace
}  // namespace engine
