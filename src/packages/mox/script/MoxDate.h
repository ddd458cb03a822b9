#pragma once
// Script Date objects. A Date holds its calendar date twice, as local and as universal time,
// both filled from the host's clock when the object is made; setters store their values as
// given and carry only the hour shift between the two records into days, months and years.
#include "packages/mox/script/MoxObject.h"

#include <cstddef>
#include <cstdint>

// A broken-down time as the host fills it (gMoxFuncs.pfnGetDateTime): eight 32-bit words.
struct MoxDateTime {
    int32_t seconds;
    int32_t minutes;
    int32_t hours; // 0-23
    int32_t reserved; // filled by the host, never read
    int32_t day;   // 1-31
    int32_t month; // 0-11
    int32_t year;  // full year
    int32_t milliseconds;
};
static_assert(sizeof(MoxDateTime) == 32);
static_assert(offsetof(MoxDateTime, day) == 16 && offsetof(MoxDateTime, milliseconds) == 28);

class MoxDate : public MoxObject {
public:
    // Each field that is not -1 replaces the local time's field.
    MoxDate(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes, int32_t seconds,
            int32_t milliseconds);
    // `new Date`: up to seven integer arguments from the interpreter's stack.
    static MoxDate* Construct(int32_t argc);

    // The 37 members by their exact names (all methods); a name that differs from one only in
    // letter case is reported and left to the property hash.
    MoxValue* GetMember(const QvString& name) override;
    static void ReleaseNatives();

    // "Thu Jan 1 09:05:07 GMT+0100 2009", from the local record and the zone offset.
    void ToString(QvString& out) const;

    const MoxDateTime& Local() const { return mLocal; }
    const MoxDateTime& Universal() const { return mUniversal; }
    int32_t ZoneOffset() const { return mnZoneOffset; }

    // Calendar rules of the date text and the conversions.
    static int32_t MonthLength(int32_t month, int32_t year);
    static int32_t DayOfWeek(int32_t year, int32_t month, int32_t day); // 0 = Sunday
    // Copies `from` into `to` with the hours moved back by `shift`, stepping the day (and month and
    // year) once when the hours leave 0-23; `to`'s reserved word is kept.
    static void Convert(const MoxDateTime& from, MoxDateTime& to, int32_t shift);

    // Runs member `id` (1-37) on the arguments on the interpreter's stack.
    MoxValue* Call(int32_t id, int32_t argc);

private:
    MoxDateTime mLocal;
    MoxDateTime mUniversal;
    int32_t mnZoneOffset = 0; // hours, local minus universal
};

void MoxRegisterDateKinds();
