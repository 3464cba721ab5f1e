// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/StoredTexts.h"
#include "app/TextScrambler.h"

namespace zorvane {
namespace {

// Holds the stored texts to the plain files in the source tree, and ScrambleText and
// UnscrambleText to being each other's inverse. The tests share the global TextKeyBase, which the
// fixture sets before each of them. PlainText reads the bytes unchanged and drops one final
// newline, so a file that ends in a line break still compares equal.
std::string PlainText(const char* name) {
  std::ifstream in(std::string(ZORVANE_SOURCE_DIR) + "/app/texts/" + name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

class StoredTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { TextKeyBase = kTextKeyBaseValue; }
  // TextKeyBase outlives the fixture, so it is put back to 0 here; a key changed inside a test
  // does not reach the next.
  void TearDown() override { TextKeyBase = 0; }
};

TEST_F(StoredTextsTest, EveryByteRoundTripsUnderAnyKey) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  for (int32_t base : {0, 1, 0x3F, 0x40, kTextKeyBaseValue, -1, 0x7FFFFFFF}) {
    TextKeyBase = base;
    EXPECT_EQ(UnscrambleText(ScrambleText(all)), all) << base;
    EXPECT_EQ(ScrambleText(all).size(), all.size());
  }
  EXPECT_EQ(UnscrambleText(""), "");
}

// Equal bytes three places apart must give equal results, so position plays no part.
TEST_F(StoredTextsTest, ByteDependsOnlyOnItsStoredByte) {
  const std::string stored = ScrambleText("abcabc");
  EXPECT_EQ(stored.substr(0, 3), stored.substr(3, 3));
  EXPECT_NE(stored, "abcabc");
}

TEST_F(StoredTextsTest, StoredTextsAreTheScrambledSources) {
  const std::string credits = PlainText("credits.txt");
  const std::string banner = PlainText("banner.txt");
  ASSERT_FALSE(credits.empty());
  ASSERT_FALSE(banner.empty());
  EXPECT_EQ(UnscrambleText(CreditsText), credits);
  EXPECT_EQ(UnscrambleText(BannerText), banner);
  // Never stored readable.
  EXPECT_EQ(std::string(CreditsText).find("Zorvane"), std::string::npos);
  EXPECT_EQ(std::string(BannerText).find("Zorvane"), std::string::npos);
  // Without the key the main window sets, the text does not come out.
  TextKeyBase = 0;
  EXPECT_NE(UnscrambleText(BannerText), banner);
}

TEST_F(StoredTextsTest, BannerIsOneShortLine) {
  const std::string banner = UnscrambleText(BannerText);
  size_t characters = 0;
  // Counts UTF-8 characters: continuation bytes (10xxxxxx) are skipped, so the two bytes C3 A9
  // count once.
  for (unsigned char c : banner)
    characters += (c & 0xC0) != 0x80;
  EXPECT_LE(characters, 40u);
  EXPECT_EQ(banner.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace zorvane
