#include "demo/DemoDistricts.h"

#include <cstring>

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

std::vector<WorldZoneDesc> DemoEdgeResetZones()
{
    // Ground coordinates: a simulation point (x, z) lies at (z, -x). The areas reach far enough
    // out that a car falling at speed is still over a zone when its next tick looks.
    std::vector<WorldZoneDesc> zones;
    for (const DemoEdgeReset& e : kDemoEdgeResets) {
        WorldZoneDesc z;
        z.type = 1; // reset to the zone's point
        z.pointX = e.z;
        z.pointY = -e.x;
        // The direction the car is put down facing, in ground coordinates: a simulation direction
        // (dx, dz) is ground (dz, -dx).
        const float dx = e.dz, dy = -e.dx;
        std::memcpy(&z.nameKey, &dx, sizeof dx);
        std::memcpy(&z.word16, &dy, sizeof dy);
        const float gx0 = e.z0, gx1 = e.z1, gy0 = -e.x1, gy1 = -e.x0;
        z.points = {{gx0, gy0}, {gx1, gy0}, {gx1, gy1}, {gx0, gy1}};
        zones.push_back(z);
    }
    return zones;
}

WorldZoneDesc DemoHighwayZone()
{
    // Ground coordinates: a simulation point (x, z) lies at (z, -x). The highway runs along
    // z = -100 to x = 600.
    constexpr float kMiddleZ = -100.0f, kHalfWidth = 15.0f, kEndX = 600.0f;
    WorldZoneDesc z;
    z.type = 15;
    z.pointX = kMiddleZ;
    z.pointY = -0.5f * (kDemoHighwayZoneFromX + kEndX);
    const float x0 = kMiddleZ - kHalfWidth, x1 = kMiddleZ + kHalfWidth, y0 = -kEndX, y1 = -kDemoHighwayZoneFromX;
    z.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return z;
}

} // namespace nrtools
