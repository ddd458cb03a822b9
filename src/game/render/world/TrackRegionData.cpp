/*
 * Answers the game's world-data calls by passing them to the region table, the marker list, the
 * visible-section manager and the zone manager. A static object registers the factory and the
 * streamer restart callback before the program's main code runs. The part holds no state of its
 * own beyond the race region id, which is shared by all instances. FindRaceRegion also makes its
 * result the current region, and the marker searches depend on that.
 */
#include "game/render/world/TrackRegionData.h"

#include "game/render/world/Preculler.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/TrackMarker.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/TrackStreamer.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/WorldZone.h"

#include <cstring>
#include <memory>

namespace {

int32_t gRaceRegionId = 0;

float TrackRegionWordAsFloat(uint32_t word)
{
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules; 0x3F800000
    // becomes 1.0.
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

std::unique_ptr<IRenderWorld> MakeTrackRegionData(RenderWorld& world)
{
    (void)world;
    return std::make_unique<TrackRegionData>();
}

struct TrackRegionDataRegistration {
    TrackRegionDataRegistration()
    {
        RenderWorld::RegisterPart(RenderWorld::kWorldDataPart, &MakeTrackRegionData);
        VisibleSectionManager::SetChoiceRestart(&TrackRegionData::RestartStreamerChoice);
    }
};
TrackRegionDataRegistration gTrackRegionDataRegistration;

} // namespace

void TrackRegionData::SetRaceRegionId(int32_t id) { gRaceRegionId = id; }
int32_t TrackRegionData::RaceRegionId() { return gRaceRegionId; }

void TrackRegionData::RestartStreamerChoice()
{
    TrackStreamer* streamer = TrackStreamer::Current();
    // Before the stream file is named (the region bundle loads ahead of it) a choice would read
    // from no file and mark the sections every set needs as failed.
    if (streamer == nullptr || streamer->IsMemoryBorrowed() || streamer->Pool() == nullptr ||
        streamer->FileName(1)[0] == '\0')
        return;
    streamer->RestartStreaming();
}

int32_t TrackRegionData::FindVisibleSection(float x, float y)
{
    // The lookup is made at height 0; -1 tells the caller that no section was found.
    const VisibleSection* v = VisibleSectionManager::Get().FindSectionAt(x, y, 0.0f);
    return v != nullptr ? v->number : -1;
}

const char* TrackRegionData::FindRaceRegion()
{
    // A chosen id that is not in the table does not fall back to the first region, only to the
    // current one; the first region is used when no id was chosen.
    const TrackRegion* region = gRaceRegionId != 0 ? FindRegion(gRaceRegionId) : nullptr;
    if (region == nullptr && gRaceRegionId == 0 && !TrackRegionList().empty())
        region = &TrackRegionList().front();
    if (region == nullptr)
        region = CurrentTrackRegion();
    if (region == nullptr)
        return nullptr;
    // The pointer comes straight from the table, which SetCurrentTrackRegion needs for its address
    // match. The name returned below lives in that record and lasts until the table changes.
    SetCurrentTrackRegion(region);
    return region->name;
}

void TrackRegionData::FinishRegionBundle() { LoadPrecullerScript(); }

bool TrackRegionData::FindTrackMarker(const char* name, float position[3])
{
    // The leading :: is needed because the member of the same name hides the global function in
    // this scope.
    const TrackMarker* m = ::FindTrackMarker(name, 0);
    if (m == nullptr)
        return false;
    if (position != nullptr)
        position[0] = m->position.x, position[1] = m->position.y, position[2] = m->position.z;
    return true;
}

bool TrackRegionData::FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out)
{
    const TrackMarker* m = FindTrackMarkerByHash(nameHash, n);
    if (m == nullptr)
        return false;
    if (out != nullptr) {
        out->position = m->position;
        out->angle = uint16_t(m->extra & 0xffff); // the heading: low half of the word at 12
    }
    return true;
}

void TrackRegionData::SetDynamicRegionZones(float x, float y, bool enable)
{
    const bVector3 p{x, y, 0.0f};
    WorldZoneManager& zones = WorldZoneManager::Get();
    const size_t limit = zones.Index(kZoneDynamic).zones.size();
    WorldZoneRecord* z = nullptr;
    // Each search continues from the zone found before it. The bound allows one call per dynamic
    // zone and one more to get null, so the loop ends even if the search kept returning zones.
    for (size_t n = 0; n <= limit; ++n) {
        z = zones.FindZone(&p, kZoneDynamic, z);
        if (z == nullptr)
            break;
        z->runtime = enable ? 1 : 0;
    }
}

const IRenderWorld::WorldZone* TrackRegionData::FindZone(float x, float y, int32_t type, const WorldZone* previous)
{
    const bVector3 p{x, y, 0.0f};
    // The downcast holds only when previous is null or a zone that came from the zone manager, as
    // the results of this method do.
    return WorldZoneManager::Get().FindZone(&p, type, static_cast<const WorldZoneRecord*>(previous));
}

bool TrackRegionData::FindResetZone(int32_t type, float x, float y, ResetZonePlace* out)
{
    const bVector3 p{x, y, 0.0f};
    const WorldZoneRecord* z = WorldZoneManager::Get().FindZone(&p, type, nullptr);
    if (z == nullptr)
        return false;
    // A null out makes the call a plain test for a zone at the point.
    if (out != nullptr) {
        out->x = z->pointX, out->y = z->pointY;
        // A reset zone's direction: the two words at 12 and 16.
        out->dx = TrackRegionWordAsFloat(z->nameKey);
        out->dy = TrackRegionWordAsFloat(z->extra);
    }
    return true;
}

void TrackRegionData::ResetWorldState() { WorldZoneManager::Get().ResetZones(); }
