/*
 * Decides from the live game state whether pausing is allowed, and picks the next in-game camera
 * view. The pause tests store nothing between calls; they run through reasons to refuse, and a
 * data value that cannot be read is no reason. The camera half keeps the last camera set's
 * reference and key, and a flag saying the view was changed. CycleCameraView puts each candidate
 * to CameraViewAllowed, which refreshes that cached set when the player's reference changes.
 */
#include "game/data/commands/PauseTests.h"

#include "game/data/commands/DALRacerWorld.h"
#include "game/online/public/IOnline.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/frontend/public/IFrontEnd.h"

namespace PauseTests {

namespace {

constexpr int32_t kInWorld = 6;
constexpr int32_t kValueHeldAtStart = 2022;
constexpr int32_t kValueEventType = 3010;
constexpr int32_t kValueVehicleFlag = 2025;
constexpr int32_t kValuePursuitHeld = 9010;
constexpr int32_t kValueEventFlag = 3016;
constexpr int32_t kValueCameraView = 5040;

bool gCameraViewChanged = false;
bool gCameraSetCached = false;
uint32_t gCameraSetRef = 0;
uint32_t gCameraSetKey = 0;

bool ReadInt(int32_t id, int32_t* value, int32_t a = -1) { return DALManager::Get().GetInt(id, value, a); }

const DALLiveVehicle* FirstPlayerVehicle()
{
    IGameplay& world = Seam<IGameplay>::Get();
    return world.PlayerVehicleCount() > 0 ? world.PlayerVehicle(0) : nullptr;
}

// Without a player vehicle this gives -1, the same argument ReadInt passes by default.
int32_t PlayerVehicleId()
{
    const DALLiveVehicle* vehicle = FirstPlayerVehicle();
    return vehicle != nullptr ? vehicle->Id() : -1;
}

bool EventFlagSet()
{
    int32_t flag = 0;
    return ReadInt(kValueEventFlag, &flag) && flag != 0;
}

} // namespace

bool IsPauseAllowedOffline()
{
    IDALPauseWorld& world = Seam<IDALPauseWorld>::Get();
    if (DALGameMode() != kInWorld)
        return false;
    if (world.SceneBlocksPause())
        return false;
    if (world.PlayerFading())
        return false;
    if (Seam<IFrontEnd>::Get().IsMemcardBusy() || LoadingMonitor::IsOn())
        return false;
    int32_t value = 0;
    if (ReadInt(kValueHeldAtStart, &value, PlayerVehicleId()) && value == 1)
        return false;
    // Only whether the event type can be read matters, not its value. Pausing is then refused when
    // both vehicle flags are read and both are 0; flags of 0 and 1 do not block it.
    if (ReadInt(kValueEventType, &value)) {
        int32_t first = 0;
        int32_t second = 0;
        const bool firstRead = ReadInt(kValueVehicleFlag, &first, 0);
        const bool secondRead = ReadInt(kValueVehicleFlag, &second, 1);
        if (firstRead && secondRead && first == 0 && second == 0)
            return false;
    }
    value = 0;
    if (ReadInt(kValuePursuitHeld, &value) && value != 0)
        return false;
    for (int32_t entry : {3, 5}) {
        float amount = 0.0f;
        if (world.ScreenEffectAmount(entry, &amount) && amount > 0.0f)
            return false;
    }
    if (Seam<IOnline>::Get().HasActiveGame() && Seam<IGameplay>::Get().LiveRaceStatus() != nullptr)
        return false;
    return GamePause::GetState().counter == 0;
}

bool IsPauseAllowedOnline()
{
    const DALLiveVehicle* vehicle = FirstPlayerVehicle();
    if (vehicle == nullptr)
        return true;
    int32_t held = 0;
    return !(ReadInt(kValueHeldAtStart, &held, vehicle->Id()) && held == 1);
}

bool CameraViewAllowed(int32_t view)
{
    IDALPauseWorld& world = Seam<IDALPauseWorld>::Get();
    uint32_t ref = 0;
    // The key is looked up again only for a new reference. When no reference can be had, the last
    // key stays in use, or 0 if there was none yet.
    if (world.PlayerCameraSetRef(&ref) && (!gCameraSetCached || ref != gCameraSetRef)) {
        gCameraSetRef = ref;
        gCameraSetKey = world.CameraSetKey(ref);
        gCameraSetCached = true;
    }
    const bool eventFlag = EventFlagSet();
    int32_t collection = kCameraCollectionDefault;
    switch (view) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
        collection = view;
        break;
    case 1:
        collection = eventFlag ? 0 : kCameraCollectionOwnKey;
        break;
    case 5:
        collection = eventFlag ? kCameraCollectionType5Event : 5;
        break;
    default:
        break;
    }
    // Without the event flag, view 1 asks for the set's own key (-1). With it, view 5 asks for 9
    // instead of 5. Views outside 0..8 ask for the default, 10.
    const bool allowed = world.CollectionAllowed(gCameraSetKey, collection);
    // View 4 is refused whatever the camera set says, so stepping forward from 3 passes over 4 and
    // tries 0 next.
    if (view == 4)
        return false;
    if (view == 1 && eventFlag)
        return false;
    return allowed;
}

int32_t CycleCameraView(int32_t direction)
{
    int32_t current = 0;
    ReadInt(kValueCameraView, &current);
    int32_t n = current;
    if (direction == 1 || direction == -1) {
        bool found = false;
        // One full turn at most: a camera set that allows no view keeps the current one.
        for (int32_t step = 0; step < kViewCount; ++step) {
            // Starting from a view in 0..4, the fifth step comes back to that view, so it is
            // tested again like the others.
            n = direction == 1 ? (n >= kViewCount - 1 ? 0 : n + 1) : (n <= 0 ? kViewCount - 1 : n - 1);
            if (CameraViewAllowed(n)) {
                found = true;
                break;
            }
        }
        if (!found)
            n = current;
    }
    // The view is stored and the flag raised even when the view stays the same or `direction` is
    // neither 1 nor -1.
    DALManager::Get().SetInt(kValueCameraView, n);
    gCameraViewChanged = true;
    return n;
}

bool CameraViewChanged() { return gCameraViewChanged; }
void SetCameraViewChanged(bool changed) { gCameraViewChanged = changed; }

void ResetCameraSetCache()
{
    // This flag, not a reference of 0, marks the cache as empty, so a first reference of 0 is
    // still looked up.
    gCameraSetCached = false;
    gCameraSetRef = 0;
    gCameraSetKey = 0;
}

} // namespace PauseTests
