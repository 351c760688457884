/*
 * Reads a timestamp strictly from left to right and writes one in display form. The parser moves a
 * cursor over the text, checks each field's range right after reading it, and returns at the first
 * mismatch with a message for that field. Leap seconds have to wait until the offset is known,
 * because whether one is allowed depends on the UTC time. The fields keep the local time as
 * written; nothing is converted to UTC.
 */
#include "update/client/timestamp.h"

#include <cstdio>

namespace quellon::update {
namespace {

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table; the parser checks the month before it
// checks the day.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Cursor over borrowed text. A read that fails leaves the position where it was, so the caller can
// try another alternative at the same place.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return pos_ == text_.size(); }

  // Takes exactly `count` digits, leaving any further ones for the next read; `out` is written
  // only on success.
  bool digits(std::size_t count, int& out) {
    if (text_.size() - pos_ < count) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    out = value;
    return true;
  }

  bool literal(char c) {
    return take_if([c](char x) { return x == c; });
  }

  template <class Pred>
  bool take_if(Pred pred, char* taken = nullptr) {
    if (done() || !pred(text_[pos_])) return false;
    if (taken) *taken = text_[pos_];
    ++pos_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Leap seconds are accepted where one can occur (the last minute of a UTC month) and read as the
// last nanosecond of the minute, since the record has no 61st second.
bool is_leap_second_slot(const Timestamp& t) {
  // Minutes since local midnight, shifted to UTC. 08:59 at +09:00 gives 539 - 540 = -1, which is
  // 23:59 UTC on the day before.
  const long utc_minutes = t.hour * 60L + t.minute - t.offset_seconds / 60;
  // Before midnight UTC on the local day 1: the UTC day is the previous month's last one.
  if (utc_minutes < 0) return utc_minutes + 24L * 60 == 23 * 60 + 59 && t.day == 1;
  return utc_minutes == 23 * 60 + 59 && t.day == days_in_month(t.year, t.month);
}

}  // namespace

Result<Timestamp> parse_rfc3339(std::string_view text) {
  Reader in(text);
  Timestamp t;
  if (!in.digits(4, t.year)) return fail("the year must be four digits");
  if (!in.literal('-')) return fail("expected \"-\" after the year");
  if (!in.digits(2, t.month)) return fail("the month must be two digits");
  if (t.month < 1 || t.month > 12)
    return fail("month " + std::to_string(t.month) + " is out of range");
  if (!in.literal('-')) return fail("expected \"-\" after the month");
  if (!in.digits(2, t.day)) return fail("the day must be two digits");
  if (t.day < 1 || t.day > days_in_month(t.year, t.month))
    return fail("day " + std::to_string(t.day) + " is out of range for the month");
  if (!in.take_if([](char c) { return c == 'T' || c == 't'; }))
    return fail("expected \"T\" between the date and the time");
  if (!in.digits(2, t.hour)) return fail("the hour must be two digits");
  if (t.hour > 23) return fail("hour " + std::to_string(t.hour) + " is out of range");
  if (!in.literal(':')) return fail("expected \":\" after the hour");
  if (!in.digits(2, t.minute)) return fail("the minute must be two digits");
  if (t.minute > 59) return fail("minute " + std::to_string(t.minute) + " is out of range");
  if (!in.literal(':')) return fail("expected \":\" after the minute");
  if (!in.digits(2, t.second)) return fail("the second must be two digits");
  if (t.second > 60) return fail("second " + std::to_string(t.second) + " is out of range");

  if (in.literal('.')) {
    int digit_count = 0;
    int digit = 0;
    // Digits are taken one at a time because the fraction may have any length.
    while (in.digits(1, digit)) {
      // Precision beyond nanoseconds is dropped.
      if (digit_count < 9) t.nanosecond = t.nanosecond * 10 + digit;
      ++digit_count;
    }
    if (digit_count == 0) return fail("expected digits after the decimal point");
    // Scales a short fraction up to nanoseconds: ".5" leaves 5 after one digit, and eight
    // multiplications make it 500000000.
    for (int i = digit_count; i < 9; ++i) t.nanosecond *= 10;
  }

  char sign = 0;
  if (in.take_if([](char c) { return c == 'Z' || c == 'z'; })) {
    t.offset_seconds = 0;
  } else if (in.take_if([](char c) { return c == '+' || c == '-'; }, &sign)) {
    int hours = 0;
    int minutes = 0;
    if (!in.digits(2, hours)) return fail("the offset hour must be two digits");
    if (hours > 23) return fail("offset hour " + std::to_string(hours) + " is out of range");
    if (!in.literal(':')) return fail("expected \":\" in the offset");
    if (!in.digits(2, minutes)) return fail("the offset minute must be two digits");
    if (minutes > 59) return fail("offset minute " + std::to_string(minutes) + " is out of range");
    // The sign covers hours and minutes together: "-05:30" becomes -(18000 + 1800) = -19800.
    t.offset_seconds = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  } else {
    return fail("expected a UTC offset (\"Z\", \"+HH:MM\" or \"-HH:MM\")");
  }
  if (!in.done()) return fail("unexpected text after the UTC offset");

  // 2016-12-31T23:59:60Z passes and is stored as 23:59:59.999999999; any fraction written with
  // second 60 is replaced.
  if (t.second == 60) {
    if (!is_leap_second_slot(t)) return fail("second 60 is only valid as a leap second");
    t.second = 59;
    t.nanosecond = 999'999'999;
  }
  return t;
}

std::string to_display_string(const Timestamp& t) {
  char fraction[16];
  // Padding to nine digits keeps leading zeros significant: 5000000 ns becomes "005000000",
  // trimmed to "005". Zero keeps a single "0".
  std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(t.nanosecond));
  std::string frac(fraction);
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();

  // The sign is printed on its own, so the divisions work on the magnitude: -19800 gives 5, 30 and
  // 0, shown as "-05:30:00".
  const int offset = t.offset_seconds < 0 ? -t.offset_seconds : t.offset_seconds;
  char out[96];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, frac.c_str(), t.offset_seconds < 0 ? '-' : '+',
                offset / 3600, offset / 60 % 60, offset % 60);
  return out;
}

}  // namespace quellon::update
