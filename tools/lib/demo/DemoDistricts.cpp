#include "demo/DemoDistricts.h"

namespace nrtools {

std::vector<WorldZoneDesc> DemoDistrictZones()
{
    std::vector<WorldZoneDesc> zones;
    for (int n = 0; n < kDemoDistrictCount; ++n) {
        const bool east = (n & 1) != 0, south = (n & 2) != 0;
        const float x0 = east ? kDemoDistrictSplitX : kDemoDistrictMinX;
        const float x1 = east ? kDemoDistrictMaxX : kDemoDistrictSplitX;
        const float y0 = south ? kDemoDistrictMinY : kDemoDistrictSplitY;
        const float y1 = south ? kDemoDistrictSplitY : kDemoDistrictMaxY;
        WorldZoneDesc z;
        z.type = kDemoFirstDistrictZoneType + n;
        z.pointX = 0.5f * (x0 + x1);
        z.pointY = 0.5f * (y0 + y1);
        z.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        zones.push_back(z);
    }
    return zones;
}

} // namespace nrtools
