// RFC 3339 date-times as the update server writes them in "pub_date": kept
// exactly as written (local fields plus the original UTC offset), never
// normalised to UTC, so the page sees the publisher's own clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace zelvor::updater {

struct DateTimeWithOffset {
  std::int32_t year = 0;
  std::uint8_t month = 1;  // 1-12
  std::uint8_t day = 1;    // 1-31, valid for the month
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;       // 60 only for a leap second
  std::uint32_t nanosecond = 0;  // fraction digits past the ninth are dropped
  std::int32_t offsetSeconds = 0;

  // "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; "t" and "z" are accepted too.
  static Result<DateTimeWithOffset> parse(std::string_view text);

  // The form the page shows: "2023-06-01 8:00:00.0 +00:00:00" (hour unpadded,
  // fraction without trailing zeros but at least one digit, offset with seconds).
  [[nodiscard]] std::string displayText() const;

  friend bool operator==(const DateTimeWithOffset&, const DateTimeWithOffset&) = default;
};

}  // namespace zelvor::updater
