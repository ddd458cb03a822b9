// The street lamps the city's sections stand in their scenery: the model they name is a solid the
// demo holds resident (without it the scenery draws nothing where a lamp stands), and every lamp
// stands on the ground, off the roads and bridges with room to spare, while the grid's points
// that fall on a road are left out.
#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoTrack.h"
#include "demo/DemoWorldMeshes.h"
#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(DemoStreetLamps, TheLampsStandOnTheGroundOffTheRoadsAndTheirModelIsAResidentSolid)
{
    const uint32_t lamp = bStringHash(nrtools::kDemoStreetLampModel);
    bool resident = false;
    for (const nrtools::SolidDesc& solid : nrtools::DemoPropSolids().solids)
        resident = resident || (bStringHash(solid.name.c_str()) == lamp && solid.boundsMax[2] > 5.0f);
    EXPECT_TRUE(resident) << "no resident solid named " << nrtools::kDemoStreetLampModel << ", 6 m tall";

    const nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel);
    int standing = 0, onRoads = 0;
    for (const nrtools::DemoCollisionSection& area : nrtools::DemoCityCollisionSections(city.pack)) {
        nrtools::DemoTrackSection s;
        s.number = int16_t(area.section);
        nrtools::DemoSimToGround(area.x1, area.z0, s.minX, s.minY);
        nrtools::DemoSimToGround(area.x0, area.z1, s.maxX, s.maxY);
        const nrtools::SceneryPackDesc grid = nrtools::DemoStreetLampGrid(s, area);
        ASSERT_EQ(grid.infos.size(), 1u);
        EXPECT_EQ(grid.infos[0].modelHashes[0], lamp);
        const auto clear = nrtools::DemoClearOfRoads(area, nrtools::kDemoStreetLampClearance);
        const auto onRoad = nrtools::DemoClearOfRoads(area, 0.01f);
        for (const nrtools::SceneryInstanceDesc& in : grid.instances) {
            EXPECT_TRUE(clear(in.position[0], in.position[1]))
                << "a lamp of section " << s.number << " at (" << in.position[0] << ", " << in.position[1] << ")";
            EXPECT_FLOAT_EQ(in.position[2], nrtools::kDemoStreetLevel - nrtools::kDemoGroundDrop);
            ++standing;
        }
        // The grid's points the filter took out, on a road itself.
        const float spacing = std::min(s.maxX - s.minX, s.maxY - s.minY) / 4.0f;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                onRoads += onRoad(s.minX + spacing * float(col + 1), s.minY + spacing * float(row + 1)) ? 0 : 1;
    }
    EXPECT_GE(standing, 20);
    EXPECT_GT(onRoads, 0);
}

} // namespace
