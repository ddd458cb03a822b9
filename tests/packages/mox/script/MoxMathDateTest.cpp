// The Math object and Date objects: results, kinds and the calendar rules.
#include "MoxScriptCall.h"
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxDate.h"
#include "packages/mox/script/MoxMathObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

using MoxMathDateTest = MoxScriptTest;

// The host's clock for these tests: the two records it hands out.
MoxDateTime gLocalNow{};
// Both records sit at file level because pfnGetDateTime is a plain function pointer, so the lambda
// that Clock installs can capture nothing.
MoxDateTime gUniversalNow{};

// Months count from 0, so Time(2009, 0, 1, 9) is nine o'clock on 1 January. Values are stored
// without a range check, and fields not named here stay zero.
MoxDateTime Time(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes = 0, int32_t seconds = 0)
{
    MoxDateTime t{};
    t.year = year;
    t.month = month;
    t.day = day;
    t.hours = hours;
    t.minutes = minutes;
    t.seconds = seconds;
    return t;
}

// Replaces the host's clock for the length of a scope. The destructor puts back the earlier
// callback but not the two records, so a Clock nested in another would leave its own times behind.
class Clock {
public:
    Clock(const MoxDateTime& local, const MoxDateTime& universal) : mSaved(gMoxFuncs.pfnGetDateTime)
    {
        gLocalNow = local;
        gUniversalNow = universal;
        gMoxFuncs.pfnGetDateTime = [](MoxDateTime* r, int32_t isLocal) { *r = isLocal ? gLocalNow : gUniversalNow; };
    }
    ~Clock() { gMoxFuncs.pfnGetDateTime = mSaved; }

private:
    void (*mSaved)(MoxDateTime*, int32_t);
};

// Adds 1 to the month for reading and leaves the seconds out. Nothing is normalised, so 75 minutes
// past 15 prints as "15:75" and a test can see the raw fields.
std::string Record(const MoxDateTime& t)
{
    char s[64];
    std::snprintf(s, sizeof s, "%d-%02d-%02d %02d:%02d", t.year, t.month + 1, t.day, t.hours, t.minutes);
    return s;
}

struct Result {
    std::string text;
    int32_t kind;
};

} // namespace

