// Status texts and the two date formats of the administration server.
#include "ap/web/http_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace ap::web {
namespace {

// Every status in the table must map to its exact text, and neighbouring or out-of-range numbers
// (203, 303, 405, negative) must map to nullptr.
TEST(StatusText, Table) {
  struct Row {
    int status;
    const char* text;
  };
  const Row rows[] = {
      {200, "200 OK"},
      {201, "201 Created"},
      {202, "202 Accepted"},
      {204, "204 No Content"},
      {301, "301 Moved Permanently"},
      {302, "302 Redirection"},
      {304, "304 Not Modified"},
      {400, "400 Bad Request"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {501, "501 Not Implemented"},
      {502, "502 Bad Gateway"},
      {503, "503 Service Unavailable"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    // ASSERT ends this row before EXPECT_STREQ could compare a null pointer.
    ASSERT_NE(StatusText(row.status), nullptr);
    EXPECT_STREQ(StatusText(row.status), row.text);
  }
  for (int missing : {0, -1, 100, 203, 303, 405, 505, 999}) {
    EXPECT_EQ(StatusText(missing), nullptr) << missing;
  }
}

// Sets TZ (and, when asked, LC_TIME) for one test and puts both back afterwards.
class TimeSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    // Copied into a std::string because the text setlocale returns can be overwritten by a later
    // setlocale call.
    savedLcTime_ = std::setlocale(LC_TIME, nullptr);
  }
  void TearDown() override {
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // tzset makes the C library reread TZ, so later tests see the restored zone and not the last
    // one set here.
    tzset();
    std::setlocale(LC_TIME, savedLcTime_.c_str());
  }
  void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // The first non-English time locale installed, or nothing.
  static std::optional<std::string> ForeignTimeLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                             "es_ES.UTF-8", "es_ES.utf8", "de_DE", "fr_FR"}) {
      // setlocale returns nullptr for a locale that is not installed; a success leaves LC_TIME
      // switched, which TearDown puts back.
      if (std::setlocale(LC_TIME, name) != nullptr) return name;
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> savedTz_;
  std::string savedLcTime_;
};

struct Instant {
  int64_t unixSeconds;
  const char* http;
};

// Negative seconds, leap days and a four-digit year at the end of 9999 check that the hand-made
// formatting and the day and month tables hold at the edges.
const Instant kInstants[] = {
    {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
    {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
    {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},   // leap day of a century leap year
    {1709211909, "Thu, 29 Feb 2024 13:05:09 GMT"},  // leap day
    {1767225599, "Wed, 31 Dec 2025 23:59:59 GMT"},
    {4107542400, "Mon, 01 Mar 2100 00:00:00 GMT"},  // 2100 has no 29 February
    {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
};

TEST_F(TimeSettings, HttpDateOfKnownInstants) {
  // A zone far from UTC shows whether the local time leaks in.
  SetZone("<+1030>-10:30");
  for (const Instant& i : kInstants) {
    EXPECT_EQ(HttpDate(i.unixSeconds), i.http) << i.unixSeconds;
  }
}

TEST_F(TimeSettings, HttpDateOfAnInstantBeyondTheCalendarIsTheEpoch) {
  // INT64_MAX seconds is past any year an int can hold, so gmtime_r fails and BreakDown falls back
  // to the epoch.
  EXPECT_EQ(HttpDate(std::numeric_limits<int64_t>::max()), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST_F(TimeSettings, HttpDateStaysEnglishUnderAForeignLocale) {
  const std::optional<std::string> foreign = ForeignTimeLocale();
  if (!foreign) GTEST_SKIP() << "no non-English time locale installed";
  for (const Instant& i : kInstants) {
    EXPECT_EQ(HttpDate(i.unixSeconds), i.http) << *foreign << " " << i.unixSeconds;
  }
}

TEST_F(TimeSettings, ListingDateIsLocalTime) {
  struct Row {
    const char* tz;
    int64_t unixSeconds;
    const char* text;
  };
  // EST5 is five hours behind UTC, so the epoch shows as 19:00 on 12/31/69; "<-10>10" is ten hours
  // behind, turning 23:59 into 13:59.
  const Row rows[] = {
      {"UTC0", 0, "01/01/70 00:00"},
      {"EST5", 0, "12/31/69 19:00"},
      {"<+0530>-5:30", 0, "01/01/70 05:30"},
      {"UTC0", 951827696, "02/29/00 12:34"},  // two-digit year 00, seconds dropped
      {"<-10>10", 1767225599, "12/31/25 13:59"},
  };
  for (const Row& row : rows) {
    // Each row sets its own zone; TearDown restores the saved TZ once after all rows.
    SetZone(row.tz);
    EXPECT_EQ(ListingDate(row.unixSeconds), row.text) << row.tz << " " << row.unixSeconds;
  }
}

}  // namespace
}  // namespace ap::web
