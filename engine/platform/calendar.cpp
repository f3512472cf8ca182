// The one clock of the game and the Solar Hijri date.
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "engine/platform/platform.hpp"

namespace engine::platform {

namespace {

using std::chrono::system_clock;

// "2024-04-26T09:05:30" or "2024-04-26 09:05:30", every field checked; nothing for anything else.
std::optional<std::tm> read_local_time(std::string_view s) {
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' ||
      s[16] != ':')
    return std::nullopt;
  auto field = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  if (year < 1970 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (month < 1 || day < 1 || !date.ok()) return std::nullopt;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;  // whatever the zone's rule is on that day
  return t;
}

}  // namespace

system_clock::time_point now() {
  // Read at every call, so a test may set it between calls. An unreadable value is ignored
  // (nothing here can log: the clock is read before and outside any world).
  if (const char* fixed = std::getenv("SEPAR_NOW"); fixed && *fixed) {
    if (auto t = read_local_time(fixed)) {
      tzset();  // TZ may have changed since the last call
      const std::time_t secs = std::mktime(&*t);
      if (secs != static_cast<std::time_t>(-1)) return system_clock::from_time_t(secs);
    }
  }
  return system_clock::now();
}

std::string persian_date(system_clock::time_point t) {
  // The local fields come from the C library (which follows TZ as it is now; ICU keeps the zone
  // it found first); ICU only turns the local day into the Persian one, both calendars in UTC
  // so that no zone rule shifts the day.
  const std::time_t secs = system_clock::to_time_t(t);
  tzset();
  std::tm local{};
  if (!localtime_r(&secs, &local)) return {};
  const std::chrono::sys_days day{std::chrono::year(local.tm_year + 1900) /
                                  std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                  std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  const UDate day_ms = static_cast<UDate>(day.time_since_epoch().count()) * U_MILLIS_PER_DAY;

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> persian(
      icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("fa_IR@calendar=persian"), status));
  if (U_FAILURE(status) || !persian) return {};
  persian->setTime(day_ms, status);
  const int32_t year = persian->get(UCAL_YEAR, status);
  const int32_t month = persian->get(UCAL_MONTH, status) + 1;  // ICU counts months from 0
  const int32_t date = persian->get(UCAL_DATE, status);
  if (U_FAILURE(status)) return {};
  // Formatted by hand: ICU's formatters for this locale write Persian digits.
  char out[48];
  std::snprintf(out, sizeof out, "%d/%02d/%02d %02d:%02d:%02d", year, month, date, local.tm_hour, local.tm_min,
                local.tm_sec);
  return out;
}

}  // namespace engine::platform
