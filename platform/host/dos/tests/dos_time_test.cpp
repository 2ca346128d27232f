/*
 * Checks the conversions between packed DOS date and time words, broken-down local times and host
 * instants. pack and tmOf build the two sides that most rows compare, so expected values do not
 * come from the code under test. The first two tests need no time zone; the later ones pass
 * through the process's zone, which the fixture at the end replaces through TZ and puts back.
 */
#include "platform/host/dos/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform::host {
namespace {

// Does no range checks. For 1994-06-15 12:34:56 the date is 14 << 9 | 6 << 5 | 15 = 0x1CCF and the
// time 12 << 11 | 34 << 5 | 28 = 0x645C.
DosDateTime pack(int year, int month, int day, int hour, int minute, int second) {
  return {static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
          static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
}

std::tm tmOf(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(DosTime, LocalTimesPackWithATwoSecondGrain) {
  struct Row {
    std::tm local;
    DosDateTime stamp;
  };
  const Row rows[] = {
      {tmOf(1994, 6, 15, 12, 34, 56), pack(1994, 6, 15, 12, 34, 56)},
      {tmOf(1994, 6, 15, 12, 34, 57), pack(1994, 6, 15, 12, 34, 56)},  // odd: down
      {tmOf(2024, 2, 29, 23, 59, 59), pack(2024, 2, 29, 23, 59, 58)},
      {tmOf(2016, 12, 31, 23, 59, 60), pack(2016, 12, 31, 23, 59, 58)},  // a leap second
      {tmOf(1979, 12, 31, 23, 59, 59), pack(1980, 1, 1, 0, 0, 0)},       // before DOS time
      {tmOf(2108, 1, 1, 0, 0, 0), pack(2107, 12, 31, 23, 59, 58)},       // after it
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dosDateTimeOf(row.local), row.stamp)
        << std::hex << row.stamp.date << " " << row.stamp.time;
  }
}

TEST(DosTime, ValidWordsGiveTheirTimeBackAndInvalidOnesNone) {
  for (const DosDateTime stamp : {pack(1980, 1, 1, 0, 0, 0), pack(2000, 2, 29, 1, 2, 4),
                                  pack(2107, 12, 31, 23, 59, 58), pack(1999, 4, 30, 13, 0, 58)}) {
    const std::optional<std::tm> local = localTimeOf(stamp);
    ASSERT_TRUE(local);
    // -1 leaves it to mktime to find out whether summer time applies.
    EXPECT_EQ(local->tm_isdst, -1);
    EXPECT_EQ(dosDateTimeOf(*local), stamp);
  }
  const DosDateTime invalid[] = {
      {0, 0},                                          // month 0, day 0
      {static_cast<std::uint16_t>((1 << 5) | 0), 0},   // day 0
      {static_cast<std::uint16_t>((13 << 5) | 1), 0},  // month 13
      {static_cast<std::uint16_t>((4 << 5) | 31), 0},  // 31 April
      {static_cast<std::uint16_t>(((2100 - 1980) << 9) | (2 << 5) | 29),
       0},  // 2100 is no leap year
      {pack(2000, 1, 1, 0, 0, 0).date, static_cast<std::uint16_t>(24 << 11)},
      {pack(2000, 1, 1, 0, 0, 0).date, static_cast<std::uint16_t>(60 << 5)},
      {pack(2000, 1, 1, 0, 0, 0).date, 30},
  };
  // Both calls must refuse; mktime alone would quietly turn 31 April into 1 May.
  for (const DosDateTime stamp : invalid) {
    EXPECT_FALSE(localTimeOf(stamp)) << std::hex << stamp.date << " " << stamp.time;
    EXPECT_FALSE(instantOf(stamp));
  }
}

TEST(DosTime, InstantsRoundTripThroughTheHostZone) {
  // The 2107 stamp lies beyond a signed 32-bit count of seconds since 1970.
  for (const DosDateTime stamp : {pack(1980, 1, 1, 0, 0, 0), pack(2020, 7, 1, 12, 0, 30),
                                  pack(2021, 1, 15, 6, 30, 2), pack(2107, 12, 31, 23, 59, 58)}) {
    const std::optional<std::time_t> instant = instantOf(stamp);
    ASSERT_TRUE(instant);
    EXPECT_EQ(dosDateTimeOfInstant(*instant), stamp);
    EXPECT_EQ(dosDateTimeOfInstant(*instant + 1), stamp);  // the odd second
  }
}

// A zone with summer time, given as a POSIX rule so that no time zone files
// are needed; restores the process's zone afterwards.
class SummerTimeZone : public ::testing::Test {
 protected:
  // In a POSIX rule CET-1 means one hour east of UTC. Summer time runs from the last Sunday of
  // March, 02:00, to the last Sunday of October, 03:00. The old value is copied first because
  // setenv may invalidate the pointer from getenv.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    if (old != nullptr) saved_ = old;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which TearDown must tell from a TZ set to an empty string.
  std::optional<std::string> saved_;
};

TEST_F(SummerTimeZone, SummerWinterAndTheRepeatedHourRoundTrip) {
  // For the repeated 02:30 either instant passes, since both read back as 02:30.
  for (const DosDateTime stamp : {pack(2021, 7, 1, 12, 0, 0), pack(2021, 1, 1, 12, 0, 0),
                                  pack(2021, 10, 31, 2, 30, 0),  // happens twice
                                  pack(2021, 3, 28, 1, 59, 58), pack(2021, 3, 28, 3, 0, 0)}) {
    const std::optional<std::time_t> instant = instantOf(stamp);
    ASSERT_TRUE(instant) << std::hex << stamp.date << " " << stamp.time;
    EXPECT_EQ(dosDateTimeOfInstant(*instant), stamp);
  }
  // 02:30 on the day the clocks go forward never happens.
  EXPECT_FALSE(instantOf(pack(2021, 3, 28, 2, 30, 0)));
  // Noon is 10:00 UTC in summer time and 11:00 UTC in winter.
  EXPECT_EQ(*instantOf(pack(2021, 7, 1, 12, 0, 0)) % 86400, 10 * 3600);
  // The remainder by 86400 is the UTC time of day in seconds: 39600 here, 36000 for July.
  EXPECT_EQ(*instantOf(pack(2021, 1, 1, 12, 0, 0)) % 86400, 11 * 3600);
}

}  // namespace
}  // namespace platform::host