TEST_F(MoxMathDateTest, MathFunctionsGiveTheirKindsAndUndefinedWithoutArguments)
{
    struct Case {
        const char* method;
        std::vector<MoxValue*> args;
        const char* text;
        int32_t kind; // MoxVFT_None for undefined
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. INT32_MIN has no positive
    // counterpart in 32 bits and comes back unchanged. In both NaN rows the second argument is the
    // answer, so min(NaN, 2) is 2 but max(2, NaN) is NaN.
    const Case cases[] = {
        {"round", {Num(2.5f)}, "3", MoxVFT_Integer},
        {"round", {Num(-2.5f)}, "-3", MoxVFT_Integer},
        {"round", {Num(-0.4f)}, "0", MoxVFT_Integer},
        {"round", {Str("7.5")}, "8", MoxVFT_Integer},
        {"abs", {Int(-7)}, "7", MoxVFT_Integer},
        {"abs", {Int(INT32_MIN)}, "-2147483648", MoxVFT_Integer},
        {"abs", {Num(-2.5f)}, "2.5", MoxVFT_Float},
        {"min", {Int(1), Int(2)}, "1", MoxVFT_Float},
        {"max", {Int(1), Int(2)}, "2", MoxVFT_Float},
        {"min", {Num(NAN), Int(2)}, "2", MoxVFT_Float},
        {"max", {Int(2), Num(NAN)}, "NaN", MoxVFT_Float},
        {"pow", {Int(2), Int(10)}, "1024", MoxVFT_Float},
        {"sqrt", {Int(16)}, "4", MoxVFT_Float},
        {"ceil", {Num(1.25f)}, "2", MoxVFT_Float},
        {"floor", {Num(-1.25f)}, "-2", MoxVFT_Float},
        {"atan2", {Int(0), Int(-1)}, "3.14159265", MoxVFT_Float},
        {"sin", {}, "undefined", MoxVFT_None},
        {"pow", {Int(2)}, "undefined", MoxVFT_None},
        {"atan2", {Int(1)}, "undefined", MoxVFT_None},
    };
    // The loop calls through this pointer, so the test has to stop here when it is null.
    ASSERT_NE(gpMoxMathObject, nullptr);
    for (const Case& k : cases) {
        MoxValue* f = gpMoxMathObject->GetMember(k.method);
        ASSERT_NE(f, nullptr) << k.method;
        MoxValue* r = MoxCallNative(f, gpMoxMathObject, k.args.data(), int32_t(k.args.size()));
        EXPECT_EQ(r->getVtblIndex(), k.kind) << k.method;
        if (k.kind == MoxVFT_None) {
            // Undefined is one shared value, so it is compared by address.
            EXPECT_EQ(r, MoxValue::GetUndefined()) << k.method << " " << k.args.size();
            continue;
        }
        // Integers must match as exact text. Floats are parsed and compared with a small tolerance
        // instead.
        if (k.kind != MoxVFT_Float) {
            EXPECT_EQ(Text(r), k.text) << k.method << " " << k.args.size();
            continue;
        }
        const float expected = std::strtof(k.text, nullptr), got = MoxValue::ToNumber(r);
        // NaN is unequal even to itself, so it needs a check of its own.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << k.method;
        else
            EXPECT_FLOAT_EQ(got, expected) << k.method << " " << k.args.size();
    }
}

TEST_F(MoxMathDateTest, ScriptsReachMathByNameAndAWrongCaseIsReported)
{
    // CallMethod takes the method name from the top of the stack, then the object, the argument
    // count 1 and the argument -2.5, which is why they are pushed in the opposite order.
    Run("Push -2.5, 1, \"Math\"\nGetVariable\nPush \"round\"\nCallMethod\nStoreRegister 0\nPop\n"
        "Push \"Math.ROUND\"\nGetVariable\nStoreRegister 1\nPop\nEnd\n",
        root, [&] {
            EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "-3");
            EXPECT_EQ(MoxRegisterBlock::Get(1), MoxValue::GetUndefined());
        });
    const std::vector<std::string> lines = host.TakeDebugLines();
    bool reported = false;
    // Searches for the message among all the lines, so other debug output does not fail the test,
    // while the asserts below must match exactly.
    for (const std::string& l : lines)
        reported |= l.find("MoxMathObj: Incorrect case for 'ROUND'.") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
}

TEST_F(MoxMathDateTest, OnlyAMembersWholeNameFindsIt)
{
    // Names that share a member's first letters, or all of them and more, are not that member.
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"sin", true},     {"si", false},    {"sinh", false},  {"s", false},       {"atan", true},
                 {"atan2", true},   {"atan22", false}, {"random", true}, {"randomly", false}, {"floorfloor", false},
                 {"tan", true},     {"ta", false},    {"pow", true},    {"powe", false}};
    for (const auto& k : cases) {
        Run(std::string("Push \"Math.") + k.name + "\"\nGetVariable\nStoreRegister 0\nPop\nEnd\n", root, [&] {
            // A name that is not found leaves a value that is no native function. The check tells
            // found from not found, but not which function was found, so atan and atan2 look alike
            // here.
            EXPECT_EQ(MoxRegisterBlock::Get(0)->isNativeFunction(), k.found) << k.name;
        });
    }
}

