/*
 * Answers region questions from the user's nation id and language questions from the front end's
 * current language index. Nothing is cached, so a newly installed source or a changed language
 * counts from the next call. With no source installed the nation is 244, which is in the Americas
 * list.
 */
#include "game/engine/services/RegionChecks.h"

#include "game/frontend/public/IFrontEnd.h"

#include <algorithm>
#include <iterator>
#include <cstring>

namespace {

constexpr int32_t kAmericas[] = {11,  26,  32,  39,  46,  51,  54,  56,  65,  66,  99,
                                 101, 106, 166, 181, 185, 187, 192, 202, 244, 246, 249};
constexpr int32_t kUnitedStates = 244;

UserGeoSource gSource = nullptr;

int32_t Nation()
{
    return GetUserGeoID(kGeoClassNation);
}

int32_t Language()
{
    return Seam<IFrontEnd>::Get().GetCurrentLanguage();
}

} // namespace

void SetUserGeoSource(UserGeoSource source)
{
    gSource = source;
}

int32_t GetUserGeoID(int32_t geoClass)
{
    return gSource != nullptr ? gSource(geoClass) : kUnitedStates;
}

bool IsNationInAmericas(int32_t nation)
{
    return std::find(std::begin(kAmericas), std::end(kAmericas), nation) != std::end(kAmericas);
}

bool IsUserGeoInAmericas()
{
    return IsNationInAmericas(Nation());
}

bool IsUserGeoOutsideAmericas()
{
    return !IsUserGeoInAmericas();
}

bool IsUserGeoOutsideAmericasAlt()
{
    return !IsUserGeoInAmericas();
}

bool IsUserGeoItalySpainGroup()
{
    int32_t n = Nation();
    return n == 118 || n == 217;
}

bool IsUserGeoFranceGermanyGroup()
{
    int32_t n = Nation();
    return n == 84 || n == 94;
}

bool IsUserGeoFranceGermanyItalyGroup()
{
    int32_t n = Nation();
    return n == 84 || n == 94 || n == 118;
}

bool IsLanguageOutsideMainSet()
{
    int32_t l = Language();
    // Indexes 0 to 4 and 15 form the main set: 3 and 15 give false, 5 and -1 give true.
    return l < 0 || (l > 4 && l != 15);
}

bool IsLanguageMainSetExceptAttract(const char* screenName)
{
    // This test comes first, so "Attract" gives false in every language; a null name just skips
    // it.
    if (screenName != nullptr && std::strcmp(screenName, "Attract") == 0)
        return false;
    int32_t l = Language();
    return (l >= 0 && l <= 4) || l == 15;
}

bool IsMainSetLanguageIndex(int32_t index)
{
    // Narrower than the two checks above: 1, 2 and 3 are refused here.
    return index == 0 || index == 4 || index == 15;
}

const char* GetBuildRegionName()
{
    return IsUserGeoInAmericas() ? "America" : "Europe";
}
