// The packed DOS date and time words against the host's file times. DOS keeps
// local wall-clock time with a two-second grain; the host keeps instants.
#pragma once

#include <ctime>
#include <optional>

#include "platform/dos_services.h"

namespace platform::host {

// The broken-down local time a stamp stands for; none when the words hold no
// valid date or time (month 0 or 13, day 0 or past the month's end, hour 24,
// minute 60, seconds field 30). tm_isdst is -1, for mktime to decide.
std::optional<std::tm> localTimeOf(DosDateTime stamp);

// The stamp of a broken-down local time: odd seconds round down to the DOS
// grain; years before 1980 and after 2107, which the words cannot hold, give
// the first and last stamp.
DosDateTime dosDateTimeOf(const std::tm& local);

// Through the host's time zone (localtime_r, mktime).
DosDateTime dosDateTimeOfInstant(std::time_t instant);
// None for invalid words and for a local time the zone skips; in the hour the
// clocks go back, one of the two instants (both read back as the same words).
std::optional<std::time_t> instantOf(DosDateTime stamp);

}  // namespace platform::host
