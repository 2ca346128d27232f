/*
 * Packs local calendar times into the two 16-bit DOS words and unpacks them, checking each field
 * on the way out. Host instants pass through the C library's broken-down time in both directions.
 * Turning a stamp into an instant also packs the result again and compares, so packing and
 * unpacking must stay exact inverses for valid stamps.
 */
#include "platform/host/dos/dos_time.h"

#include <cstdint>

namespace platform::host {
namespace {

constexpr int FirstYear = 1980;
constexpr int LastYear = FirstYear + 127;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table directly, so it must already be 1 to 12; localTimeOf tests the month
// first for that reason.
int daysInMonth(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Nothing is checked or masked here, so a value out of range would spill into its neighbour.
// 2024-03-15 13:45:31 gives date 0x586F and time 0x6DAF, whose seconds field 15 reads back as 30.
DosDateTime pack(int year, int month, int day, int hour, int minute, int second) {
  DosDateTime out;
  out.date = static_cast<std::uint16_t>(((year - FirstYear) << 9) | (month << 5) | day);
  out.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return out;
}

}  // namespace

std::optional<std::tm> localTimeOf(DosDateTime stamp) {
  const int year = FirstYear + (stamp.date >> 9);
  const int month = (stamp.date >> 5) & 0x0F;
  const int day = stamp.date & 0x1F;
  const int hour = stamp.time >> 11;
  const int minute = (stamp.time >> 5) & 0x3F;
  const int second = (stamp.time & 0x1F) * 2;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 58) return std::nullopt;
  std::tm out{};
  out.tm_year = year - 1900;
  out.tm_mon = month - 1;
  out.tm_mday = day;
  out.tm_hour = hour;
  out.tm_min = minute;
  out.tm_sec = second;
  out.tm_isdst = -1;
  return out;
}

DosDateTime dosDateTimeOf(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < FirstYear) return pack(FirstYear, 1, 1, 0, 0, 0);
  if (year > LastYear) return pack(LastYear, 12, 31, 23, 59, 58);
  // A leap second (tm_sec 60) stays within its minute.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
}

DosDateTime dosDateTimeOfInstant(std::time_t instant) {
  std::tm local{};
  if (localtime_r(&instant, &local) == nullptr) return pack(FirstYear, 1, 1, 0, 0, 0);
  return dosDateTimeOf(local);
}

std::optional<std::time_t> instantOf(DosDateTime stamp) {
  std::optional<std::tm> local = localTimeOf(stamp);
  if (!local) return std::nullopt;
  const std::time_t instant = std::mktime(&*local);
  // mktime's failure value also means one second before 1970 UTC, which no stamp can name, since
  // stamps start at 1980.
  if (instant == static_cast<std::time_t>(-1)) return std::nullopt;
  // A wall-clock time that the zone skips (the hour the clocks go forward)
  // would come back as another time: it names no instant.
  if (dosDateTimeOfInstant(instant) != stamp) return std::nullopt;
  return instant;
}

}  // namespace platform::host
