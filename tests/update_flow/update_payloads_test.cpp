// The update flows' payloads and boxes as the page and the user see them.
#include "updater/update_payloads.hpp"

#include <gtest/gtest.h>

namespace zelvor::updater {
namespace {

// Comparing the dumped text pins the order of the keys and the written nulls, not just the values.
TEST(UpdatePayloads, KeysInOrderAndNullsWhereNothingIsKnown) {
  EXPECT_EQ(statusPayload("PENDING", std::nullopt).dump(), R"({"status":"PENDING","error":null})");
  EXPECT_EQ(statusPayload("ERROR", "No updates available").dump(),
            R"({"status":"ERROR","error":"No updates available"})");
  EXPECT_EQ(progressPayload(16384, 1048576).dump(), R"({"chunkLength":16384,"contentLength":1048576})");
  EXPECT_EQ(progressPayload(7, std::nullopt).dump(), R"({"chunkLength":7,"contentLength":null})");

  AvailableUpdate bare;
  bare.version = "0.0.2";
  // The two missing values differ: an unknown date is null, while missing notes are an empty
  // string.
  EXPECT_EQ(availabilityPayload(bare).dump(), R"({"version":"0.0.2","date":null,"body":""})");
  AvailableUpdate full = bare;
  full.date = DateTimeWithOffset::parse("2023-06-01T08:00:00Z").value();
  full.body = "line \"one\"\nline two";
  EXPECT_EQ(availabilityPayload(full).dump(),
            R"({"version":"0.0.2","date":"2023-06-01 8:00:00.0 +00:00:00","body":"line \"one\"\nline two"})");
}

// The time is shown with the offset it was written with and not converted to UTC. The hour has no
// leading zero, zeros at the end of the fraction are cut down to at least one digit, and the
// offset gains seconds: .250 becomes .25, .000 becomes .0 and -05:30 becomes -05:30:00.
TEST(UpdatePayloads, DateTextKeepsThePublishersClock) {
  const std::pair<const char*, const char*> cases[] = {
      {"2023-06-01T08:00:00Z", "2023-06-01 8:00:00.0 +00:00:00"},
      {"2023-06-01T16:30:00.250+08:00", "2023-06-01 16:30:00.25 +08:00:00"},
      {"2023-06-01T00:05:09.000-05:30", "2023-06-01 0:05:09.0 -05:30:00"},
      {"1999-12-31t23:59:60.123456789z", "1999-12-31 23:59:60.123456789 +00:00:00"},
      {"0001-01-01T01:00:00.1000000009+23:59", "0001-01-01 1:00:00.1 +23:59:00"},  // past the ninth digit: dropped
      {"2024-02-29T12:00:00.010+00:00", "2024-02-29 12:00:00.01 +00:00:00"},
  };
  for (const auto& [written, shown] : cases) {
    auto parsed = DateTimeWithOffset::parse(written);
    ASSERT_TRUE(parsed.has_value()) << written << ": " << parsed.error().text;
    EXPECT_EQ(parsed->displayText(), shown) << written;
  }
  // The RFC 3339 reader takes four-digit years only; the text is ready for others.
  DateTimeWithOffset far;
  // Only the year is set; the rest of the expected text comes from the defaults, midnight on 1
  // January with no offset.
  far.year = 12345;
  EXPECT_EQ(far.displayText(), "12345-01-01 0:00:00.0 +00:00:00");
  far.year = -44;
  // This is -12307 seconds. The sign is written once and the parts are taken from the magnitude,
  // which gives -03:25:07. The year is likewise padded to four digits behind its sign.
  far.offsetSeconds = -(3 * 3600 + 25 * 60 + 7);
  EXPECT_EQ(far.displayText(), "-0044-01-01 0:00:00.0 -03:25:07");
}

TEST(UpdatePayloads, OfferAndRestartBoxes) {
  AvailableUpdate update;
  update.version = "0.0.2";
  update.currentVersion = SemVer::parse("0.0.1").value();
  // The notes end the message exactly as written, with their tab, mixed line ends and final line
  // break.
  update.body = "Fixes \"quotes\"\r\nand\tbreaks\n";
  const auto offer = offerBox("ZELVOR经销商端", update);
  EXPECT_EQ(offer.title, "A new version of ZELVOR经销商端 is available! ");
  EXPECT_EQ(offer.message,
            "ZELVOR经销商端 0.0.2 is now available -- you have 0.0.1.\n\nWould you like to install it now?\n\n"
            "Release Notes:\nFixes \"quotes\"\r\nand\tbreaks\n");
  EXPECT_EQ(offer.icon, QuestionBoxRequest::Icon::Info);
  EXPECT_FALSE(offer.buttonLabels.has_value());  // the system's Yes and No

  // Without notes the heading stays and simply has nothing after it.
  update.body.reset();
  EXPECT_TRUE(offerBox("P", update).message.ends_with("Release Notes:\n"));

  const auto restart = restartBox();
  EXPECT_EQ(restart.title, "Ready to Restart");
  EXPECT_EQ(restart.message, "The installation was successful, do you want to restart the application now?");
  EXPECT_EQ(restart.icon, QuestionBoxRequest::Icon::Info);
  EXPECT_FALSE(restart.buttonLabels.has_value());
}

}  // namespace
}  // namespace zelvor::updater
