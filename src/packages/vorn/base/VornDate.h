#pragma once
// Calendar dates (local) and date-times (UTC) of the services, with their text forms and range
// tests. Errors: -2 month outside 1-12, -3 day outside the month, -4 year below 1900, -5 hour
// above 24, -6 minute above 59, -7 second above 59.
#include <cstdint>

namespace Vorn {

class VornDate;

// Bounds of a range test: bit 0 of flags uses the lower bound, bit 1 the upper.
struct DateRange;

class VornDate {
public:
    VornDate() = default;
    virtual ~VornDate() = default;
    // "MMM-DD-YYYY" (month abbreviation in any case), then Set.
    virtual int FromString(const char* text);
    // Today's local date.
    virtual int SetToNow();
    // "%3s-%d-%d" (abbreviation in capitals); characters written.
    virtual int ToString(char* buffer, int size) const;
    virtual bool IsWithin(const DateRange& range) const;
    virtual bool IsBefore(const DateRange& range) const;
    virtual bool IsAfter(const DateRange& range) const;

    // 0 or an error; fields checked before a failing one stay changed.
    int Set(int month, int day, int year);
    int SetDay(int day);

    int Month() const { return m_month; }
    int Day() const { return m_day; }
    int Year() const { return m_year; }
    // Compares year, month, day.
    bool DateGreater(const VornDate& o) const;
    bool DateLess(const VornDate& o) const { return o.DateGreater(*this); }

protected:
    uint8_t m_month = 1;
    uint8_t m_day = 1;
    int16_t m_year = 1970;
};

struct DateRange {
    uint8_t flags = 0;
    VornDate lower;
    VornDate upper;
};

// 2 for a null date; -1 before a used lower bound; 1 after a used upper bound; else 0.
int DateRangeTest(const VornDate* date, const DateRange& range);

// Days of the month (February 29 in leap years); 0 for a month outside 1-12.
int DaysInMonth(int month, int year);

class VornDateTime : public VornDate {
public:
    VornDateTime() = default;
    VornDateTime(const VornDateTime& o) : VornDate(o) { *this = o; }
    // "MMM-DD-YYYY HH:MM:SS".
    int FromString(const char* text) override;
    // The current UTC time.
    int SetToNow() override;
    // "%3s-%02d-%4d %02d:%02d:%02d UTC".
    int ToString(char* buffer, int size) const override;

    int Set(int month, int day, int year, int hour, int minute, int second);
    // -1 when the seconds cannot be converted.
    int FromSeconds(int64_t secondsSince1970);
    // The fields read as UTC.
    int64_t ToSeconds() const;

    VornDateTime& operator=(const VornDateTime& o);
    bool operator<(const VornDateTime& o) const;
    bool operator>(const VornDateTime& o) const { return o < *this; }
    bool operator==(const VornDateTime& o) const;

    int Hour() const { return m_hour; }
    int Minute() const { return m_minute; }
    int Second() const { return m_second; }

private:
    uint8_t m_hour = 0;
    uint8_t m_minute = 0;
    uint8_t m_second = 0;
};

} // namespace Vorn
