/*
 * Keeps one program-wide bitmap of marked world cells and fills it from a command script. Both
 * readers clear the bitmap if asked, build a CommandScript from a file or from text, and pass it
 * to PrecullerRun, which applies the SET and CLR commands of the current region in order. The
 * region must therefore be current before a script is read. Set and IsMarked find their bit
 * through the same CellOf mapping.
 */
#include "game/render/world/Preculler.h"

#include "game/core/commandscript/CommandScript.h"
#include "game/render/world/TrackRegion.h"

#include <cmath>
#include <strings.h>

namespace {

// The integer part of a coordinate, kept inside the int range (the cell repeats every 4096 units
// so only the low bits matter).
int32_t PrecullerIntegerPart(float v)
{
    // The negated comparison also catches NaN; converting NaN or an out-of-range float to an
    // integer is undefined.
    if (!(std::fabs(v) < 2.0e9f))
        return 0;
    return int32_t(v);
}

void PrecullerRun(CommandScript& script)
{
    const TrackRegion* region = CurrentTrackRegion();
    const char* regionName = region != nullptr ? region->name : "";
    PrecullerCells& cells = PrecullerBooBooCells();
    while (const char* command = script.GetNextCommand()) {
        if (strcasecmp(command, "BOOBOO:") != 0)
            continue;
        const char* name = script.GetNextArgument();
        if (name == nullptr || strcasecmp(name, regionName) != 0)
            continue;
        // This argument and the one after the operation are read only to step over them; without
        // these calls the operation and the coordinates would be taken from the wrong places.
        script.GetNextArgument();
        const char* operation = script.GetNextArgument();
        script.GetNextArgument();
        float p[3];
        script.GetVector3(p);
        if (operation == nullptr)
            continue;
        if (strcasecmp(operation, "SET") == 0)
            cells.Set(p[0], p[1], true);
        else if (strcasecmp(operation, "CLR") == 0)
            cells.Set(p[0], p[1], false);
    }
}

} // namespace

void PrecullerCells::CellOf(float x, float y, int* byte, int* bit)
{
    const int32_t ix = PrecullerIntegerPart(x), iy = PrecullerIntegerPart(y);
    // A row is 16 bytes of 8 cells. The point (300, -40) gives row -2 & 127 = 126, byte 126 * 16 +
    // 1 = 2017 and bit 9 & 7 = 1.
    const int row = (iy >> 5) & 127;
    *byte = row * 16 + ((ix >> 8) & 15);
    *bit = (ix >> 5) & 7;
}

bool PrecullerCells::IsMarked(float x, float y) const
{
    int byte = 0, bit = 0;
    CellOf(x, y, &byte, &bit);
    return (mBits[byte] >> bit & 1) != 0;
}

void PrecullerCells::Set(float x, float y, bool on)
{
    int byte = 0, bit = 0;
    CellOf(x, y, &byte, &bit);
    if (on)
        mBits[byte] = uint8_t(mBits[byte] | 1u << bit);
    else
        mBits[byte] = uint8_t(mBits[byte] & ~(1u << bit));
}

void PrecullerCells::Clear()
{
    for (uint8_t& b : mBits)
        b = 0;
}

int PrecullerCells::MarkedCount() const
{
    int n = 0;
    for (uint8_t b : mBits)
        n += __builtin_popcount(b);
    return n;
}

PrecullerCells& PrecullerBooBooCells()
{
    static PrecullerCells cells;
    return cells;
}

void ReadPrecullerScript(const char* path, bool clearFirst)
{
    if (clearFirst)
        PrecullerBooBooCells().Clear();
    CommandScript script(path, false);
    PrecullerRun(script);
}

void ReadPrecullerScriptText(const char* name, const char* text, bool clearFirst)
{
    if (clearFirst)
        PrecullerBooBooCells().Clear();
    CommandScript script(name, text, false);
    PrecullerRun(script);
}

void LoadPrecullerScript() { ReadPrecullerScript(kPrecullerScriptFile, true); }
