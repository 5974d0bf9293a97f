/*
 * Checks how a ProjectModel keeps values and how its TextStore keeps texts. Store turns a Variant
 * into a StoredValue that ValueOf turns back, and TextStore::Add gives an index that reads the
 * text back and stays the same for equal texts. Index 0 belongs to the empty text from the start,
 * so a store's size is one more than the number of different non-empty texts added.
 */
#include "import/project_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace crg::import {
namespace {

using automation::Variant;

TEST(ProjectModelTest, HandsEveryValueBackAsItWasGiven) {
  ProjectModel model;
  const std::vector<Variant> values = {Variant(),
                                       Variant(automation::Null{}),
                                       Variant(true),
                                       Variant(false),
                                       Variant(std::int16_t{-32768}),
                                       Variant(std::int32_t{-2147483647 - 1}),
                                       Variant(std::int32_t{2147483647}),
                                       Variant(-2.5e300),
                                       Variant(""),
                                       Variant("Acme Networks"),
                                       Variant(std::string(100000, 'x'))};
  std::vector<StoredValue> stored;
  // All values are stored before the first is read back, so a later Store that disturbed an
  // earlier value would be noticed.
  for (const Variant& value : values) stored.push_back(model.Store(value));
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(model.ValueOf(stored[i]), values[i]) << "value " << i;
  }
  // A Variant that holds a reference is refused with an exception and not stored.
  EXPECT_THROW(model.Store(Variant(automation::Int32Ref{})), std::logic_error);
}

TEST(ProjectModelTest, TextsKeepTheirCharactersAsTheStoreGrowsAndMoves) {
  TextStore texts;
  std::vector<std::pair<TextIndex, std::string>> added;
  // Enough texts to fill several blocks, long ones (a block of their own)
  // among them.
  for (int i = 0; i < 20000; ++i) {
    std::string text = "text " + std::to_string(i);
    // Twenty of the texts get 40,000 extra characters, from 'a' at 0 to 't' at 19000. The number
    // in front makes all 20,000 different, which the size checks below depend on.
    if (i % 1000 == 0) text += std::string(40000, static_cast<char>('a' + i / 1000));
    added.emplace_back(texts.Add(text), text);
  }
  // From here on only `moved` is used. The indices handed out by `texts` must hold for it
  // unchanged.
  TextStore moved = std::move(texts);
  for (const auto& [index, text] : added) ASSERT_EQ(moved[index], text);
  EXPECT_EQ(moved[0], "");
  EXPECT_EQ(moved.size(), added.size() + 1);
  // Every text is found again after the table has grown, the first ones
  // added (placed before every growth) and the last alike, from a copy.
  for (const auto& [index, text] : added) ASSERT_EQ(moved.Add(std::string(text)), index) << text;
  EXPECT_EQ(moved.size(), added.size() + 1);
}

TEST(ProjectModelTest, EqualTextsAreHeldOnce) {
  TextStore texts;
  const TextIndex first = texts.Add("Switch");
  EXPECT_NE(texts.Add("Router"), first);
  // The text is put together at run time, so it has an address of its own and can only be matched
  // by its characters.
  EXPECT_EQ(texts.Add(std::string("Swi") + "tch"), first);
  EXPECT_EQ(texts.Add(""), 0u);
  EXPECT_EQ(texts.size(), 3u);
  // A text expected at an index is found there, and elsewhere where it is not.
  const TextIndex router = texts.Add("Router");
  // The second argument is only a hint. A right one returns that index, and a wrong one must
  // neither return the wrong text nor add a second copy.
  EXPECT_EQ(texts.Add("Switch", first), first);
  EXPECT_EQ(texts.Add("Router", first), router);
  EXPECT_EQ(texts.Add("", first), 0u);
  EXPECT_EQ(texts.Add("Switch", 0), first);
  // The text is new and the hint points to another one, so it must be added: the size goes from 3
  // to 4.
  const TextIndex hub = texts.Add("Hub", router);
  EXPECT_EQ(texts[hub], "Hub");
  EXPECT_EQ(texts.size(), 4u);
}

TEST(ProjectModelTest, TextsThatDifferOnlyInTheirLastBytesOrAfterANulAreToldApart) {
  TextStore texts;
  std::vector<std::string> added;
  // With three characters added the texts are 8 and 16 bytes long, and 260 of each length share
  // all but those three.
  for (const std::string common : {"sw-01", "rack-07-port-"}) {
    for (char a = 'a'; a <= 'z'; ++a) {
      for (char b = '0'; b <= '9'; ++b) added.push_back(common + a + b + a);
    }
  }
  using namespace std::string_literals;
  // The s suffix keeps the NULs, where a plain literal would end at the first. Several differ only
  // in trailing NULs, so the length must count in the comparison.
  for (const std::string& alike :
       {"a"s, "a\0"s, "a\0b"s, "a\0c"s, "xxxxxxxx\0"s, "xxxxxxxx\0\0"s}) {
    added.push_back(alike);
  }
  std::vector<TextIndex> indices;
  for (const std::string& text : added) indices.push_back(texts.Add(text));
  // Any two texts taken for the same would make the store smaller than this.
  EXPECT_EQ(texts.size(), added.size() + 1);
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(texts[indices[i]], added[i]);
    EXPECT_EQ(texts.Add(added[i]), indices[i]) << i;
  }
}

}  // namespace
}  // namespace crg::import