TEST_F(MoxMathDateTest, RandomFollowsTheTwisterSeededWith4357AndStaysBelowOne)
{
    // The reference: the standard twister started from the state that 69069 seeding of 4357 gives.
    std::ostringstream state;
    // Each word is written before it is multiplied, so the state begins with 4357 itself. An odd
    // number times the odd 69069 stays odd modulo 2^32, so no word becomes zero.
    uint32_t x = 4357u | 1u;
    for (int i = 0; i < 624; ++i, x *= 69069u)
        state << x << ' ';
    // A library that keeps a position after the words, as libstdc++ does, reads this as "all 624
    // used", so the first draw generates a fresh block.
    state << 624;
    std::mt19937 reference;
    std::istringstream(state.str()) >> reference;
    // This is also the search window: the test finds its place only if fewer than about 20000
    // draws were made earlier in the process.
    std::vector<uint32_t> words(20000);
    for (uint32_t& w : words)
        w = uint32_t(reference());

    // The generator serves the whole process: find where this test's draws start in the sequence.
    MoxValue* args[] = {Int(5)}; // arguments are ignored
    MoxValue* r = MoxCallNative(gpMoxMathObject->GetMember("random"), gpMoxMathObject, args, 1);
    ASSERT_TRUE(r->isFloat());
    const float first = static_cast<MoxFloat*>(r)->GetValue();
    // A float keeps fewer bits than the 32-bit word it came from, so several words could match the
    // first draw. Two raw draws directly after it settle the position.
    const uint32_t second = MoxRandom(), third = MoxRandom();
    // The size stands for "not found".
    size_t at = words.size();
    for (size_t i = 0; i + 2 < words.size(); ++i) {
        // The division by 2^32 is done in double and then narrowed, and == demands that random's
        // result has exactly the same bits.
        if (float(double(words[i]) / 4294967296.0) == first && words[i + 1] == second && words[i + 2] == third) {
            at = i;
            break;
        }
    }
    EXPECT_LT(at, words.size()) << "the draws are not the twister's";
    for (int i = 0; i < 2000; ++i) {
        MoxValue* v = MoxCallNative(gpMoxMathObject->GetMember("random"), gpMoxMathObject, nullptr, 0);
        const float f = static_cast<MoxFloat*>(v)->GetValue();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        // The number was copied into f before this flush, and v is not used after it.
        MoxReleaseAtEndFlush();
    }
}

TEST_F(MoxMathDateTest, DatesKeepLocalAndUniversalRecordsAndWriteTheirText)
{
    // The clock has to be in place before the date is constructed, since the date takes both
    // records from it. Local 9 minus universal 8 gives the offset of 1 hour.
    Clock clock(Time(2009, 0, 1, 9, 5, 7), Time(2009, 0, 1, 8, 5, 7));
    MoxDate* d = MoxDate::Construct(0);
    Held hold(d);
    EXPECT_EQ(d->ZoneOffset(), 1);
    EXPECT_EQ(Text(CallMethod(d, "toString")), "Thu Jan 1 09:05:07 GMT+0100 2009");
    EXPECT_EQ(Text(d), "Thu Jan 1 09:05:07 GMT+0100 2009"); // a Date converts to the same text
    struct Getter {
        const char* name;
        int32_t value;
    };
    // 1 January 2009 was a Thursday, 4 when Sunday is 0. getYear counts from 1900, so 2009 gives
    // 109. getTimezoneOffset is in minutes with the sign turned round: 1 hour ahead gives -60.
    const Getter getters[] = {
        {"getDay", 4}, {"getDate", 1}, {"getFullYear", 2009}, {"getYear", 109}, {"getHours", 9},
        {"getUTCHours", 8}, {"getMinutes", 5}, {"getSeconds", 7}, {"getMonth", 0}, {"getTimezoneOffset", -60},
        {"getTime", 0},
    };
    for (const Getter& g : getters) {
        MoxValue* v = CallMethod(d, g.name);
        EXPECT_TRUE(v->isInteger()) << g.name;
        EXPECT_EQ(MoxValue::ToInteger(v), g.value) << g.name;
    }
    EXPECT_EQ(CallMethod(d, "setYear", {Int(9)})->getVtblIndex(), MoxVFT_Integer);
    // The year is stored as given: 9 does not become 1909.
    EXPECT_EQ(d->Local().year, 9);
    EXPECT_EQ(CallMethod(d, "setMonth"), MoxValue::GetUndefined()); // too few arguments: nothing changes
    CallMethod(d, "setMonth", {Int(6)});
    CallMethod(d, "setFullYear", {Int(2010)});
    // Month 6 is July. The 11 characters end at the first digit of the hour, so the rest of the
    // time and the zone play no part.
    EXPECT_EQ(Text(CallMethod(d, "toString")).substr(0, 11), "Thu Jul 1 0");
    EXPECT_EQ(CallMethod(d, "setTime", {Int(5)})->getVtblIndex(), MoxVFT_Integer);
    // setTime answered with an integer but left the date and time as they were.
    EXPECT_EQ(Record(d->Local()), "2010-07-01 09:05");
    // A name written in another case is reported and left to the property hash.
    EXPECT_EQ(d->GetMember("getdate"), nullptr);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
}

