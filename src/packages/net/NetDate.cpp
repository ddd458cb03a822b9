// HTTP date texts and calendar fields of the stream connection's module.
#include <cctype>
#include <cstring>

#include "packages/net/ProtoSsl.h"

namespace {

const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Row 0 is a common year and row 1 a leap year; columns run from January at 0, like the month
// field.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Compares three characters, case-sensitively, so "Sunday" matches "Sun". A shorter text is not
// read past its NUL. Returns the index, or -1.
int MatchName(const char* p, const char* const* names, int count)
{
    for (int k = 0; k < count; ++k)
        if (std::strncmp(p, names[k], 3) == 0)
            return k;
    return -1;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

int Number(const char*& p)
{
    long v = 0;
    while (Digit(*p)) {
        // The limit keeps the value at 999999999 or less, which fits an int. Further digits are
        // dropped but still consumed, so the caller continues after the whole number.
        if (v < 100000000)
            v = v * 10 + (*p - '0');
        ++p;
    }
    return int(v);
}

// The fields NetFieldsToTime matches, in the order seconds values sort them.
bool Before(const NetTimeFields& a, const NetTimeFields& b)
{
    const int x[6] = {a.year, a.month, a.monthDay, a.hours, a.minutes, a.seconds};
    const int y[6] = {b.year, b.month, b.monthDay, b.hours, b.minutes, b.seconds};
    for (int k = 0; k < 6; ++k)
        if (x[k] != y[k])
            return x[k] < y[k];
    return false;
}

} // namespace

NetTimeFields NetTimeToFields(uint32_t seconds)
{
    NetTimeFields f{};
    f.seconds = int(seconds % 60);
    f.minutes = int(seconds / 60 % 60);
    f.hours = int(seconds / 3600 % 24);
    uint32_t days = seconds / 86400;
    int year = 1970;
    for (;;) {
        const uint32_t length = Leap(year) ? 366 : 365;
        if (days < length)
            break;
        days -= length;
        ++year;
    }
    f.year = year - 1900;
    // Must be taken before the month loop below reduces the day count.
    f.yearDay = int(days);
    const int* months = kMonthDays[Leap(year) ? 1 : 0];
    int month = 0;
    // Day 59 of 1970 loses 31 and then 28, leaving 0 in month 2: March 1. The count is below the
    // year's length, so the loop ends by December.
    while (int(days) >= months[month]) {
        days -= uint32_t(months[month]);
        ++month;
    }
    f.month = month;
    f.monthDay = int(days) + 1;
    f.weekDay = 0;
    return f;
}

uint32_t NetFieldsToTime(const NetTimeFields& fields)
{
    // Growing seconds give fields in growing (year, month, day, hours, minutes, seconds) order, so
    // a binary search finds the first value whose fields are not below these; it is the answer
    // when its fields are exactly these (never for an impossible date or a field out of range).
    uint64_t low = 0, high = uint64_t(1) << 32;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        if (Before(NetTimeToFields(uint32_t(middle)), fields))
            low = middle + 1;
        else
            high = middle;
    }
    // The search ends at 2^32 when even the last 32-bit second sorts below the fields.
    if (low > 0xFFFFFFFFu)
        return 0;
    const NetTimeFields found = NetTimeToFields(uint32_t(low));
    return Before(found, fields) || Before(fields, found) ? 0 : uint32_t(low);
}

// Accepts day-month-year, month-day-year and numeric month/day/year orders, with the year before
// or after the time. Fields not found stay -1, which no real time has, so the result is then 0. No
// zone offset is applied.
uint32_t NetDateParse(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (*p != 0 && uint8_t(*p) < '!')
        ++p;
    int year = -1, month = -1, day = -1, hours = -1, minutes = -1, seconds = -1;
    if (MatchName(p, kDays, 7) >= 0) {
        while (*p != 0 && *p != ',' && *p != ' ')
            ++p;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    if (!Digit(*p) && (month = MatchName(p, kMonths, 12)) >= 0) {
        while (*p != 0 && !Digit(*p))
            ++p;
        day = Number(p);
    } else if (Digit(*p)) {
        // Looks ahead without moving p: a letter within three characters after the number means
        // day first, as in "06 Nov" or "06-Nov-94"; otherwise the number is the month, as in
        // "11/06/94".
        const char* q = p;
        while (Digit(*q))
            ++q;
        bool letter = false;
        for (int k = 0; k < 3 && q[k] != 0; ++k)
            letter |= std::isalpha(uint8_t(q[k])) != 0;
        if (letter) {
            day = Number(p);
            while (*p == ' ' || *p == '-')
                ++p;
            month = MatchName(p, kMonths, 12);
            while (std::isalpha(uint8_t(*p)))
                ++p;
        } else {
            month = Number(p) - 1;
            if (*p != 0)
                ++p;
            day = Number(p);
        }
    }
    while (*p != 0 && !Digit(*p))
        ++p;
    // A colon after one or two digits marks an hour, so in "Nov 6 08:49:37 1994" the year stays
    // unset here.
    if (Digit(*p) && !(p[1] == ':' || (p[1] != 0 && p[2] == ':'))) {
        year = Number(p);
        // Two-digit years pivot at 50: 49 becomes 2049 and 94 becomes 1994.
        if (year < 1000)
            year += year < 50 ? 2000 : 1900;
    }
    while (*p != 0 && !Digit(*p))
        ++p;
    if (Digit(*p)) {
        hours = Number(p);
        if (*p == ':' && Digit(p[1])) {
            ++p;
            minutes = Number(p);
            if (*p == ':' && Digit(p[1])) {
                ++p;
                seconds = Number(p);
            }
        }
    }
    // Picks up a year that follows the time, skipping numbers below 1000.
    if (year < 0) {
        while (*p != 0) {
            while (*p != 0 && !Digit(*p))
                ++p;
            const int v = Number(p);
            if (v >= 1000) {
                year = v;
                break;
            }
        }
    }
    if (year > 1900)
        year -= 1900;
    NetTimeFields fields{};
    fields.seconds = seconds;
    fields.minutes = minutes;
    fields.hours = hours;
    fields.monthDay = day;
    fields.month = month;
    fields.year = year;
    return NetFieldsToTime(fields);
}
