/*
 * Finds the button that takes the focus in a given direction, using grid positions read from
 * member names. MoxFindNearestButton walks a clip's property hash, scores each candidate with
 * MoxNavigationDistance and keeps the lowest. A sprite that wins is searched in turn; a clip
 * without a winner becomes the origin of a search in its parent. The result is a button or null,
 * never a sprite.
 */
#include "packages/mox/player/MoxButtonNavigation.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstdlib>
#include <cstring>

namespace {

// Above any reachable distance: with coordinates of at most 7 digits the largest is 9999999 + 10 *
// 9999999 = 109999989.
constexpr int32_t kFarAway = 1000000000;
// Grid coordinates beyond this are not grid names (keeps the distance arithmetic in range).
constexpr int32_t kMaxGridDigits = 7;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsFocusable(MoxValue* v)
{
    if (!v || v->getVtblIndex() != MoxVFT_CharacterInstHandle || !v->IsValid())
        return false;
    const int32_t type = MoxGetInstanceType(v);
    return MoxIsSpriteInstBaseType(type) || type == kMoxInstButton;
}

// The grid name a handle is known by in its parent: its instance name.
bool GridOf(MoxValue* handle, int32_t* x, int32_t* y) { return MoxParseGridName(MoxGetInstanceName(handle), x, y); }

} // namespace

bool MoxParseGridName(const char* name, int32_t* x, int32_t* y)
{
    if (!name)
        return false;
    // Read from the end: in "btn12_3" the digits of y start at 6, the underscore is at 5 and x
    // runs from 3 to 4. On failure x and y are left as they were.
    const size_t n = std::strlen(name);
    size_t i = n;
    while (i > 0 && IsDigit(name[i - 1]))
        --i;
    const size_t yDigits = n - i;
    if (yDigits == 0 || yDigits > size_t(kMaxGridDigits) || i == 0 || name[i - 1] != '_')
        return false;
    const size_t yStart = i;
    size_t j = i - 1;
    const size_t xEnd = j;
    while (j > 0 && IsDigit(name[j - 1]))
        --j;
    const size_t xDigits = xEnd - j;
    if (xDigits == 0 || xDigits > size_t(kMaxGridDigits))
        return false;
    if (x)
        *x = int32_t(std::strtol(name + j, nullptr, 10) /* stops at the underscore */);
    if (y)
        *y = int32_t(std::strtol(name + yStart, nullptr, 10));
    return true;
}

int32_t MoxNavigationDistance(uint32_t code, int32_t ox, int32_t oy, int32_t x, int32_t y)
{
    const int32_t dx = x - ox;
    const int32_t dy = y - oy;
    const int32_t ax = dx < 0 ? -dx : dx;
    const int32_t ay = dy < 0 ? -dy : dy;
    // Moving right from (2, 2), (4, 2) scores 2 and (3, 3) scores 1 + 10 = 11, so the one in line
    // wins although it is farther along.
    switch (code) {
    case kMoxNavLeft:
        return dx < 0 ? ax + 10 * ay : -1;
    case kMoxNavRight:
        return dx > 0 ? ax + 10 * ay : -1;
    case kMoxNavUp:
        return dy < 0 ? ay + 10 * ax : -1;
    case kMoxNavDown:
        return dy > 0 ? ay + 10 * ax : -1;
    default:
        return -1;
    }
}

MoxValue* MoxFindNearestButton(uint32_t code, MoxValue* clip, MoxValue* origin, bool (*insideMask)(MoxValue*))
{
    // The walk goes up the parents iteratively; entering a found sprite searches it afresh.
    for (int32_t guard = 0; clip && guard < 4096; ++guard) {
        const int32_t type = MoxGetInstanceType(clip);
        MOX_ASSERT(MoxIsSpriteInstBaseType(type) || type == kMoxInstLevel, "pCIH->IsSpriteInstBase()");
        int32_t ox = 0, oy = 0;
        if (origin) {
            const bool ok = GridOf(origin, &ox, &oy);
            MOX_ASSERT(ok, "bRet");
            if (!ok)
                return nullptr;
        }
        MoxNativeHash* hash = clip->GetNativeHash();
        MoxValue* best = nullptr;
        int32_t bestDistance = kFarAway;
        for (MoxNativeHash::HashItem* it = hash ? hash->First() : nullptr; it; it = hash->Next(it)) {
            MoxValue* v = it->mValue;
            int32_t x = 0, y = 0;
            if (v == origin || !IsFocusable(v) || !MoxParseGridName(it->key.CStr(), &x, &y))
                continue;
            if (insideMask && !insideMask(v))
                continue;
            if (!origin) {
                best = v;
                break;
            }
            if (x == ox && y == oy) {
                MOX_ASSERT(false, "nFocusX != nX || nFocusY != nY");
                continue;
            }
            const int32_t d = MoxNavigationDistance(code, ox, oy, x, y);
            // A strict comparison, so of equal distances the first in hash order stays.
            if (d >= 0 && d < bestDistance) {
                bestDistance = d;
                best = v;
            }
        }
        if (best) {
            if (MoxIsSpriteInstBaseType(MoxGetInstanceType(best))) {
                clip = best; // a sprite found is entered
                origin = nullptr;
                continue;
            }
            return best;
        }
        // The clip's own grid name now gives the starting point among its siblings. An entered
        // sprite with nothing to focus is left the same way: going right from (1, 1), an empty
        // sprite at (2, 1) is passed and (3, 1) can be found.
        origin = clip;
        clip = MoxGetInstanceParent(clip);
    }
    return nullptr;
}
