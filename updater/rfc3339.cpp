/*
 * Reads a date-time strictly from left to right and formats the stored fields for display. A
 * Reader holds the position in the text, and parse takes one component at a time from it, checking
 * each range before a later step relies on the value. The first failure ends the parse with a
 * message naming the component or the byte offset. No time-zone arithmetic is done: the local
 * fields and the offset are stored side by side, and displayText prints them as they are.
 */
#include "updater/rfc3339.hpp"

#include <cstdio>
#include <cstdlib>

namespace zelvor::updater {
namespace {

// 2024 and 2000 are leap years, 1900 and 2023 are not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1-12, since it indexes the table unchecked; parse tests its range before
// calling.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A cursor over the text that names the component it failed on, so a
// rejected "pub_date" says what was wrong and where.
class Reader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}

  // Takes exactly `count` digits, leading zeros included, and moves the position only when all of
  // them are good. The callers ask for at most four, so the sum cannot overflow an int.
  Result<int> digits(std::size_t count, const char* component) {
    // Checking the length first keeps the loop inside the text. It also means that a short input
    // is reported as ended even if it holds a wrong character.
    if (pos_ + count > text_.size())
      return fail(std::string("input ends before the ") + component + " component (expected " + std::to_string(count) +
                  " digits at byte " + std::to_string(pos_) + ")");
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9')
        return fail(std::string("the ") + component + " component must be " + std::to_string(count) +
                    " digits (unexpected character at byte " + std::to_string(pos_ + i) + ")");
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }

  // `accepted` is a set of alternatives for a single character, not a sequence: "Tt" takes either
  // letter.
  Result<void> literal(std::string_view accepted, const char* what) {
    if (pos_ >= text_.size())
      return fail(std::string("input ends where ") + what + " was expected (byte " + std::to_string(pos_) + ")");
    if (accepted.find(text_[pos_]) == std::string_view::npos)
      return fail(std::string("expected ") + what + " at byte " + std::to_string(pos_));
    ++pos_;
    return {};
  }

  [[nodiscard]] bool atEnd() const { return pos_ >= text_.size(); }
  // Does no bounds check; callers test atEnd() first.
  [[nodiscard]] char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }
  [[nodiscard]] std::size_t position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Both ends are inclusive.
Result<void> inRange(int value, int low, int high, const char* component) {
  if (value < low || value > high)
    return fail(std::string("the ") + component + " component is out of range (" + std::to_string(value) +
                " is not within " + std::to_string(low) + "-" + std::to_string(high) + ")");
  return {};
}

}  // namespace

