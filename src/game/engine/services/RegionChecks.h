#pragma once
// Region and language checks: which nations count as the Americas, the nation groups some content
// depends on, and the language sets of the front end.
#include <cstdint>

// The geographical nation class of GetUserGeoID.
constexpr int32_t kGeoClassNation = 16;

// The user's nation id for a geo class. Where it comes from is installable (the host's locale
// settings); until one is installed the answer is 244, the United States.
using UserGeoSource = int32_t (*)(int32_t geoClass);
void SetUserGeoSource(UserGeoSource source);
int32_t GetUserGeoID(int32_t geoClass);

bool IsUserGeoInAmericas();
bool IsUserGeoOutsideAmericas();
bool IsUserGeoOutsideAmericasAlt(); // the same test; some callers use this one
bool IsUserGeoItalySpainGroup();
bool IsUserGeoFranceGermanyGroup();
bool IsUserGeoFranceGermanyItalyGroup();
// True for a nation id of the Americas list.
bool IsNationInAmericas(int32_t nation);

// Language checks on the front end's language index.
bool IsLanguageOutsideMainSet();
bool IsLanguageMainSetExceptAttract(const char* screenName);
bool IsMainSetLanguageIndex(int32_t index);

// "America" for a user nation of the Americas, otherwise "Europe".
const char* GetBuildRegionName();
