// Date arithmetic on the proleptic Gregorian calendar, without time zones: the host's dates
// are plain calendar dates and times of day.
#ifndef SAMPLE_COMPONENT_CALENDAR_H_
#define SAMPLE_COMPONENT_CALENDAR_H_

#include <ctime>

namespace sample {

// The date `days` days after `date` (before it for a negative count), at the same time of day.
// `date` must have a month from 0 to 11 and a day from 1 to 31; a day beyond the end of its
// month counts on into the next one. False when the input is out of range or the result's year
// does not fit. Only the date and time-of-day fields of the result are set.
bool AddDays(const std::tm& date, long days, std::tm* out);

}  // namespace sample

#endif  // SAMPLE_COMPONENT_CALENDAR_H_
