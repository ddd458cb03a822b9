// Dates and date-times.
#include "packages/vorn/base/VornDate.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Vorn {
namespace {

// Turns dates and UTC date-times into text and back, reads them from the clock, and orders and
// range-tests them. Text and clock input is first split into plain integers, and the Set methods
// then check and store them. Set stores month and year before it hands the day to SetDay, which
// judges it against those stored fields. Comparisons work field by field from the year down,
// without converting to seconds.
const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// 1-12, or 0 for anything but a month's abbreviation (any case).
int MonthFromText(const char* text)
{
    char up[4] = {};
    for (int k = 0; k < 3 && text[k]; ++k)
        up[k] = (text[k] >= 'a' && text[k] <= 'z') ? char(text[k] - 32) : text[k];
    // Only three characters were copied above, so without this test "sept" would match SEP.
    if (std::strlen(text) != 3)
        return 0;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(up, kMonths[m]) == 0)
            return m + 1;
    return 0;
}

const char* MonthText(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : "???"; }

} // namespace

int DaysInMonth(int month, int year)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // Century years are leap only when divisible by 400: February has 29 days in 2000 but 28 in
    // 1900.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

int VornDate::Set(int month, int day, int year)
{
    if (month < 1 || month > 12)
        return -2;
    m_month = uint8_t(month);
    // The upper limit is the largest value the 16-bit m_year can hold.
    if (year < 1900 || year > 32767)
        return -4;
    m_year = int16_t(year);
    return SetDay(day);
}

int VornDate::SetDay(int day)
{
    if (day < 1 || day > DaysInMonth(m_month, m_year))
        return -3;
    m_day = uint8_t(day);
    return 0;
}

int VornDate::FromString(const char* text)
{
    if (text == nullptr)
        return -2;
    char month[4] = {};
    int day = 0, year = 0;
    // The result is not checked because fields that were not read stay 0 and Set rejects them:
    // "MAR" alone gives year 0, hence -4.
    std::sscanf(text, "%3s-%2d-%4d", month, &day, &year);
    const int m = MonthFromText(month);
    if (m == 0)
        return -2;
    return Set(m, day, year);
}

int VornDate::SetToNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return -1;
    return Set(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

int VornDate::ToString(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return 0;
    const int n = std::snprintf(buffer, size_t(size), "%3s-%d-%d", MonthText(m_month), m_day, m_year);
    // snprintf returns the untruncated length, so a cut text reports size - 1: "MAR-5-2010" with
    // size 8 leaves "MAR-5-2" and returns 7.
    return n < size ? n : size - 1;
}

// Not virtual and blind to the time of day, so a VornDateTime at 23:59 on the upper bound's day
// still counts as within the range.
bool VornDate::DateGreater(const VornDate& o) const
{
    if (m_year != o.m_year)
        return m_year > o.m_year;
    if (m_month != o.m_month)
        return m_month > o.m_month;
    return m_day > o.m_day;
}

int DateRangeTest(const VornDate* date, const DateRange& range)
{
    if (date == nullptr)
        return 2;
    // Both bounds are inclusive, and with neither flag set every non-null date gives 0.
    if ((range.flags & 1) && date->DateLess(range.lower))
        return -1;
    if ((range.flags & 2) && date->DateGreater(range.upper))
        return 1;
    return 0;
}

bool VornDate::IsWithin(const DateRange& range) const { return DateRangeTest(this, range) == 0; }
bool VornDate::IsBefore(const DateRange& range) const { return DateRangeTest(this, range) < 0; }
bool VornDate::IsAfter(const DateRange& range) const { return DateRangeTest(this, range) > 0; }

int VornDateTime::Set(int month, int day, int year, int hour, int minute, int second)
{
    // The time fields are left untouched unless the whole date is accepted.
    const int r = VornDate::Set(month, day, year);
    if (r != 0)
        return r;
    if (hour < 0 || hour > 24)
        return -5;
    m_hour = uint8_t(hour);
    if (minute < 0 || minute > 59)
        return -6;
    m_minute = uint8_t(minute);
    if (second < 0 || second > 59)
        return -7;
    m_second = uint8_t(second);
    return 0;
}

int VornDateTime::FromString(const char* text)
{
    if (text == nullptr)
        return -2;
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // A text without a time part is accepted as midnight, since hour, minute and second keep their
    // 0. Anything after the seconds, such as the " UTC" that ToString appends, is ignored.
    std::sscanf(text, "%3s-%2d-%4d %2d:%2d:%2d", month, &day, &year, &hour, &minute, &second);
    const int m = MonthFromText(month);
    if (m == 0)
        return -2;
    return Set(m, day, year, hour, minute, second);
}

int VornDateTime::SetToNow() { return FromSeconds(int64_t(std::time(nullptr))); }

int VornDateTime::ToString(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return 0;
    const int n = std::snprintf(buffer, size_t(size), "%3s-%02d-%4d %02d:%02d:%02d UTC", MonthText(m_month), m_day,
                                m_year, m_hour, m_minute, m_second);
    return n < size ? n : size - 1;
}

int VornDateTime::FromSeconds(int64_t secondsSince1970)
{
    const std::time_t t = std::time_t(secondsSince1970);
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr)
        return -1;
    return Set(utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

int64_t VornDateTime::ToSeconds() const
{
    std::tm utc{};
    utc.tm_year = m_year - 1900;
    utc.tm_mon = m_month - 1;
    utc.tm_mday = m_day;
    utc.tm_hour = m_hour;
    utc.tm_min = m_minute;
    utc.tm_sec = m_second;
    // timegm reads the fields as UTC where mktime would apply the local zone; a default object
    // gives 0.
    return int64_t(timegm(&utc));
}

// The copy constructor relies on this too, so a new field must be added here or copies will lose
// it.
VornDateTime& VornDateTime::operator=(const VornDateTime& o)
{
    if (this != &o) {
        m_month = o.m_month;
        m_day = o.m_day;
        m_year = o.m_year;
        m_hour = o.m_hour;
        m_minute = o.m_minute;
        m_second = o.m_second;
    }
    return *this;
}

bool VornDateTime::operator<(const VornDateTime& o) const
{
    if (m_year != o.m_year)
        return m_year < o.m_year;
    if (m_month != o.m_month)
        return m_month < o.m_month;
    if (m_day != o.m_day)
        return m_day < o.m_day;
    if (m_hour != o.m_hour)
        return m_hour < o.m_hour;
    if (m_minute != o.m_minute)
        return m_minute < o.m_minute;
    return m_second < o.m_second;
}

// Equality follows from the ordering, so a field added to operator< is covered here as well.
bool VornDateTime::operator==(const VornDateTime& o) const { return !(*this < o) && !(o < *this); }

} // namespace Vorn
