// Replays a fuzz target without libFuzzer, so ordinary CI checks every
// target's invariants: each input of the corpus folder, then a fixed-seed
// batch of byte mutations of it (inserted, replaced, deleted bytes and
// truncations, drawn from the input itself and from bytes parsers care about).
//
// Usage: fuzz_NAME CORPUS_FOLDER [MUTATIONS_PER_INPUT]
// A broken invariant aborts, as it would under libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runOne(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

constexpr std::string_view kInterestingBytes =
    "{}[]:,\"\\ 0123456789-+.eEtrufalsnvTZz/%=\n\r\t\x00\x01\x7f\x80\xff\xc3\xa9\xe2\x80\xa8PK\x03\x04";

std::string mutate(const std::string& input, std::mt19937& random) {
  std::string mutated = input;
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = mutated.empty() ? 0 : random() % (mutated.size() + 1);
    char c = kInterestingBytes[random() % kInterestingBytes.size()];
    if (!input.empty() && random() % 3 == 0) c = input[random() % input.size()];
    switch (random() % 5) {
      case 0: mutated.insert(at, 1, c); break;
      case 1:
        if (at < mutated.size()) mutated.erase(at, 1);
        break;
      case 2:
        if (at < mutated.size()) mutated[at] = c;
        break;
      case 3:
        if (at < mutated.size()) mutated[at] = static_cast<char>(mutated[at] ^ (1 << (random() % 8)));
        break;
      default: mutated.resize(at); break;
    }
  }
  return mutated;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER [MUTATIONS_PER_INPUT]\n", argv[0]);
    return 2;
  }
  const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::ranges::sort(files);
  if (files.empty()) {
    std::fprintf(stderr, "no corpus in %s\n", argv[1]);
    return 1;
  }

  std::mt19937 random(20261216);
  std::size_t runs = 0;
  for (const auto& file : files) {
    const std::string input = readFile(file);
    runOne(input);
    ++runs;
    for (long i = 0; i < mutations; ++i) {
      runOne(mutate(input, random));
      ++runs;
    }
  }
  std::printf("%zu corpus inputs, %zu runs, every invariant held\n", files.size(), runs);
  return 0;
}
