/*
 * Backs script Date objects with two calendar records, local and universal, tied together by a
 * zone offset in whole hours. GetMember turns a name into an id and a cached native function,
 * whose callback checks the receiver and hands the id to Call. Call reads a field from one record,
 * or writes it there and lets Convert rebuild the other record. Arguments are read from the
 * interpreter's stack, so they must still lie there when Construct or Call runs.
 */
#include "packages/mox/script/MoxDate.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxConvert.h"
#include "packages/mox/script/MoxStringValue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The order carries meaning: kDateNames is indexed by these ids, and Call tests id ranges and
// subtracts a group's first id to find the field. The UTC groups must keep the order of their
// local counterparts.
enum DateMember {
    kGetDate = 1, kGetDay, kGetFullYear, kGetHours, kGetMilliseconds, kGetMinutes, kGetMonth, kGetSeconds,
    kGetTime, kGetTimezoneOffset,
    kGetUTCDate, kGetUTCDay, kGetUTCFullYear, kGetUTCHours, kGetUTCMilliseconds, kGetUTCMinutes, kGetUTCMonth,
    kGetUTCSeconds,
    kGetYear,
    kSetDate, kSetFullYear, kSetHours, kSetMilliseconds, kSetMinutes, kSetMonth, kSetSeconds, kSetTime,
    kSetUTCDate, kSetUTCFullYear, kSetUTCHours, kSetUTCMilliseconds, kSetUTCMinutes, kSetUTCMonth, kSetUTCSeconds,
    kSetYear, kToString, kUTC, kDateMemberCount
};

const char* const kDateNames[kDateMemberCount] = {
    "",
    "getDate", "getDay", "getFullYear", "getHours", "getMilliseconds", "getMinutes", "getMonth", "getSeconds",
    "getTime", "getTimezoneOffset",
    "getUTCDate", "getUTCDay", "getUTCFullYear", "getUTCHours", "getUTCMilliseconds", "getUTCMinutes",
    "getUTCMonth", "getUTCSeconds",
    "getYear",
    "setDate", "setFullYear", "setHours", "setMilliseconds", "setMinutes", "setMonth", "setSeconds", "setTime",
    "setUTCDate", "setUTCFullYear", "setUTCHours", "setUTCMilliseconds", "setUTCMinutes", "setUTCMonth",
    "setUTCSeconds",
    "setYear", "toString", "UTC",
};

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Weekdays (0 is Sunday) of the doomsday rule's century anchors, from 1900 on and repeating every
// 400 years: Wednesday for 19xx, Tuesday for 20xx, Sunday for 21xx, Friday for 22xx.
const int32_t kCenturyAnchors[4] = {3, 2, 0, 5};

// Shared by all dates and indexed by id; slot 0 stays unused because ids start at 1.
MoxNativeFunction* sDateMethods[kDateMemberCount] = {};

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Fields may hold any value a setter stored: arithmetic on them wraps like the 32-bit words.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Gives 0 to m - 1 for a negative a too, where % alone would stay negative: Mod(-30, 7) is 5.
int64_t Mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// Here `which` is the distance from the first getter of a group. The gap at 1 is the weekday,
// which Call computes before it gets here; 7 reaches the default, seconds.
int32_t Field(const MoxDateTime& t, int32_t which)
{
    switch (which) {
    case 0: return t.day;
    case 2: return t.year;
    case 3: return t.hours;
    case 4: return t.milliseconds;
    case 5: return t.minutes;
    case 6: return t.month;
    default: return t.seconds;
    }
}

// The cast relies on this being registered under the Date kind, as MoxRegisterDateKinds does.
void DateText(const MoxValue* v, QvString& out) { static_cast<const MoxDate*>(v)->ToString(out); }

