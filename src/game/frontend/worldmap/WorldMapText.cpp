/*
 * Turns event ids, data-sheet row codes and distances into localised text, reads a popup point out
 * of a text answer, and builds the lines of a text attachment. The tables in the unnamed namespace
 * hold localisation keys, not texts: the key functions search them row by row and the text
 * functions hand the key found to FELocalizer. Only the line builder keeps state, in its own
 * object; the other functions can be called in any order.
 */
#include "game/frontend/worldmap/WorldMapText.h"

#include "game/core/memory/bMalloc.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FE {

namespace {

// Event number -> description number nn (01-42).
struct StoryRow {
    int32_t event, nn;
};
constexpr StoryRow kStoryRows[] = {
    {2, 1},    {13, 2},   {37, 3},   {47, 4},   {60, 6},   {69, 8},   {71, 9},   {76, 17},  {85, 11},
    {96, 12},  {98, 13},  {115, 14}, {116, 15}, {120, 10}, {124, 18}, {145, 19}, {165, 20}, {186, 22},
    {193, 24}, {195, 25}, {215, 26}, {217, 27}, {219, 28}, {223, 30}, {230, 31}, {277, 32}, {279, 33},
    {283, 34}, {286, 35}, {288, 36}, {290, 38}, {313, 39}, {315, 40}, {495, 41}, {700, 42},
};

// The base is the key of number 01, hence the final - 1. One more in the ones digit adds 1 and one
// more in the tens digit adds 33, so number 10 is the base + 33 + 0 - 1, which is 0x740831AC.
constexpr uint32_t StoryKey(int32_t nn)
{
    return 0x7408318Cu + 33u * uint32_t(nn / 10) + uint32_t(nn % 10) - 1u;
}
static_assert(StoryKey(1) == 0x7408318Cu && StoryKey(9) == 0x74083194u && StoryKey(10) == 0x740831ACu);

struct LabelRow {
    int32_t code;
    uint32_t key;
};
constexpr LabelRow kLabels[] = {
    {0, 0x121C35D1}, {1, 0x2437E8BF}, {2, 0x2015432E},  {3, 0xB7BE0BF4},  {4, 0x2432F9AE},
    {5, 0x7F4C70A6}, {6, 0x83A12BF7}, {7, 0xAF8075D5},  {8, 0x23477318},  {9, 0x20DA0E8C},
    {10, 0xAB374A27}, {11, 0x7ED270EE}, {12, 0xFC00825C}, {13, 0x9525AC9B}, {14, 0},
};

constexpr uint32_t kKilometresKey = 0x61279603u, kMilesKey = 0x49870DB2u;

// True when `format` holds exactly one conversion, of an int ("%d", "%5X", "0x%x"...).
bool IsSingleIntFormatImpl(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        // A doubled percent sign prints one and takes no argument, so both characters are skipped
        // uncounted.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // The end of the text is tested first because strchr also finds the terminator. Length
        // modifiers, precisions and "*" end up here too and are refused: "%ld" stops at the l.
        if (*p == '\0' || std::strchr("diouxXc", *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

} // namespace

bool IsSingleIntFormat(const char* format)
{
    return IsSingleIntFormatImpl(format);
}

bool StoryDescriptionKey(const char* id, uint32_t& key)
{
    key = 0;
    if (id == nullptr || std::strlen(id) != 4 || (id[0] != 'E' && id[0] != 'e'))
        return false;
    for (int i = 1; i < 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(id[i])))
            return false;
    // atoi reads base ten despite leading zeros: "E013" gives 13, whose row has nn 2, so the key
    // is 0x7408318D.
    const int32_t number = std::atoi(id + 1);
    for (const StoryRow& row : kStoryRows)
        if (row.event == number)
            key = StoryKey(row.nn);
    return true;
}

const char* GetStoryDescription(const char* id)
{
    uint32_t key = 0;
    if (!StoryDescriptionKey(id, key))
        return "";
    return FELocalizer::GetString(key);
}

uint32_t DataSheetLabelKey(int32_t code, bool& known)
{
    // Code 14 is a known row with key 0, so `known` is what tells it from a code that is not in
    // the table.
    for (const LabelRow& row : kLabels) {
        if (row.code == code) {
            known = true;
            return row.key;
        }
    }
    known = false;
    return 0;
}

const char* GetDataSheetLabel(int32_t code)
{
    bool known = false;
    const uint32_t key = DataSheetLabelKey(code, known);
    if (!known)
        return "UNRECOGNIZED TYPE";
    return key != 0 ? FELocalizer::GetString(key) : "";
}

size_t FormatDataSheetDistance(char* buffer, size_t size, float metres, int32_t unitsOption)
{
    // The cut to whole hundreds of metres comes before the change to miles: 12345 m becomes 123,
    // then 12.3 km, and the miles are 12.3 * 0.621504, about 7.64.
    float value = float(int32_t(metres / 100.0f)) / 10.0f;
    uint32_t unit = kKilometresKey;
    if (unitsOption != 1) {
        value *= 0.621504f;
        unit = kMilesKey;
    }
    return FEFormatStringN(buffer, size, "{0:f.1} {1:s}", double(value), FELocalizer::GetString(unit));
}

void ParseEventInfoXY(const char* answer, float& x, float& y)
{
    // Set before any parsing, so each early return leaves this point; x and y change together or
    // not at all. "400:300" gives (270, 140).
    x = 250.0f;
    y = 100.0f;
    if (answer == nullptr)
        return;
    char* end = nullptr;
    const double ax = std::strtod(answer, &end);
    if (end == answer || *end != ':')
        return;
    const char* second = end + 1;
    const double ay = std::strtod(second, &end);
    if (end == second || *end != '\0')
        return;
    x = float(ax) - 130.0f;
    y = float(ay) - 160.0f;
}

} // namespace FE

void DavozOzidorOdedez::AddField(const char* name, int32_t value, const char* format)
{
    int n = std::snprintf(mLine, kLineSize, "%s:\t", name != nullptr ? name : "");
    if (n < 0)
        n = 0;
    // snprintf returns the length the whole text would have had, so a long name would put the
    // write position below past the buffer.
    if (n > int(kLineSize) - 1)
        n = int(kLineSize) - 1;
    const char* fmt = format != nullptr && FE::IsSingleIntFormat(format) ? format : "%d";
    std::snprintf(mLine + n, kLineSize - size_t(n), fmt, value);
    size_t len = std::strlen(mLine);
    // At most 98 characters stay, which leaves room for the newline and the terminator in the 100
    // bytes.
    if (len > kLineSize - 2)
        len = kLineSize - 2;
    mLine[len] = '\n';
    mLine[len + 1] = '\0';
    auto* copy = static_cast<char*>(bMallocCore(len + 2, kLineTag, 0, 0));
    if (copy == nullptr)
        return;
    std::memcpy(copy, mLine, len + 2);
    mLines.push_back(copy);
}

DavozOzidorOdedez::~DavozOzidorOdedez()
{
    for (char* line : mLines)
        bFree(line);
}
