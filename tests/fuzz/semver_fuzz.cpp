// Fuzz target for the semantic-version reader and the two orderings: the
// offered version of a release description is outside input. The input is
// split at its first line break into two versions to compare.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/semver.hpp"

namespace {

using zelvor::SemVer;
using zelvor::fuzz::require;

std::strong_ordering reversed(std::strong_ordering o) { return 0 <=> o; }

void checkOne(std::string_view text) {
  auto v = SemVer::parse(text);
  if (!v) {
    require(!v.error().text.empty(), "a refused version says why");
    return;
  }
  // The strict grammar has one spelling per version.
  require(v->text() == text, "an accepted version is its own canonical text");
  auto again = SemVer::parse(v->text());
  require(again.has_value() && *again == *v, "the canonical text reads back");
  require(v->compareWithBuild(*v) == std::strong_ordering::equal, "a version equals itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = zelvor::fuzz::asText(data, size);
  const auto lf = input.find('\n');
  const std::string_view first = input.substr(0, lf);
  const std::string_view second = lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);
  checkOne(first);
  checkOne(second);

  auto a = SemVer::parse(first);
  auto b = SemVer::parse(second);
  if (a && b) {
    require(a->comparePrecedence(*b) == reversed(b->comparePrecedence(*a)), "precedence is antisymmetric");
    require(a->compareWithBuild(*b) == reversed(b->compareWithBuild(*a)), "the build order is antisymmetric");
    // Build metadata only breaks ties of precedence.
    if (a->comparePrecedence(*b) != std::strong_ordering::equal)
      require(a->compareWithBuild(*b) == a->comparePrecedence(*b), "build metadata only breaks ties");
    require((a->compareWithBuild(*b) == std::strong_ordering::equal) == (*a == *b), "equal means the same version");
  }
  return 0;
}