// A native callback receives only self and argc, so each member gets its own instance with the id
// built in.
template <int32_t Id>
MoxValue* DateMethod(MoxValue* self, int32_t argc)
{
    // The kind is tested before the cast, so a method called on some other value gives undefined.
    if (!self || self->getVtblIndex() != MoxVFT_Date || !self->IsValid())
        return MoxValue::GetUndefined();
    return static_cast<MoxDate*>(self)->Call(Id, argc);
}

// Turns a run-time id into its compile-time instance. The table includes id 0, so that an id is
// its own index.
template <int32_t... Ids>
MoxNativeFn DateFn(int32_t id, std::integer_sequence<int32_t, Ids...>)
{
    static constexpr MoxNativeFn table[] = {&DateMethod<Ids>...};
    return table[id];
}

MoxNativeFn DateCallback(int32_t id) { return DateFn(id, std::make_integer_sequence<int32_t, kDateMemberCount>()); }

} // namespace

MoxDate::MoxDate(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes, int32_t seconds,
                 int32_t milliseconds)
    : MoxObject(MoxVFT_Date, 8)
{
    // A host that fills nothing leaves a zeroed date, never the storage's old bytes.
    std::memset(&mLocal, 0, sizeof mLocal);
    std::memset(&mUniversal, 0, sizeof mUniversal);
    if (gMoxFuncs.pfnGetDateTime) {
        gMoxFuncs.pfnGetDateTime(&mLocal, 1);
        gMoxFuncs.pfnGetDateTime(&mUniversal, 0);
    }
    // Whole hours from the day of the month and the hour of the two records.
    const int32_t L = mLocal.day, U = mUniversal.day;
    const int64_t lh = mLocal.hours, uh = mUniversal.hours;
    // When day and hour agree in both records, neither branch runs and the offset keeps its
    // initial 0.
    if (U < L || (U == L && uh < lh))
        mnZoneOffset = Wrap(U < L ? lh - uh + 24 : lh - uh);
    else if (L < U || (L == U && lh < uh))
        mnZoneOffset = Wrap(L < U ? lh - uh - 24 : lh - uh);
    // The offset has to be taken from the clock's own records, before any field is replaced. As -1
    // means "not given", a script passing -1 keeps the clock's value for that field.
    if (year != -1)
        mLocal.year = year;
    if (month != -1)
        mLocal.month = month;
    if (day != -1)
        mLocal.day = day;
    if (hours != -1)
        mLocal.hours = hours;
    if (minutes != -1)
        mLocal.minutes = minutes;
    if (seconds != -1)
        mLocal.seconds = seconds;
    if (milliseconds != -1)
        mLocal.milliseconds = milliseconds;
    // Rebuilds the universal record, which still holds the clock's time, from the fields just
    // replaced.
    Convert(mLocal, mUniversal, mnZoneOffset);
}

