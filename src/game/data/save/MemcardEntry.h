#pragma once
// One save entry found on disk, with the calendar date of its time stamp (seconds since
// 2000-01-01 00:00:00; February has 29 days in years divisible by 4 but not by 100, or by 400).
#include <cstdint>

namespace Qv::Memcard {

struct SaveDate {
    uint16_t year = 2000;
    uint16_t month = 1; // 1..12
    uint16_t day = 1;   // from 1
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
};

SaveDate SaveDateFromSeconds(uint32_t seconds);
// -1, 0 or 1 as `a` is older than, as old as, or newer than `b`.
int CompareSaveDates(const SaveDate& a, const SaveDate& b);

class MemcardEntry {
public:
    static constexpr int kMaxName = 31;
    // The name is cut to 31 characters.
    MemcardEntry(const char* name, int index, uint32_t timeStamp);

    char name[kMaxName + 1] = {};
    int16_t saveIndex = 0;
    SaveDate date;
    uint16_t zero = 0;
};

} // namespace Qv::Memcard
