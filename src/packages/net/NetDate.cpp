// HTTP date texts and calendar fields of the stream connection's module.
#include <cctype>
#include <cstring>

#include "packages/net/ProtoSsl.h"

namespace {

const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

bool Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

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
        if (v < 100000000)
            v = v * 10 + (*p - '0');
        ++p;
    }
    return int(v);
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
    f.yearDay = int(days);
    const int* months = kMonthDays[Leap(year) ? 1 : 0];
    int month = 0;
    while (int(days) >= months[month]) {
        days -= uint32_t(months[month]);
        ++month;
    }
    f.month = month;
    f.monthDay = int(days) + 1;
    f.weekDay = 0;
    return f;
}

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
    if (Digit(*p) && !(p[1] == ':' || (p[1] != 0 && p[2] == ':'))) {
        year = Number(p);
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
    if (year < 70 || month < 0 || month > 11 || day < 1 || hours < 0 || minutes < 0 || seconds < 0)
        return 0;
    // The seconds value whose fields are exactly these (none for an impossible date).
    uint64_t days = 0;
    for (int y = 1970; y < year + 1900; ++y)
        days += Leap(y) ? 366 : 365;
    for (int m = 0; m < month; ++m)
        days += uint64_t(kMonthDays[Leap(year + 1900) ? 1 : 0][m]);
    days += uint64_t(day - 1);
    const uint64_t total = days * 86400 + uint64_t(hours) * 3600 + uint64_t(minutes) * 60 + uint64_t(seconds);
    if (total > 0xFFFFFFFFull)
        return 0;
    const NetTimeFields f = NetTimeToFields(uint32_t(total));
    if (f.year != year || f.month != month || f.monthDay != day || f.hours != hours || f.minutes != minutes ||
        f.seconds != seconds)
        return 0;
    return uint32_t(total);
}
