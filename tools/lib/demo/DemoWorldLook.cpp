/*
 * Describes the world's single visual style from the sun and fill constants, and adds its class
 * and collection to the vault; a separate function supplies the value types the style needs.
 */
#include "demo/DemoWorldLook.h"

#include <algorithm>

namespace nrtools {

VisualStyleSpec DemoVisualStyle()
{
    VisualStyleSpec s;
    s.key = 0xEEC2271Au; // "default", the style the world falls back to
    s.azimuth = kDemoSunAzimuth;
    s.heading = kDemoSunAzimuth;
    s.values = {
        {0xB1CE58F1u, {kDemoSunPolar}},
        {0x0D1F88D6u, {kDemoSunPolar}},
        {0xDAE25361u, {kDemoSunColour[0], kDemoSunColour[1], kDemoSunColour[2], 1.0f}},
        {0x6083E82Du, {1.0f}},
        {0x52194D72u, {kDemoFillColour[0], kDemoFillColour[1], kDemoFillColour[2], 1.0f}},
    };
    return s;
}

void AddDemoWorldLookTypes(std::vector<std::pair<std::string, uint32_t>>& types)
{
    // Types are matched by name only, so an entry already present keeps its size and repeated
    // calls add no duplicates.
    for (const std::pair<std::string, uint32_t>& t :
         {std::pair<std::string, uint32_t>{"float", 4}, {"int32_t", 4}, {"UMath::Vector4", 16}})
        if (std::none_of(types.begin(), types.end(), [&t](const auto& u) { return u.first == t.first; }))
            types.push_back(t);
}

void AddDemoWorldLook(VaultWriter& w) { AddVisualStyleClass(w, {DemoVisualStyle()}); }

} // namespace nrtools
