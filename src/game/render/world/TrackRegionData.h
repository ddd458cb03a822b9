#pragma once
// The render world's part for the region's world data (RenderWorld::kWorldDataPart): the game's
// calls for visible sections, the race region, track markers and world zones answered from the
// visible-section manager, the region table, the marker list and the zone manager. Registered at
// program start; it also lets the visible-section manager restart the streamer's section choice.
#include "game/render/public/IRenderWorld.h"

#include <cstdint>

class TrackRegionData : public IRenderWorld {
public:
    // The region key chosen for the race (0: none chosen; the first region of the table is used).
    static void SetRaceRegionId(int32_t id);
    static int32_t RaceRegionId();
    // What the visible-section manager runs after a pack loads or an overlay is activated: the
    // current streamer forces its next choice and, when its memory is neither lent nor absent and
    // its stream file is named, recomputes it at once.
    static void RestartStreamerChoice();

    int32_t FindVisibleSection(float x, float y) override;
    const char* FindRaceRegion() override;
    void FinishRegionBundle() override;
    bool FindTrackMarker(const char* name, float position[3]) override;
    bool FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out) override;
    void SetDynamicRegionZones(float x, float y, bool enable) override;
    const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous) override;
    bool FindResetZone(int32_t type, float x, float y, ResetZonePlace* out) override;
    void ResetWorldState() override;
};
