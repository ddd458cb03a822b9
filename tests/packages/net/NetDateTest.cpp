// HTTP date parsing and calendar fields.
#include <gtest/gtest.h>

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
