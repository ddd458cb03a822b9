/*
 * Places pairs of cones beside the race markers, using the road network to keep them off the
 * paving. DemoRouteProps tries a few distances along each marker's heading and asks DemoOnStreet
 * about both cones of a pair; the first distance where both are clear wins.
 */
#include "demo/DemoRouteProps.h"

#include "demo/DemoRaces.h"
#include "game/core/UCrc32.h"

#include <algorithm>
#include <cmath>

namespace nrtools {

bool DemoOnStreet(const RoadPack& roads, float x, float z, float margin)
{
    for (const RoadPackSegment& s : roads.segments) {
        if (s.node0 >= roads.nodes.size() || s.node1 >= roads.nodes.size())
            continue;
        const RoadPackNode& a = roads.nodes[s.node0];
        const RoadPackNode& b = roads.nodes[s.node1];
        // The half width comes from the profile of the segment's first node alone. Without a valid
        // profile it stays 0, and only the margin around the centre line counts as street.
        float half = 0.0f;
        if (a.profile >= 0 && size_t(a.profile) < roads.profiles.size())
            for (const RoadPackLane& l : roads.profiles[size_t(a.profile)].lanes)
                half = std::max(half, l.offset + 0.5f * l.width);
        const float dx = b.x - a.x, dz = b.z - a.z, length = std::sqrt(dx * dx + dz * dz);
        // Both distances below are divided by the length, so segments of nearly no length are
        // skipped.
        if (length < 0.01f)
            continue;
        // Streets are paved past their ends by their half width (the corners).
        const float along = ((x - a.x) * dx + (z - a.z) * dz) / length;
        // The cross product with the segment's direction, over its length, is the distance from
        // the centre line.
        const float across = std::fabs((x - a.x) * dz - (z - a.z) * dx) / length;
        if (along >= -half - margin && along <= length + half + margin && across <= half + margin)
            return true;
    }
    return false;
}

std::vector<PropPlacementSpec> DemoRouteProps(const RoadPack& roads)
{
    const uint32_t cone = UCrc32::HashString("demo_cone");
    std::vector<PropPlacementSpec> props;
    std::vector<const DemoRaceMarker*> placed;
    for (const DemoRaceMarker& m : DemoRaceMarkers()) {
        // The races share some checkpoints: one pair of cones by each place.
        if (std::any_of(placed.begin(), placed.end(), [&](const DemoRaceMarker* p) {
                return std::hypot(p->world[0] - m.world[0], p->world[2] - m.world[2]) < 1.0f;
            }))
            continue;
        // Recorded before the search, so a later marker within a metre is skipped even if no cones
        // fit here.
        placed.push_back(&m);
        const float r = m.rotation * 3.14159265f / 180.0f;
        const float hx = -std::sin(r), hz = std::cos(r); // the heading (-90 degrees: east)
        // For -90 degrees the heading (hx, hz) is (1, 0) and this is (0, -1), so the cones stand 5
        // m to either side in z.
        const float sx = hz, sz = -hx;                    // across it
        // Nearer distances come first, ahead before behind. If all six fail, the marker gets no
        // cones.
        for (float ahead : {8.0f, -8.0f, 14.0f, -14.0f, 20.0f, -20.0f}) {
            const float cx = m.world[0] + hx * ahead, cz = m.world[2] + hz * ahead;
            const float p[2][2] = {{cx + sx * kDemoConeSideOffset, cz + sz * kDemoConeSideOffset},
                                   {cx - sx * kDemoConeSideOffset, cz - sz * kDemoConeSideOffset}};
            if (DemoOnStreet(roads, p[0][0], p[0][1], kDemoConeClearance) ||
                DemoOnStreet(roads, p[1][0], p[1][1], kDemoConeClearance))
                continue;
            for (const auto& at : p) {
                PropPlacementSpec s;
                s.position[0] = at[0];
                s.position[1] = m.world[1];
                s.position[2] = at[1];
                s.collisionKey = cone;
                s.attributeKey = cone;
                // The instance number is the cone's index in the returned list, so it must be read
                // before the push.
                s.instance = int32_t(props.size());
                s.groupMask = 1;
                props.push_back(s);
            }
            break;
        }
    }
    if (!props.empty()) {
        props[0].flags = 1;
        props[0].animationKey = 0x51;
    }
    return props;
}

} // namespace nrtools
