// Fixed texts of the administration server's answers: status lines and dates.
#pragma once

#include <cstdint>
#include <string>

namespace ap::web {

// "200 OK", "302 Redirection", "401 Unauthorized" ...; nullptr for a number not in the table.
const char* StatusText(int status);

// "%a, %d %b %Y %H:%M:%S GMT" of a calendar time (seconds since 1970, UTC), always in English
// whatever the locale: "Thu, 01 Jan 2026 00:00:00 GMT".
std::string HttpDate(int64_t unixSeconds);

// "%m/%d/%y %H:%M" in local time, for folder listings: "01/01/26 00:00".
std::string ListingDate(int64_t unixSeconds);

}  // namespace ap::web
