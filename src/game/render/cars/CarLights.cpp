/*
 * Serves the fixed table of car lights and works out light levels and the beam's fade. The table
 * is filled once on first use, because its name keys are computed at run time, and lookups scan it
 * up to the end entry. The position of a single light in the table, its bit in the on and off
 * masks and its index in the levels are the same number.
 */
#include "game/render/cars/CarLights.h"

#include "game/core/attrib/AttribKey.h"

namespace {

struct LightRow {
    uint32_t bit;
    const char* name;
    uint32_t markerKey;
};

// A group's bits are those of its members together: 0x500 is 0x100 and 0x400, the two left
// signals. The row with bit 0 ends every scan, so no other row may have bit 0.
constexpr LightRow kRows[CarLights::kEntries + 1] = {
    {0x1, "LIGHT_LHEAD", 0xA7E6EA53},      {0x2, "LIGHT_RHEAD", 0xA532FC46},
    {0x4, "LIGHT_CHEAD", 0x2850CB49},      {0x8, "LIGHT_LBRAKE", 0xD947F346},
    {0x10, "LIGHT_RBRAKE", 0x02B52399},    {0x20, "LIGHT_CBRAKE", 0x3617DCFC},
    {0x40, "LIGHT_LREVERSE", 0x5BB6BA05},  {0x80, "LIGHT_RREVERSE", 0xD2FCC238},
    {0x100, "LIGHT_LRSIGNAL", 0x640DEA30}, {0x200, "LIGHT_RRSIGNAL", 0xE639F7C3},
    {0x400, "LIGHT_LFSIGNAL", 0x3F01B48F}, {0x800, "LIGHT_RFSIGNAL", 0x1FA70E02},
    {0x1000, "LIGHT_COPRED", 0x1E4150B4},  {0x2000, "LIGHT_COPBLUE", 0xE662C161},
    {0x4000, "LIGHT_COPWHITE", 0xB4348DBA}, {0x8000, "LIGHT_COPORANGE", 0x28CD78F5},
    {0xF000, "LIGHT_COPS", 0},             {0x500, "LIGHT_LSIGNAL", 0},
    {0xA00, "LIGHT_RSIGNAL", 0},           {0x7, "LIGHT_HEADLIGHTS", 0},
    {0xC0, "LIGHT_REVERSE", 0},            {0x38, "LIGHT_BRAKELIGHTS", 0},
    {0, "", 0},
};

struct LightTable {
    CarLightEntry entries[CarLights::kEntries + 1];
    LightTable()
    {
        for (int i = 0; i <= CarLights::kEntries; ++i)
            entries[i] = CarLightEntry{kRows[i].bit, i < CarLights::kEntries ? Attrib::StringToKey(kRows[i].name) : 0u,
                                       kRows[i].name, kRows[i].markerKey};
    }
};

const LightTable& Lights()
{
    static const LightTable table;
    return table;
}

} // namespace

const CarLightEntry* CarLights::Table() { return Lights().entries; }

uint32_t CarLights::BitOfNameKey(uint32_t nameKey)
{
    for (const CarLightEntry* e = Table(); e->bit != 0; ++e)
        if (e->nameKey == nameKey)
            return e->bit;
    return 0;
}

void CarLights::ComputeLevels(uint32_t on, uint32_t off, int renderClass, float levels[kSingleLights])
{
    const float headStart = renderClass == 2 ? 0.2f : 0.0f;
    const float brakeStart = renderClass == 2 ? 0.5f : 0.0f;
    for (int i = 0; i < kSingleLights; ++i) {
        float start = 0.0f, lit = 0.0f;
        if (i <= 2) {
            start = headStart, lit = 1.0f;
        } else if (i <= 4) {
            start = brakeStart, lit = brakeStart + 16.0f;
        } else if (i == 5) {
            start = brakeStart, lit = 16.0f;
        } else if (i <= 7) {
            lit = 17.0f;
        } else if (i <= 11) {
            lit = 16.0f;
        } else {
            lit = 1.0f;
        }
        float level = start;
        if ((on >> i) & 1u)
            level = lit;
        // Applied last, so an off bit also removes the starting glow: a class 2 brake light is 0.5
        // unlit, 16.5 lit and 0 when off.
        if ((off >> i) & 1u)
            level = 0.0f;
        levels[i] = level;
    }
}

int CarLights::BeamAlpha(float distance, float facing)
{
    if (distance >= 110.0f)
        return -1;
    if (distance > 50.0f && facing < -0.01f)
        return -1;
    if (distance <= 90.0f)
        return 255;
    // The fraction is cut off, so just short of 110 m, where less than 1 is left, the result is
    // already -1.
    const int alpha = int(255.0f - (distance - 90.0f) * 12.75f);
    return alpha > 0 ? alpha : -1;
}
