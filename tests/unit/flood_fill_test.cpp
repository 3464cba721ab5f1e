// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/FloodFill.h"

namespace zorvane {
namespace {

// A picture drawn in characters, one pixel each, with one column of padding
// at the end of every row to check the stride.
struct CharPicture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;

  explicit CharPicture(const std::vector<std::string>& rows)
      : width(static_cast<int32_t>(rows[0].size())), height(static_cast<int32_t>(rows.size())) {
    for (const std::string& row : rows) {
      for (char c : row)
        pixels.push_back(static_cast<uint32_t>(c));
      pixels.push_back('#');  // padding
    }
  }
  size_t Fill(int32_t x, int32_t y, char from, char to) {
    return FloodFill(pixels.data(), width, height, width + 1, x, y, static_cast<uint32_t>(from),
                     static_cast<uint32_t>(to));
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
      std::string row;
      for (int32_t x = 0; x <= width; ++x)
        row += static_cast<char>(pixels[y * (width + 1) + x]);
      rows.push_back(row);
    }
    return rows;
  }
};

TEST(FloodFill, ReplacesOnlyTheConnectedArea) {
  // A diagonal gap does not connect; the ring's inside and the other corner
  // stay.
  CharPicture p({
      "..x....",
      ".x..x..",
      "x..x.x.",
      "...x.x.",
      "....x..",
  });
  EXPECT_EQ(p.Fill(0, 0, '.', 'o'), 3u);
  EXPECT_EQ(p.Rows(), (std::vector<std::string>{
                          "oox....#",
                          "ox..x..#",
                          "x..x.x.#",
                          "...x.x.#",
                          "....x..#",
                      }));
  EXPECT_EQ(p.Fill(6, 0, '.', 'o'), 21u);  // around the ring, under the walls
  EXPECT_EQ(p.Rows(), (std::vector<std::string>{
                          "ooxoooo#",
                          "oxooxoo#",
                          "xoox.xo#",
                          "ooox.xo#",
                          "ooooxoo#",
                      }));
}

TEST(FloodFill, FillsWindingAreas) {
  // A spiral corridor, entered at its outer end.
  CharPicture p({
      ".......",
      "xxxxxx.",
      ".....x.",
      ".xxx.x.",
      ".x...x.",
      ".xxxxx.",
      ".......",
  });
  EXPECT_EQ(p.Fill(0, 0, '.', 'o'), 49u - 18u);
  for (const std::string& row : p.Rows())
    EXPECT_EQ(row.find('.'), std::string::npos) << row;
}

TEST(FloodFill, DoesNothingForAForeignSeed) {
  CharPicture p({"..", ".x"});
  const std::vector<std::string> before = p.Rows();
  EXPECT_EQ(p.Fill(1, 1, '.', 'o'), 0u);  // the seed has another colour
  EXPECT_EQ(p.Fill(2, 0, '.', 'o'), 0u);  // outside
  EXPECT_EQ(p.Fill(-1, 0, '.', 'o'), 0u);
  EXPECT_EQ(p.Fill(0, 0, '.', '.'), 0u);  // nothing to change
  EXPECT_EQ(p.Rows(), before);
}

}  // namespace
}  // namespace zorvane
