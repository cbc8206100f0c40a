// Semantic Versioning 2.0.0: parsing, canonical text and ordering.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.hpp"

namespace zelvor {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers
  std::vector<std::string> build;       // dot-separated identifiers

  // Strict 2.0.0 grammar: no leading zeros in numeric parts, no "v" prefix.
  static Result<SemVer> parse(std::string_view text);

  // major.minor.patch[-pre][+build]
  [[nodiscard]] std::string text() const;

  // Precedence of Semantic Versioning 2.0.0 (build metadata ignored).
  [[nodiscard]] std::strong_ordering comparePrecedence(const SemVer& other) const;
  // Precedence, then build metadata as a tie-breaker: digit-only identifiers
  // by value (fewer leading zeros smaller at equal value), digit-only below
  // alphanumeric, alphanumeric in ASCII order, a prefix list below the longer.
  [[nodiscard]] std::strong_ordering compareWithBuild(const SemVer& other) const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace zelvor