TEST_F(MoxMathDateTest, TheZoneOffsetIsWholeHoursWithTheSignOfLocalMinusUniversal)
{
    struct Case {
        MoxDateTime local, universal;
        int32_t offset, minutes;
    };
    // When the dates differ, the hour difference is corrected by a day: 4 - 23 = -19, plus 24
    // gives 5, and 20 - 1 = 19, minus 24 gives -5. The minutes are the offset times -60.
    const Case cases[] = {
        {Time(2009, 5, 10, 14), Time(2009, 5, 10, 9), 5, -300},
        {Time(2009, 5, 10, 4), Time(2009, 5, 9, 23), 5, -300},
        {Time(2009, 5, 10, 4), Time(2009, 5, 10, 9), -5, 300},
        {Time(2009, 5, 9, 20), Time(2009, 5, 10, 1), -5, 300},
        {Time(2009, 5, 10, 4), Time(2009, 5, 10, 4), 0, 0},
    };
    for (const Case& k : cases) {
        Clock clock(k.local, k.universal);
        MoxDate* d = MoxDate::Construct(0);
        Held hold(d);
        EXPECT_EQ(d->ZoneOffset(), k.offset) << Record(k.local);
        EXPECT_EQ(MoxValue::ToInteger(CallMethod(d, "getTimezoneOffset")), k.minutes) << Record(k.local);
    }
}

TEST_F(MoxMathDateTest, SettersCarryTheHourShiftOverDayMonthAndYear)
{
    struct Case {
        const char* name;
        MoxDateTime local, universal; // the clock
        const char* setter;
        int32_t value;
        const char* changed; // the other record afterwards
    };
    // Setting one record shifts the other by the offset. At +5, local hour 2 is 2 - 5 = -3, so
    // universal time is 21:00 the day before, which is 28 or 29 February when the day was 1 March.
    // At +2, universal hour 23 gives 25, so local time is 01:00 the next day. Minutes are copied
    // without a carry into the hour.
    const Case cases[] = {
        {"+5 setHours(2) on the 10th", Time(2009, 5, 10, 14), Time(2009, 5, 10, 9), "setHours", 2, "2009-06-09 21:00"},
        {"+5 setHours(2) on the 1st", Time(2009, 2, 1, 14), Time(2009, 2, 1, 9), "setHours", 2, "2009-02-28 21:00"},
        {"+5 setHours(2) on 1 March of a leap year", Time(2008, 2, 1, 14), Time(2008, 2, 1, 9), "setHours", 2,
         "2008-02-29 21:00"},
        {"+5 setHours(2) on 1 January", Time(2009, 0, 1, 14), Time(2009, 0, 1, 9), "setHours", 2, "2008-12-31 21:00"},
        {"+2 setUTCHours(23) on 31 December", Time(2009, 11, 31, 12), Time(2009, 11, 31, 10), "setUTCHours", 23,
         "2010-01-01 01:00"},
        {"+2 setUTCHours(23) on 30 April", Time(2009, 3, 30, 12), Time(2009, 3, 30, 10), "setUTCHours", 23,
         "2009-05-01 01:00"},
        {"-3 setMinutes(75) keeps 75", Time(2009, 3, 30, 12), Time(2009, 3, 30, 15), "setMinutes", 75,
         "2009-04-30 15:75"},
    };
    for (const Case& k : cases) {
        Clock clock(k.local, k.universal);
        MoxDate* d = MoxDate::Construct(0);
        Held hold(d);
        MoxValue* r = CallMethod(d, k.setter, {Int(k.value)});
        EXPECT_EQ(Text(r), "0") << k.name;
        // A UTC setter writes the universal record, so the shifted one to check is the local
        // record, and the other way round.
        const bool utc = std::string(k.setter).find("UTC") != std::string::npos;
        EXPECT_EQ(Record(utc ? d->Local() : d->Universal()), k.changed) << k.name;
    }
}

