// Status texts and dates of the administration server's answers. Dates are formatted by hand
// from the broken-down time, so the names stay English whatever locale the process runs in.
#include "ap/web/http_text.h"

#include <cstdio>
#include <ctime>

namespace ap::web {
namespace {

constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The broken-down time of `unixSeconds`, UTC or local. An instant the C library cannot break
// down (a year beyond int) is shown as the epoch rather than as garbage.
std::tm BreakDown(int64_t unixSeconds, bool local) {
  std::tm tm{};
  const time_t t = static_cast<time_t>(unixSeconds);
  const bool ok = local ? localtime_r(&t, &tm) != nullptr : gmtime_r(&t, &tm) != nullptr;
  if (!ok) {
    const time_t epoch = 0;
    tm = {};
    if (local) {
      localtime_r(&epoch, &tm);
    } else {
      gmtime_r(&epoch, &tm);
    }
  }
  return tm;
}

}  // namespace

const char* StatusText(int status) {
  switch (status) {
    case 200:
      return "200 OK";
    case 201:
      return "201 Created";
    case 202:
      return "202 Accepted";
    case 204:
      return "204 No Content";
    case 301:
      return "301 Moved Permanently";
    case 302:
      return "302 Redirection";
    case 304:
      return "304 Not Modified";
    case 400:
      return "400 Bad Request";
    case 401:
      return "401 Unauthorized";
    case 403:
      return "403 Forbidden";
    case 404:
      return "404 Not Found";
    case 500:
      return "500 Internal Server Error";
    case 501:
      return "501 Not Implemented";
    case 502:
      return "502 Bad Gateway";
    case 503:
      return "503 Service Unavailable";
    default:
      return nullptr;
  }
}

std::string HttpDate(int64_t unixSeconds) {
  const std::tm tm = BreakDown(unixSeconds, false);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT",
                kDayNames[(tm.tm_wday % 7 + 7) % 7], tm.tm_mday,
                kMonthNames[(tm.tm_mon % 12 + 12) % 12], static_cast<long long>(tm.tm_year) + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string ListingDate(int64_t unixSeconds) {
  const std::tm tm = BreakDown(unixSeconds, true);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                (tm.tm_year % 100 + 100) % 100, tm.tm_hour, tm.tm_min);
  return text;
}

}  // namespace ap::web
