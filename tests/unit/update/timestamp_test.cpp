/*
 * Checks that RFC 3339 text is parsed into a timestamp, printed in a display form, and refused
 * with a message naming the faulty part. The first test chains parse_rfc3339 and
 * to_display_string, so a wrong result may come from either. The second uses the parser alone and
 * searches for a fragment, leaving the rest of the message free to change.
 */
#include "update/client/timestamp.h"

#include <gtest/gtest.h>

namespace quellon::update {
namespace {

TEST(Timestamp, DisplayFormKeepsTheOffsetAndTrimsTheFraction) {
  struct Case {
    const char* rfc3339;
    const char* display;
  };
  // The display hour has no leading zero, while minutes and seconds keep theirs. The fraction
  // loses trailing zeros but keeps at least one digit, so .250 becomes .25 and none becomes .0. A
  // tenth digit is cut off, not rounded: .1234567899 gives .123456789. In the last case, 02:29:60
  // at +02:30 is 23:59:60 UTC on 31 December, which is why a leap second is accepted at that local
  // time.
  const Case cases[] = {
      {"2025-01-15T08:05:00Z", "2025-01-15 8:05:00.0 +00:00:00"},
      {"2025-01-15T18:05:00.250+03:30", "2025-01-15 18:05:00.25 +03:30:00"},
      {"2025-01-15T00:00:09.500Z", "2025-01-15 0:00:09.5 +00:00:00"},
      {"2025-01-15t23:59:59.000000001z", "2025-01-15 23:59:59.000000001 +00:00:00"},
      {"2025-01-15T10:00:00.1234567899-08:00", "2025-01-15 10:00:00.123456789 -08:00:00"},
      {"2024-02-29T12:00:00-00:00", "2024-02-29 12:00:00.0 +00:00:00"},
      // A leap second is held as the last nanosecond of its minute.
      {"2016-12-31T23:59:60Z", "2016-12-31 23:59:59.999999999 +00:00:00"},
      {"2017-01-01T02:29:60+02:30", "2017-01-01 2:29:59.999999999 +02:30:00"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.rfc3339);
    ASSERT_TRUE(t.ok()) << c.rfc3339 << ": " << t.error();
    EXPECT_EQ(to_display_string(*t), c.display) << c.rfc3339;
  }
}

TEST(Timestamp, RejectsInvalidDatesTimesAndShapes) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  // Second 60 passes the range check but is refused at 08:05 UTC, where no leap second can fall,
  // while 61 is out of range at any time. February 29 fails for 2025 and passes above for 2024.
  const Case cases[] = {
      {"2025-13-01T00:00:00Z", "month 13 is out of range"},
      {"2025-00-01T00:00:00Z", "month 0 is out of range"},
      {"2025-02-29T00:00:00Z", "day 29 is out of range"},
      {"2025-04-31T00:00:00Z", "day 31 is out of range"},
      {"2025-01-00T00:00:00Z", "day 0 is out of range"},
      {"2025-01-15T24:00:00Z", "hour 24 is out of range"},
      {"2025-01-15T08:60:00Z", "minute 60 is out of range"},
      {"2025-01-15T08:05:61Z", "second 61 is out of range"},
      {"2025-01-15T08:05:60Z", "leap second"},
      {"2025-01-15T08:05:00", "expected a UTC offset"},
      {"2025-01-15 08:05:00Z", "expected \"T\""},
      {"2025-01-15T08:05:00.Z", "expected digits after the decimal point"},
      {"2025-01-15T08:05:00+24:00", "offset hour 24 is out of range"},
      {"2025-01-15T08:05:00+0530", "expected \":\" in the offset"},
      {"2025-01-15T08:05:00ZZ", "unexpected text after the UTC offset"},
      {"25-01-15T08:05:00Z", "the year must be four digits"},
      {"", "the year must be four digits"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    ASSERT_FALSE(t.ok()) << c.text;
    EXPECT_NE(t.error().find(c.message_part), std::string::npos) << c.text << ": " << t.error();
  }
}

}  // namespace
}  // namespace quellon::update
