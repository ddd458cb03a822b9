/*
 * Turns a save's time stamp into a calendar date, orders two such dates, and builds the entry that
 * holds a save's name and date.
 */
#include "game/data/save/MemcardEntry.h"

#include <cstring>

namespace Qv::Memcard {

namespace {

bool IsLeap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

SaveDate SaveDateFromSeconds(uint32_t seconds)
{
    static const uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    SaveDate date;
    // The stamp splits into whole days and the seconds left in the last day. For example 5184000
    // is day 60: January takes 31 and the leap February 29, which leaves day 0 of March, so 1
    // March 2000.
    uint32_t days = seconds / 86400;
    const uint32_t inDay = seconds % 86400;
    date.hour = uint16_t(inDay / 3600);
    date.minute = uint16_t(inDay % 3600 / 60);
    date.second = uint16_t(inDay % 60);
    uint32_t year = 2000;
    // At most 136 years fit in 32 bits of seconds: the walk is bounded.
    while (days >= (IsLeap(year) ? 366u : 365u)) {
        days -= IsLeap(year) ? 366u : 365u;
        ++year;
    }
    uint32_t month = 0;
    // Stopping at 11 lets December take whatever is left.
    for (; month < 11; ++month) {
        const uint32_t length = kMonthDays[month] + (month == 1 && IsLeap(year) ? 1u : 0u);
        if (days < length)
            break;
        days -= length;
    }
    date.year = uint16_t(year);
    date.month = uint16_t(month + 1);
    date.day = uint16_t(days + 1);
    return date;
}

int CompareSaveDates(const SaveDate& a, const SaveDate& b)
{
    const uint16_t av[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const uint16_t bv[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i) {
        if (av[i] != bv[i])
            return av[i] < bv[i] ? -1 : 1;
    }
    return 0;
}

MemcardEntry::MemcardEntry(const char* entryName, int index, uint32_t timeStamp)
    : saveIndex(int16_t(index)), date(SaveDateFromSeconds(timeStamp))
{
    if (entryName != nullptr) {
        // strncpy writes no terminator when the source has 31 or more characters, so the next line
        // sets it.
        std::strncpy(name, entryName, kMaxName);
        name[kMaxName] = 0;
    }
}

} // namespace Qv::Memcard
