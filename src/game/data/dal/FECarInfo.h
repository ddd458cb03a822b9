#pragma once
// The names and logos the front end shows for a car of the player car database: language keys of
// the display name and texture keys of the logos, made from the car's manufacturer and model
// names. The caller reads the names from the car's attributes and passes the front end's tests
// (a language key exists, a texture exists, the user's region).
#include <cstdint>

namespace FECarInfo {

constexpr uint32_t kEmptyText = 0x881F8EFA; // the language key of the empty text

// The language key of the car's display name: fixed keys for five special vehicles (by vehicle
// collection name), the empty text without names, else "CARNAME_<manufacturer>_<model>", or its
// "_EUROPE" variant outside the Americas when the language files have it.
uint32_t DisplayNameKey(const char* vehicleName, const char* manufacturer, const char* model, bool outsideAmericas,
                        bool (*hasString)(uint32_t key));
// The world-map logo's texture name: "MAP_MANUFACTURER_<manufacturer>", or "GENERIC_LOGO_128"
// without a manufacturer. Written into out (capacity bytes, cut to fit).
void WorldMapLogo(const char* manufacturer, char* out, int capacity);
// Texture keys (FEngHashUpper of the name): "CARSELECT_MANUFACTURER_<name>" when that texture
// exists or `force` is set, else "GENERIC_LOGO_128" (also for an empty name).
uint32_t ManufacturerLogoKey(const char* manufacturer, bool force, bool (*textureExists)(uint32_t key));
// "SECONDARY_LOGO_<name>_europe" outside the Americas when it exists, else "SECONDARY_LOGO_<name>"
// when it exists, else "GENERIC_LOGO_256".
uint32_t SecondaryLogoKey(const char* name, bool outsideAmericas, bool (*textureExists)(uint32_t key));
// FEngHashUpper: h = h * 33 + upper(c), from 0xFFFFFFFF.
uint32_t HashUpper(const char* text);

} // namespace FECarInfo
