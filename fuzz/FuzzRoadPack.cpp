// Road packs on arbitrary bytes: the pack is refused or set up (with the world grid reading its
// description); a set-up network is then walked: segment curves, nearest-segment searches at its
// nodes, barrier marks along its segments, the route marks and the node topology; then unloaded.
// fuzz least_cov: 1290
#include <cstdlib>
#include <cstring>

#include "FuzzChunkInput.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WRoadNetwork.h"

namespace {

// Barrier lines along the first segments of the network.
class Track : public WRoadTrackInfo {
public:
    int GetBarrierLineCount() override { return WRoadNetwork::GetSegmentCount() < 8 ? WRoadNetwork::GetSegmentCount() : 8; }
    WBarrierLine GetBarrierLine(int i) override
    {
        const RoadSegment* s = WRoadNetwork::GetSegment(i);
        const RoadNode* a = WRoadNetwork::GetNode(s->node[0]);
        const RoadNode* b = WRoadNetwork::GetNode(s->node[1]);
        return {{a->z + 1.0f, -a->x}, {b->z, -b->x - 1.0f}, true, (i & 1) != 0};
    }
    bool IsInZone(const bVector2& p, int) override { return p.x > 0.0f; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 20)) {
        return 0;
    }
    const FuzzChunkInput input(kRoadPackChunkId, data, size);
    bChunk* chunk = input.Chunk();
    Track track;
    WRoadNetwork::SetTrackInfo(&track);
    WRoadNetwork::LoadChunk(chunk);
    WRoadNetwork::Init(0);
    if (WRoadNetwork::IsValid()) {
        volatile float sink = 0.0f;
        for (int i = 0; i < WRoadNetwork::GetSegmentCount() && i < 64; ++i) {
            bVector3 p, t;
            WRoadNetwork::GetSegmentPointAndTangent(i, 0.5f, &p, &t);
            sink = sink + p.x + t.z + WRoadNetwork::GetLateralOffset(p, *WRoadNetwork::GetSegment(i));
        }
        WRoadNavRestrictions restrictions;
        restrictions.avoidRestricted = true;
        for (int i = 0; i < WRoadNetwork::GetNodeCount() && i < 16; ++i) {
            const RoadNode* node = WRoadNetwork::GetNode(i);
            bVector3 p;
            float t;
            const int s = WRoadNetwork::FindNearestSegment(restrictions, node->Position(), {1, 0, 0}, 1.0f, &p, &t);
            if (s >= 0) {
                const int path[] = {s, node->SegmentCount() > 0 ? node->segments[0] : s};
                WRoadNetwork::MarkRouteFromPath(path);
            }
            sink = sink + float(WRoadNetwork::FindShortcutJunctionPartner(node) != nullptr);
        }
        WRoadNetwork::MarkRouteJunctionLinks();
        WRoadNetwork::MarkBarriers();
        sink = sink + float(WRoadNetwork::FindUnroutedShortcutSegment());
    }
    WRoadNetwork::UnloadChunk(chunk);
    WRoadNetwork::Shutdown();
    WRoadNetwork::SetTrackInfo(nullptr);
    WorldCollision::Shutdown();
    return 0;
}
