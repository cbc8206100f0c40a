// Fuzz target for the RFC 3339 reader of "pub_date".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/rfc3339.hpp"

namespace {

using zelvor::fuzz::require;
using zelvor::updater::DateTimeWithOffset;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, because it indexes the table unchecked. February gives 29 for 2000,
// divisible by 400, but 28 for 1900.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The sign is printed apart from the absolute offset: -5400 seconds gives 5400 / 3600 = 1 and 5400
// / 60 % 60 = 30, so "-01:30". Leftover offset seconds would be lost. The fraction is padded to
// nine digits, or 5 nanoseconds would read back as half a second.
std::string rfc3339Text(const DateTimeWithOffset& d) {
  const int offset = std::abs(d.offsetSeconds);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%09u%c%02d:%02d", static_cast<int>(d.year),
                d.month, d.day, d.hour, d.minute, d.second, static_cast<unsigned>(d.nanosecond),
                d.offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = DateTimeWithOffset::parse(zelvor::fuzz::asText(data, size));
  if (!parsed) {
    require(!parsed.error().text.empty(), "a refused date says why");
    return 0;
  }
  const DateTimeWithOffset& d = *parsed;
  require(d.year >= 0 && d.year <= 9999, "four-digit year");
  require(d.month >= 1 && d.month <= 12, "month in range");
  // Has to follow the month check, which aborts before a bad month can reach the table in
  // daysInMonth.
  require(d.day >= 1 && d.day <= daysInMonth(d.year, d.month), "day exists in its month");
  require(d.hour <= 23 && d.minute <= 59 && d.second <= 60, "time in range");
  require(d.second < 60 || d.minute == 59, "a leap second ends a minute");
  require(d.nanosecond < 1'000'000'000u, "fraction below one second");
  require(std::abs(d.offsetSeconds) < 24 * 3600 && d.offsetSeconds % 60 == 0, "offset in whole minutes below a day");
  require(!d.displayText().empty(), "a date can be shown");

  // Comes after the range checks because rfc3339Text relies on them: four-digit years and
  // whole-minute offsets are what its fixed layout can carry without loss.
  auto again = DateTimeWithOffset::parse(rfc3339Text(d));
  require(again.has_value() && *again == d, "the date written back reads as itself");
  return 0;
}
