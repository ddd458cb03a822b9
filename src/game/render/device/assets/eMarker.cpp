/*
 * Finds a solid's markers in the loaded chunk data and derives the key under which a morph target
 * holds its counterpart of a marker.
 */
#include "game/render/device/assets/eMarker.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"

#include <cstdio>

eMarker* eSolidMarkers(const eSolid* solid)
{
    if (!solid || !solid->markers || solid->markerCount == 0)
        return nullptr;
    // The markers chunk lies 16-byte aligned in writable loaded memory; morphing writes frames.
    return reinterpret_cast<eMarker*>(const_cast<uint8_t*>(solid->markers));
}

eMarker* eSolidFindMarker(const eSolid* solid, uint32_t key)
{
    eMarker* m = eSolidMarkers(solid);
    // Testing m first keeps a null solid from being read.
    for (int i = 0; m && i < solid->markerCount; ++i)
        if (m[i].key == key)
            return &m[i];
    return nullptr;
}

uint32_t eMorphMarkerKey(uint32_t key, int t)
{
    // Room for any 32-bit int: "_T-2147483648" is 13 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "_T%d", t);
    return bStringHashContinue(text, key);
}
