/*
 * Builds a list named SKY of three solids that share one cube of bounds, from -radius to radius on
 * each axis.
 */
#include "formats/SkySolidWriter.h"

namespace nrtools {

SolidListDesc SkySolidList(float radius)
{
    SolidListDesc list;
    list.name = "SKY";
    struct SkySolidName {
        const char* name;
        std::optional<uint32_t> hash;
    };
    const SkySolidName solids[] = {
        {"SKYDOME", kSkyDomeSolidKey},
        {"SKYDOME_ENVMAP_XENON", std::nullopt},
        {"SKYDOME_THIRD", kThirdSkySolidKey},
    };
    for (const SkySolidName& s : solids) {
        SolidDesc d;
        d.name = s.name;
        // Without a value here, the hash is derived from the name when the solid is written.
        d.hash = s.hash;
        for (int i = 0; i < 3; ++i) {
            d.boundsMin[i] = -radius;
            d.boundsMax[i] = radius;
        }
        list.solids.push_back(d);
    }
    return list;
}

} // namespace nrtools