MoxDate* MoxDate::Construct(int32_t argc)
{
    int32_t f[7] = {-1, -1, -1, -1, -1, -1, -1};
    // Peek(0) is the first argument, the year; arguments after the seventh are ignored.
    for (int32_t i = 0; i < argc && i < 7; ++i)
        f[i] = MoxValue::ToInteger(gMoxActionInterpreter.stack.Peek(i));
    return new MoxDate(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

// Months count from 0, so 1 is February and 3, 5, 8 and 10 are April, June, September and
// November.
int32_t MoxDate::MonthLength(int32_t month, int32_t year)
{
    if (month == 1)
        return IsLeap(year) ? 29 : 28;
    if (month == 3 || month == 5 || month == 8 || month == 10)
        return 30;
    if (month < 0 || month > 11)
        MOX_ASSERT(false, "0");
    return 31;
}

// Doomsday rule: finds the weekday shared by certain known dates of the year, then counts from the
// known date in this month. For 1 January 2009 the anchor is 2 and m is 31, so s = Mod(-30, 7) =
// 5, yearDoomsday = Mod(2 + 9 + 2, 7) = 6, and the result is 11 mod 7 = 4, Thursday.
int32_t MoxDate::DayOfWeek(int32_t year, int32_t month, int32_t day)
{
    const int64_t c = int64_t(year) / 100;
    // Centuries before 19 walk the same cycle backwards: 18 gives index 3.
    const int64_t i = c >= 19 ? Mod(c - 19, 4) : Mod(4 - Mod(19 - c, 4), 4);
    const int64_t anchor = kCenturyAnchors[i];
    const bool leap = IsLeap(year);
    // m is a day of this month that falls on the year's doomsday. The default covers 4 April, 6
    // June, 8 August, 10 October and 12 December.
    int64_t m;
    switch (month) {
    case 0: m = leap ? 32 : 31; break;
    case 1: m = leap ? 29 : 28; break;
    case 2: m = 7; break;
    case 4: m = 9; break;
    case 6: m = 11; break;
    case 8: m = 5; break;
    case 10: m = 7; break;
    default: m = int64_t(month) + 1; break;
    }
    const int64_t s = Mod(int64_t(day) - m, 7);
    const int64_t y = Mod(year, 100);
    const int64_t yearDoomsday = Mod(anchor + y + y / 4, 7);
    return int32_t(Mod(s + yearDoomsday, 7));
}

// Local to universal passes the zone offset, the way back its negative. With an offset of -2,
// 23:00 on 31 December becomes hour 25, so 01:00, day 32 becomes 1, and month and year step on to
// January.
void MoxDate::Convert(const MoxDateTime& from, MoxDateTime& to, int32_t shift)
{
    to.year = from.year;
    to.month = from.month;
    to.day = from.day;
    const int64_t hours = int64_t(from.hours) - shift;
    if (hours > 23) {
        to.hours = int32_t(hours % 24);
        to.day = Wrap(int64_t(to.day) + 1);
        if (to.day > MonthLength(to.month, to.year)) {
            to.day = 1;
            to.month = Wrap(int64_t(to.month) + 1);
            if (to.month > 11) {
                to.month = 0;
                to.year = Wrap(int64_t(to.year) + 1);
            }
        }
    } else if (hours < 0) {
        to.hours = Wrap(hours + 24);
        to.day = Wrap(int64_t(to.day) - 1);
        if (to.day < 1) {
            to.month = Wrap(int64_t(to.month) - 1);
            if (to.month < 0) {
                to.month = 11;
                to.year = Wrap(int64_t(to.year) - 1);
            }
            // Must follow the step back of month and year, as the length wanted is the previous
            // month's: from 1 March 2012 this gives 29 February.
            to.day = MonthLength(to.month, to.year);
        }
    } else {
        to.hours = int32_t(hours);
    }
    to.minutes = from.minutes;
    to.seconds = from.seconds;
    to.milliseconds = from.milliseconds;
}

void MoxDate::ToString(QvString& out) const
{
    const int32_t dow = DayOfWeek(mLocal.year, mLocal.month, mLocal.day);
    // A month stored out of range by a setter has no name.
    const char* month = mLocal.month >= 0 && mLocal.month <= 11 ? kMonthNames[mLocal.month] : "???";
    // Widened so that negating the smallest 32-bit offset cannot overflow.
    const int64_t offset = mnZoneOffset;
    char text[160];
    // The sign is printed apart from the hours, and the minutes are a fixed 00: an offset of -5
    // reads GMT-0500.
    std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d GMT%c%02lld00 %d", kDayNames[dow], month, mLocal.day,
                  mLocal.hours, mLocal.minutes, mLocal.seconds, offset >= 0 ? '+' : '-',
                  static_cast<long long>(offset >= 0 ? offset : -offset), mLocal.year);
    out = text;
}

MoxValue* MoxDate::Call(int32_t id, int32_t argc)
{
    const bool utc = (id >= kGetUTCDate && id <= kGetUTCSeconds) || (id >= kSetUTCDate && id <= kSetUTCSeconds);
    // A reference, so that the setters below write into the object's own record.
    MoxDateTime& rec = utc ? mUniversal : mLocal;
    switch (id) {
    case kGetTime: return MoxInteger::Create(0);
    // Minutes to add to local time to reach universal time: negative east of Greenwich.
    case kGetTimezoneOffset: return MoxInteger::Create(Wrap(-int64_t(mnZoneOffset) * 60));
    case kGetYear: return MoxInteger::Create(Wrap(int64_t(mLocal.year) - 1900));
    case kGetDay:
    case kGetUTCDay: return MoxInteger::Create(DayOfWeek(rec.year, rec.month, rec.day));
    case kToString: {
        QvString text;
        ToString(text);
        MoxStringValue* s = MoxStringValue::CreateEmpty();
        s->SetText(text);
        return s;
    }
    case kUTC: return MoxValue::GetUndefined();
    case kSetTime: return MoxInteger::Create(0);
    default: break;
    }
    // The time, zone, weekday and getYear ids have returned above, so what is left here maps
    // straight to a field.
    if (id <= kGetYear) {
        // The getters in member order (date, -, full year, hours, milliseconds, minutes, month, seconds).
        const int32_t which = utc ? id - kGetUTCDate : id - kGetDate;
        return MoxInteger::Create(Field(rec, which));
    }
    // A setter called without arguments changes nothing.
    if (argc < 1)
        return MoxValue::GetUndefined();
    auto arg = [argc](int32_t i) { return MoxValue::ToInteger(gMoxActionInterpreter.Arg(i, argc)); };
    // The setters in member order (date, full year, hours, milliseconds, minutes, month, seconds);
    // setYear stores the year as given.
    const int32_t which = id == kSetYear ? 7 : utc ? id - kSetUTCDate : id - kSetDate;
    // Values are stored unchecked: with a zero offset, setHours(25) leaves 25 in the local record
    // while Convert writes hour 1 of the next day into the universal one.
    switch (which) {
    case 0: rec.day = arg(0); break;
    case 1:
        // Month and day are optional here; the other setters read their first argument only.
        rec.year = arg(0);
        if (argc > 1)
            rec.month = arg(1);
        if (argc > 2)
            rec.day = arg(2);
        break;
    case 2: rec.hours = arg(0); break;
    case 3: rec.milliseconds = arg(0); break;
    case 4: rec.minutes = arg(0); break;
    case 5: rec.month = arg(0); break;
    case 6: rec.seconds = arg(0); break;
    case 7: rec.year = arg(0); break;
    default: return MoxValue::GetUndefined();
    }
    // The record just written is the source, since converting the other way would overwrite the
    // new value.
    if (utc)
        Convert(mUniversal, mLocal, Wrap(-int64_t(mnZoneOffset)));
    else
        Convert(mLocal, mUniversal, mnZoneOffset);
    return MoxInteger::Create(0);
}

MoxValue* MoxDate::GetMember(const QvString& name)
{
    for (int32_t id = 1; id < kDateMemberCount; ++id) {
        if (name.Equals(kDateNames[id]))
            return MoxCachedMethod(sDateMethods[id], DateCallback(id));
    }
    // Reached only when no exact name matched, so a correctly spelled method never triggers the
    // report.
    for (int32_t id = 1; id < kDateMemberCount; ++id) {
        if (name.EqualsI(kDateNames[id])) {
            MoxDebugPrintf(0, "MoxDate: Incorrect case for '%s'.\n", name.CStr());
            MOX_ASSERT(false, "0");
            break;
        }
    }
    return MoxObject::GetMember(name);
}

void MoxDate::ReleaseNatives()
{
    for (MoxNativeFunction*& slot : sDateMethods)
        MoxReleaseCachedMethod(slot);
}

void MoxRegisterDateKinds()
{
    MoxSetKindSize(MoxVFT_Date, sizeof(MoxDate));
    MoxSetKindText(MoxVFT_Date, &DateText);
}
