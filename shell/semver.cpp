/*
 * Turns version text into number fields and identifier lists, writes them back as text, and orders
 * two versions. Parsing peels the text from the right, build metadata first, then pre-release,
 * then the three numbers, and the first failed check ends it with an error. Both orderings share
 * one list comparison, which works identifier by identifier; a flag decides whether leading zeros
 * can break a tie.
 */
#include "shell/semver.hpp"

#include <algorithm>
#include <charconv>

namespace zelvor {
namespace {

// The empty check is needed because all_of is true for an empty range.
bool isDigits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parseNumber(std::string_view s, std::string_view what) {
  if (s.empty()) return fail("empty string, expected a semver version");
  if (!isDigits(s)) return fail("unexpected character in " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0') return fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Only digits get this far, so a failure here means the value does not fit 64 bits:
  // 18446744073709551615 parses, 18446744073709551616 does not.
  if (ec != std::errc() || end != s.data() + s.size())
    return fail("value of " + std::string(what) + " version number exceeds u64::MAX");
  return value;
}

// Splits at each dot and keeps the order, so "rc.1" gives "rc" and "1". An empty piece is an
// error, which rejects "a..b", a trailing dot and an empty `s`, as in "1.0.0-".
Result<std::vector<std::string>> parseIdentifiers(std::string_view s, bool preRelease) {
  std::vector<std::string> out;
  const char* what = preRelease ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    auto ident = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (ident.empty()) return fail(std::string("empty identifier segment in ") + what);
    if (!std::ranges::all_of(ident, isIdentifierChar))
      return fail(std::string("unexpected character in ") + what + " identifier");
    // Applies to digit-only pre-release identifiers: "01" fails, while "0" and "01a" pass. Build
    // metadata may hold "001".
    if (preRelease && isDigits(ident) && ident.size() > 1 && ident[0] == '0')
      return fail("invalid leading zero in pre-release identifier");
    out.emplace_back(ident);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Compares digit strings by value without overflow: strip zeros, then length, then text.
std::strong_ordering compareDigitValue(std::string_view a, std::string_view b) {
  // A string of zeros becomes empty, so "0" and "000" compare equal.
  auto strip = [](std::string_view s) {
    auto nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
  };
  auto sa = strip(a), sb = strip(b);
  // Without leading zeros the longer number is the larger, so "10" beats "9", which a plain text
  // comparison would get wrong.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (auto c = sa.compare(sb); c != 0) return c <=> 0;
  return std::strong_ordering::equal;
}

std::strong_ordering compareIdentifier(std::string_view a, std::string_view b, bool leadingZerosCount) {
  bool da = isDigits(a), db = isDigits(b);
  if (da && db) {
    if (auto c = compareDigitValue(a, b); c != 0) return c;
    // Equal value: the one with fewer leading zeros (shorter) is smaller.
    return leadingZerosCount ? a.size() <=> b.size() : std::strong_ordering::equal;
  }
  if (da != db) return da ? std::strong_ordering::less : std::strong_ordering::greater;
  auto c = a.compare(b);
  return c <=> 0;
}

std::strong_ordering compareLists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                  bool leadingZerosCount) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compareIdentifier(a[i], b[i], leadingZerosCount); c != 0) return c;
  // All shared positions were equal, so the shorter list comes first: "alpha" before "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemVer v;
  std::string_view core = text;
  // The plus must be cut before the dash is sought, since build metadata may contain hyphens:
  // "1.0.0+a-b" has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parseIdentifiers(core.substr(plus + 1), false);
    if (!build) return std::unexpected(build.error());
    v.build = std::move(*build);
    core = core.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-a-b" gives
  // "a-b".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parseIdentifiers(core.substr(dash + 1), true);
    if (!pre) return std::unexpected(pre.error());
    v.preRelease = std::move(*pre);
    core = core.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.', start);
    bool last = i == 2;
    // The error names the number that is missing, not the current one: "1.2" stops at i = 1 and
    // reports "patch".
    if (!last && dot == std::string_view::npos)
      return fail(std::string("unexpected end of input while parsing ") + names[i + 1] + " version number");
    if (last && dot != std::string_view::npos) return fail("unexpected character '.' after patch version number");
    auto piece = core.substr(start, last ? std::string_view::npos : dot - start);
    auto n = parseNumber(piece, names[i]);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
    // On the last pass `dot` is npos and this wraps to 0, but the loop ends before `start` is read
    // again.
    start = dot + 1;
  }
  return v;
}

std::string SemVer::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&out](char sep, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? sep : '.';
      out += ids[i];
    }
  };
  join('-', preRelease);
  join('+', build);
  return out;
}

std::strong_ordering SemVer::comparePrecedence(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release without pre-release identifiers outranks any pre-release.
  if (preRelease.empty() != other.preRelease.empty())
    return preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return compareLists(preRelease, other.preRelease, false);
}

std::strong_ordering SemVer::compareWithBuild(const SemVer& other) const {
  if (auto c = comparePrecedence(other); c != 0) return c;
  // With the flag true, "1.0.0+1" sorts below "1.0.0+01", though both have the same precedence.
  return compareLists(build, other.build, true);
}

}  // namespace zelvor
