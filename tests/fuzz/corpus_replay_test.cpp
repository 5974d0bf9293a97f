// Replays a fuzz target's corpus as ordinary tests, one per file, so that the
// suite runs every input that a fuzzer ever found interesting (and every input
// that once crashed it) without clang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(CRG_FUZZ_CORPUS)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusReplayTest : public ::testing::TestWithParam<fs::path> {};

TEST_P(CorpusReplayTest, InputKeepsEveryProperty) {
  const std::string bytes = crg::fuzz::ReadFile(GetParam());
  // A broken property aborts with its story on stderr; the test then fails.
  EXPECT_EQ(
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

TEST(CorpusReplayTest, CorpusIsNotEmpty) { EXPECT_FALSE(CorpusFiles().empty()) << CRG_FUZZ_CORPUS; }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReplayTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const auto& instance) {
                           std::string name = instance.param.filename().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
