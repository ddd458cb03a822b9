// The gameplay manager's icon markers that it makes itself (hiding spots and pursuit breakers from
// the world's props) and the track streamer's section callback.
#include "game/core/string/bStringHash.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/map/IconMarker.h"

#include <vector>

namespace {

constexpr uint32_t kHidingSpotColour = 0xFFC8EBFFu;
constexpr uint32_t kPursuitBreakerColour = 0xFFFF795Fu;
// A prop's 16-bit angle in degrees.
constexpr float kDegreesPerAngleUnit = 0.0054931640625f;

// Gives the world a buffer of kCapacity entries to fill, then trims it to the count returned, so
// callers can loop over the result directly.
std::vector<GIconWorld::Prop> IconProps(bool hidingSpots)
{
    GIconWorld& world = GIconMarkers::World();
    std::vector<GIconWorld::Prop> props(GIconMarkers::kCapacity);
    const int n = hidingSpots ? world.GetHidingSpotProps(props.data(), int(props.size()))
                              : world.GetIconMarkerProps(props.data(), int(props.size()));
    // A zero or negative count gives an empty list, and one above kCapacity is cut to kCapacity.
    // Without the n > 0 test, -1 cast to size_t would be huge and keep the whole unfilled buffer.
    props.resize(n > 0 ? size_t(n) < props.size() ? size_t(n) : props.size() : 0);
    return props;
}

} // namespace

void GManager::BuildHidingSpotIcons()
{
    // Dropping this kind first lets the method run again without doubling its markers; other kinds
    // stay.
    mIcons.RemoveOfKind(IconMarker::kHidingSpot);
    const uint32_t name = bStringHash("MINIMAP_ICON_HIDING_SPOT");
    for (const GIconWorld::Prop& prop : IconProps(true)) {
        IconMarker* marker = mIcons.Add(IconMarker::kHidingSpot, prop.position, 0.0f, true);
        if (marker == nullptr)
            break; // the list is full
        marker->SetFlags(IconMarker::kVisibleBits, true);
        marker->colour = kHidingSpotColour;
        marker->iconName = name;
    }
    if (IsInGameplay())
        mIcons.Refresh();
}

void GManager::BuildPursuitBreakerIcons()
{
    mIcons.RemoveOfKind(IconMarker::kPursuitBreaker);
    const uint32_t name = bStringHash("MINIMAP_ICON_PURSUIT_BREAKER");
    for (const GIconWorld::Prop& prop : IconProps(false)) {
        // The angle scale is 360 / 65536, so a prop angle of 16384 becomes 90 degrees.
        IconMarker* marker =
            mIcons.Add(IconMarker::kPursuitBreaker, prop.position, float(prop.angle) * kDegreesPerAngleUnit, true);
        // A failed add ends the loop, but markers already added stay and are still refreshed
        // below.
        if (marker == nullptr)
            break;
        marker->SetFlags(IconMarker::kVisibleBits, true);
        marker->colour = kPursuitBreakerColour;
        marker->iconName = name;
    }
    if (IsInGameplay())
        mIcons.Refresh();
}

void GManager::OnTrackSectionChanged(int section, bool loaded)
{
    // Unloads always reach the icons, while loads are dropped during a cinematic. Triggers hear of
    // both either way.
    if (!loaded)
        mIcons.OnSectionUnloaded(section);
    else if (!GIconMarkers::World().IsCinematicPlaying())
        mIcons.OnSectionLoaded(section);
    GTrigger::OnSectionChanged(section, loaded);
}