TEST_F(MoxMathDateTest, DayOfWeekFollowsTheCenturyAnchors)
{
    struct Case {
        int32_t year, month, day, dow;
    };
    // Months count from 0 and days of the week from Sunday. The row for 1500 follows the Gregorian
    // rule carried back before 1582.
    const Case cases[] = {
        {2009, 0, 1, 4}, {2000, 1, 29, 2}, {1900, 0, 1, 1}, {1969, 6, 20, 0}, {2024, 11, 25, 3},
        {2100, 0, 1, 5}, {1800, 0, 1, 3}, {1500, 2, 7, 3}, {1582, 9, 15, 5}, {-5, 0, 1, 0},
    };
    for (const Case& k : cases) {
        const int32_t dow = MoxDate::DayOfWeek(k.year, k.month, k.day);
        // For a negative year the expected column is not compared; the result just has to lie
        // between 0 and 6.
        if (k.year >= 0) {
            EXPECT_EQ(dow, k.dow) << k.year << "-" << k.month + 1 << "-" << k.day;
        }
        EXPECT_GE(dow, 0);
        EXPECT_LE(dow, 6);
    }
}

TEST_F(MoxMathDateTest, NewDateTakesItsFieldsAndAHostWithoutAClockGivesZeroes)
{
    {
        // The inner block ends this Clock before the callback is saved below, so the saved pointer
        // is the one from before the test.
        Clock clock(Time(2009, 0, 1, 9), Time(2009, 0, 1, 9));
        // Arguments go on last to first: hours 30, day 4, month 3, year 2024, then the count 4 and
        // the class name. The hour 30 is kept and does not roll into the next day.
        Run("Push 30, 4, 3, 2024, 4, \"Date\"\nNewObject\nStoreRegister 0\nPop\nEnd\n", root, [&] {
            MoxValue* d = MoxRegisterBlock::Get(0);
            ASSERT_TRUE(d->isDate());
            const MoxDateTime& l = static_cast<MoxDate*>(d)->Local();
            EXPECT_EQ(Record(l), "2024-04-04 30:00");
        });
    }
    // Restored by hand at the end. The checks in between are EXPECTs, which do not leave the test,
    // so that line is reached.
    auto saved = gMoxFuncs.pfnGetDateTime;
    gMoxFuncs.pfnGetDateTime = nullptr;
    MoxDate* d = MoxDate::Construct(0);
    Held hold(d);
    // The record is all zeroes; month 0 prints as 01, and day 0 stays 00.
    EXPECT_EQ(Record(d->Local()), "0-01-00 00:00");
    EXPECT_EQ(d->ZoneOffset(), 0);
    // Skips the weekday and its space, so no weekday is demanded for day 0.
    EXPECT_EQ(Text(CallMethod(d, "toString")).substr(4), "Jan 0 00:00:00 GMT+0000 0");
    // A month stored out of range has no name and reads nothing beyond the table.
    CallMethod(d, "setMonth", {Int(400)});
    EXPECT_NE(Text(d).find("???"), std::string::npos);
    gMoxFuncs.pfnGetDateTime = saved;
}
