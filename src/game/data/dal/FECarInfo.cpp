#include "game/data/dal/FECarInfo.h"

#include "game/core/string/bStringHash.h"

#include <cstdio>
#include <cstring>

namespace {

struct FECarInfoFixedName {
    const char* vehicle;
    uint32_t key;
};
constexpr FECarInfoFixedName kFixedNames[] = {
    {"player_cop_gto", 0xFC42B1FC}, {"player_cop", 0xFC42B1FB},        {"player_cop_suv", 0xFC42B1FA},
    {"player_dumptruck", 0xECC90733}, {"player_firetruck", 0xCD916983},
};

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

} // namespace

namespace FECarInfo {

uint32_t HashUpper(const char* text) { return bStringHashUpper(text); }

uint32_t DisplayNameKey(const char* vehicleName, const char* manufacturer, const char* model, bool outsideAmericas,
                        bool (*hasString)(uint32_t))
{
    if (vehicleName != nullptr)
        for (const FECarInfoFixedName& fixed : kFixedNames)
            if (std::strcmp(fixed.vehicle, vehicleName) == 0)
                return fixed.key;
    if (Empty(manufacturer) || Empty(model))
        return kEmptyText;
    char text[256];
    if (outsideAmericas && hasString != nullptr) {
        std::snprintf(text, sizeof(text), "CARNAME_%s_%s_EUROPE", manufacturer, model);
        const uint32_t europe = bStringHash(text);
        if (hasString(europe))
            return europe;
    }
    std::snprintf(text, sizeof(text), "CARNAME_%s_%s", manufacturer, model);
    return bStringHash(text);
}

void WorldMapLogo(const char* manufacturer, char* out, int capacity)
{
    if (out == nullptr || capacity < 1)
        return;
    if (Empty(manufacturer))
        std::snprintf(out, static_cast<size_t>(capacity), "%s", "GENERIC_LOGO_128");
    else
        std::snprintf(out, static_cast<size_t>(capacity), "MAP_MANUFACTURER_%s", manufacturer);
}

uint32_t ManufacturerLogoKey(const char* manufacturer, bool force, bool (*textureExists)(uint32_t))
{
    if (!Empty(manufacturer)) {
        char text[256];
        std::snprintf(text, sizeof(text), "CARSELECT_MANUFACTURER_%s", manufacturer);
        const uint32_t key = HashUpper(text);
        if (force || (textureExists != nullptr && textureExists(key)))
            return key;
    }
    return HashUpper("GENERIC_LOGO_128");
}

uint32_t SecondaryLogoKey(const char* name, bool outsideAmericas, bool (*textureExists)(uint32_t))
{
    if (!Empty(name) && textureExists != nullptr) {
        char text[256];
        if (outsideAmericas) {
            std::snprintf(text, sizeof(text), "SECONDARY_LOGO_%s_europe", name);
            const uint32_t key = HashUpper(text);
            if (textureExists(key))
                return key;
        }
        std::snprintf(text, sizeof(text), "SECONDARY_LOGO_%s", name);
        const uint32_t key = HashUpper(text);
        if (textureExists(key))
            return key;
    }
    return HashUpper("GENERIC_LOGO_256");
}

} // namespace FECarInfo
