// HTTP date parsing and calendar fields, both ways.
#include <gtest/gtest.h>

#include <ctime>

#include "packages/net/ProtoSsl.h"

TEST(NetDate, TheThreeHttpFormsGiveTheSameTime)
{
    struct Case {
        const char* text;
        uint32_t seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777u},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777u},
        {"Sun Nov  6 08:49:37 1994", 784111777u},
        {"  Thu, 01 Jan 1970 00:00:00 GMT", 0u},
        {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600u},
        {"11/06/1994 08:49:37", 784111777u},
        {"Wed, 31 Feb 2001 00:00:00 GMT", 0u}, // no such day
        {"Sun, 06 Nov 1994", 0u},              // no time
        {"", 0u},
        {"Fri, 13 Dec 2024 23:59:59 GMT", 1734134399u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.seconds, NetDateParse(c.text)) << c.text;
}

TEST(NetDate, FieldsOfSeconds)
{
    const NetTimeFields f = NetTimeToFields(951825600u); // 29 Feb 2000 12:00
    EXPECT_EQ(100, f.year);
    EXPECT_EQ(1, f.month);
    EXPECT_EQ(29, f.monthDay);
    EXPECT_EQ(12, f.hours);
    EXPECT_EQ(59, f.yearDay);
    EXPECT_EQ(0, f.weekDay);
    const NetTimeFields end = NetTimeToFields(0xFFFFFFFFu);
    EXPECT_EQ(2106 - 1900, end.year);
}

TEST(NetDate, SecondsOfFields)
{
    // Year since 1900, month 0..11, day of the month from 1.
    struct Case {
        int year, month, monthDay, hours, minutes, seconds;
        uint32_t expected;
    } cases[] = {
        {94, 10, 6, 8, 49, 37, 784111777u}, // Sun, 06 Nov 1994 08:49:37 GMT
        {70, 0, 1, 0, 0, 0, 0u},
        {99, 11, 31, 23, 59, 59, 946684799u},
        {100, 1, 29, 12, 0, 0, 951825600u}, // 2000 is a leap year (divisible by 400)
        {124, 11, 13, 23, 59, 59, 1734134399u},
        {138, 0, 19, 3, 14, 7, 2147483647u},
        {200, 1, 28, 23, 59, 59, 4107542399u},
        {200, 2, 1, 0, 0, 0, 4107542400u},
        {206, 1, 7, 6, 28, 15, 4294967295u}, // the last second of the range
        {206, 1, 7, 6, 28, 16, 0u},          // one past it
        {200, 1, 29, 0, 0, 0, 0u},           // 2100 is not a leap year (divisible by 100)
        {101, 1, 29, 0, 0, 0, 0u},
        {69, 11, 31, 23, 59, 59, 0u}, // before 1970
        {0, 0, 1, 0, 0, 0, 0u},
        {100, 12, 1, 0, 0, 0, 0u},
        {100, 0, 0, 0, 0, 0, 0u},
        {100, 0, 32, 0, 0, 0, 0u},
        {100, 3, 31, 0, 0, 0, 0u},
        {100, 0, 1, 24, 0, 0, 0u},
        {100, 0, 1, 0, 60, 0, 0u},
        {100, 0, 1, 0, 0, 60, 0u},
        {100, 0, 1, 0, 0, -1, 0u}, // a field the date text did not give
        {-1, 0, 1, 0, 0, 0, 0u},
    };
    for (const Case& c : cases) {
        NetTimeFields f{};
        f.year = c.year;
        f.month = c.month;
        f.monthDay = c.monthDay;
        f.hours = c.hours;
        f.minutes = c.minutes;
        f.seconds = c.seconds;
        f.weekDay = 5;   // not looked at
        f.yearDay = 300; // not looked at
        EXPECT_EQ(c.expected, NetFieldsToTime(f))
            << c.year << "-" << c.month << "-" << c.monthDay << " " << c.hours << ":" << c.minutes << ":" << c.seconds;
    }
}

TEST(NetDate, FieldsAndSecondsRoundTripAndAgreeWithTimegm)
{
    uint32_t x = 12345;
    for (int k = 0; k < 2000; ++k) {
        x = x * 1664525u + 1013904223u;
        const uint32_t seconds = k == 0 ? 0u : k == 1 ? 0xFFFFFFFFu : x;
        const NetTimeFields f = NetTimeToFields(seconds);
        EXPECT_EQ(seconds, NetFieldsToTime(f)) << seconds;
        std::tm t{};
        t.tm_year = f.year;
        t.tm_mon = f.month;
        t.tm_mday = f.monthDay;
        t.tm_hour = f.hours;
        t.tm_min = f.minutes;
        t.tm_sec = f.seconds;
        EXPECT_EQ(int64_t(seconds), int64_t(timegm(&t))) << seconds;
        EXPECT_EQ(t.tm_yday, f.yearDay) << seconds;
    }
}
