/*
 * Adds days to a calendar date by turning it into a day number, adding, and turning the sum back
 * into a date. Both conversions count years from 1 March, which puts the leap day last, so month
 * lengths need no leap-year case.
 */
#include "calendar.h"

#include <climits>

namespace sample {

namespace {

// Days since 1970-01-01 of a civil date (month 1 to 12), by 400-year eras of 146097 days.
long long DaysFromCivil(long long year, long long month, long long day) {
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first: year -1 belongs to era -1
  // as its year 399, not to era 0.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(long long days, long long* year, long long* month, long long* day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  // Leap days are taken out before dividing by 365: day 1460 is the 29 February that ends year 3,
  // and plain division would give 4.
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

bool AddDays(const std::tm& date, long days, std::tm* out) {
  // Ten million years either way keeps every step far from overflow.
  const long kMaxDays = 3652425000L;
  if (date.tm_mon < 0 || date.tm_mon > 11 || date.tm_mday < 1 || date.tm_mday > 31 ||
      days < -kMaxDays || days > kMaxDays) {
    return false;
  }
  const long long year = static_cast<long long>(date.tm_year) + 1900;
  long long newYear = 0;
  long long newMonth = 0;
  long long newDay = 0;
  CivilFromDays(DaysFromCivil(year, date.tm_mon + 1, date.tm_mday) + days, &newYear, &newMonth,
                &newDay);
  // tm_year may already lie near the end of int, so the bound on days alone does not ensure that
  // the new year fits.
  if (newYear - 1900 < INT_MIN || newYear - 1900 > INT_MAX) return false;

  // Built apart from *out, so out may point to date itself.
  std::tm result{};
  result.tm_year = static_cast<int>(newYear - 1900);
  result.tm_mon = static_cast<int>(newMonth - 1);
  result.tm_mday = static_cast<int>(newDay);
  result.tm_hour = date.tm_hour;
  result.tm_min = date.tm_min;
  result.tm_sec = date.tm_sec;
  *out = result;
  return true;
}

}  // namespace sample