Result<DateTimeWithOffset> DateTimeWithOffset::parse(std::string_view text) {
  Reader r(text);
  DateTimeWithOffset dt;

  // Four digits without a sign limit a parsed year to 0-9999.
  auto year = r.digits(4, "year");
  if (!year) return std::unexpected(year.error());
  if (auto ok = r.literal("-", "`-` after the year"); !ok) return std::unexpected(ok.error());
  auto month = r.digits(2, "month");
  if (!month) return std::unexpected(month.error());
  if (auto ok = inRange(*month, 1, 12, "month"); !ok) return std::unexpected(ok.error());
  if (auto ok = r.literal("-", "`-` after the month"); !ok) return std::unexpected(ok.error());
  auto day = r.digits(2, "day");
  if (!day) return std::unexpected(day.error());
  // The limit follows year and month: 2024-02-29 passes, 2023-02-29 fails against 28.
  if (auto ok = inRange(*day, 1, daysInMonth(*year, *month), "day"); !ok) return std::unexpected(ok.error());
  if (auto ok = r.literal("Tt", "`T` between date and time"); !ok) return std::unexpected(ok.error());

  auto hour = r.digits(2, "hour");
  if (!hour) return std::unexpected(hour.error());
  if (auto ok = inRange(*hour, 0, 23, "hour"); !ok) return std::unexpected(ok.error());
  if (auto ok = r.literal(":", "`:` after the hour"); !ok) return std::unexpected(ok.error());
  auto minute = r.digits(2, "minute");
  if (!minute) return std::unexpected(minute.error());
  if (auto ok = inRange(*minute, 0, 59, "minute"); !ok) return std::unexpected(ok.error());
  if (auto ok = r.literal(":", "`:` after the minute"); !ok) return std::unexpected(ok.error());
  // Only the minute decides whether 60 is allowed: 08:59:60 passes, 08:58:60 does not.
  auto second = r.digits(2, "second");
  if (!second) return std::unexpected(second.error());
  // RFC 3339 admits a leap second, which only ever ends a minute.
  if (auto ok = inRange(*second, 0, *minute == 59 ? 60 : 59, "second"); !ok) return std::unexpected(ok.error());

  if (!r.atEnd() && r.peek() == '.') {
    r.advance();
    // The count covers every digit, but only the first nine enter `nanos`, which therefore stays
    // below 1000000000 and fits 32 bits. For ".25" the loop gives 25 and the padding multiplies by
    // ten seven times, making 250000000; with nine digits or more nothing is padded.
    std::size_t fractionDigits = 0;
    std::uint32_t nanos = 0;
    while (!r.atEnd() && r.peek() >= '0' && r.peek() <= '9') {
      if (fractionDigits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(r.peek() - '0');
      ++fractionDigits;
      r.advance();
    }
    if (fractionDigits == 0)
      return fail("the fraction of a second needs at least one digit (byte " + std::to_string(r.position()) + ")");
    for (std::size_t i = fractionDigits; i < 9; ++i) nanos *= 10;
    dt.nanosecond = nanos;
  }

  // The offset is mandatory, and this test also guards the peek below.
  if (r.atEnd()) return fail("input ends before the UTC offset (`Z`, `+HH:MM` or `-HH:MM`)");
  char sign = r.peek();
  // The offset stays 0 here, so `Z`, `+00:00` and `-00:00` compare equal once parsed.
  if (sign == 'Z' || sign == 'z') {
    r.advance();
  } else if (sign == '+' || sign == '-') {
    r.advance();
    auto offHour = r.digits(2, "offset hour");
    if (!offHour) return std::unexpected(offHour.error());
    if (auto ok = inRange(*offHour, 0, 23, "offset hour"); !ok) return std::unexpected(ok.error());
    if (auto ok = r.literal(":", "`:` in the UTC offset"); !ok) return std::unexpected(ok.error());
    auto offMinute = r.digits(2, "offset minute");
    if (!offMinute) return std::unexpected(offMinute.error());
    if (auto ok = inRange(*offMinute, 0, 59, "offset minute"); !ok) return std::unexpected(ok.error());
    // The sign covers hours and minutes together: "-05:30" gives 5 * 3600 + 30 * 60 = 19800,
    // stored as -19800.
    int seconds = *offHour * 3600 + *offMinute * 60;
    dt.offsetSeconds = sign == '-' ? -seconds : seconds;
  } else {
    return fail("expected the UTC offset (`Z`, `+HH:MM` or `-HH:MM`) at byte " + std::to_string(r.position()));
  }
  if (!r.atEnd()) return fail("unexpected trailing characters at byte " + std::to_string(r.position()));

  // The range checks above make the narrowing casts lossless.
  dt.year = *year;
  dt.month = static_cast<std::uint8_t>(*month);
  dt.day = static_cast<std::uint8_t>(*day);
  dt.hour = static_cast<std::uint8_t>(*hour);
  dt.minute = static_cast<std::uint8_t>(*minute);
  dt.second = static_cast<std::uint8_t>(*second);
  return dt;
}

std::string DateTimeWithOffset::displayText() const {
  // Nine digits and the terminator, which holds as long as `nanosecond` is below 1000000000.
  char fraction[10];
  std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(nanosecond));
  // Trimming shortens the view and leaves the array alone, so the text is printed with an explicit
  // length. 250000000 shows as "25", and 0 keeps a single "0".
  std::string_view frac(fraction, 9);
  while (frac.size() > 1 && frac.back() == '0') frac.remove_suffix(1);

  // The sign is printed separately, so the parts are taken from the absolute value: -19800 becomes
  // 5, 30 and 0, shown as "-05:30:00".
  int offset = std::abs(offsetSeconds);
  char buffer[96];
  // A year before year 0 keeps four digits after its minus sign.
  std::snprintf(buffer, sizeof buffer, "%s%04lld-%02u-%02u %u:%02u:%02u.%.*s %c%02d:%02d:%02d", year < 0 ? "-" : "",
                std::llabs(static_cast<long long>(year)), static_cast<unsigned>(month), static_cast<unsigned>(day),
                static_cast<unsigned>(hour), static_cast<unsigned>(minute), static_cast<unsigned>(second),
                static_cast<int>(frac.size()), frac.data(), offsetSeconds < 0 ? '-' : '+', offset / 3600,
                offset / 60 % 60, offset % 60);
  return buffer;
}

}  // namespace zelvor::updater
