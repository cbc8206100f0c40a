// Replays the reader's fuzz corpus without libFuzzer, plus a fixed-seed batch
// of byte mutations of it, so ordinary CI runs the fuzz target's invariants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "bridge/fuzz/message_reader_fuzz.cpp"

namespace zelvor::bridge {
namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> inputs;
  // The iteration order is unspecified and one generator serves every input, so the mutations a
  // file receives can differ between file systems despite the fixed seed.
  for (const auto& entry : std::filesystem::directory_iterator(ZELVOR_SOURCE_DIR "/tests/bridge/fuzz/corpus")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    inputs.push_back(bytes.str());
  }
  return inputs;
}

TEST(MessageFuzzReplay, CorpusAndMutationsKeepTheInvariants) {
  auto inputs = corpus();
  ASSERT_GE(inputs.size(), 5u);
  std::mt19937 random(20261215);
  const std::string alphabet = "{}[]:,\"\\ 0123456789-+.eEtrufalsn\n\t\xff\xc3\xa9\xe2\x80\xa8uD8";
  std::size_t runs = 0;
  for (const std::string& input : inputs) {
    // checkOneInput aborts the process instead of failing an expectation, so a broken invariant
    // ends the whole run here.
    fuzz::checkOneInput(input);
    ++runs;
    for (int i = 0; i < 1500; ++i) {
      std::string mutated = input;
      int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        // The position may equal the size, which lets an insert append; erase and overwrite skip
        // that position because no byte stands there.
        std::size_t at = mutated.empty() ? 0 : random() % (mutated.size() + 1);
        char c = alphabet[random() % alphabet.size()];
        switch (random() % 4) {
          case 0: mutated.insert(at, 1, c); break;
          case 1: if (at < mutated.size()) mutated.erase(at, 1); break;
          case 2: if (at < mutated.size()) mutated[at] = c; break;
          default: mutated.resize(at); break;
        }
      }
      fuzz::checkOneInput(mutated);
      ++runs;
    }
  }
  // Each input gives 1501 runs, itself and 1500 mutations, so passing 10000 takes seven files: 7 *
  // 1501 = 10507, while six give 9006.
  EXPECT_GT(runs, 10000u);
}

}  // namespace
}  // namespace zelvor::bridge
