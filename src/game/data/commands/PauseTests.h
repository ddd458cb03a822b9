#pragma once
// Whether the game may be paused now (offline and online tests) and which in-game camera views the
// player may cycle through. What these read beyond the data-access values, the race status and the
// player's vehicles (Seam<IGameplay>) and the online game (Seam<IOnline>) comes through
// Seam<IDALPauseWorld>; each method below is the neutral answer used while nothing is installed.
// Owners: the cameras and cinematic scenes (the in-game scene), the vehicle behaviours (fade to
// black, the camera set of the player's car), the renderer (the visual treatment's screen effects)
// and the attribute data (camera sets and collections). The save system's busy test is the front
// end's (Seam<IFrontEnd>) and the loading screen's state the loading monitor's.
#include "game/engine/Seam.h"

#include <cstdint>

// The camera collection a view type names in a camera set.
enum DALCameraCollection : int32_t {
    kCameraCollectionOwnKey = -1,     // the set's own key
    // 0..8: the attribute of view type n
    kCameraCollectionType5Event = 9,  // type 5's attribute while the event flag is set
    kCameraCollectionDefault = 10,    // the fixed default camera collection
};

class IDALPauseWorld {
public:
    static constexpr const char* kSubsystem = "scenes, cameras and screens (pause tests)";
    virtual ~IDALPauseWorld() = default;

    // An in-game scene exists and blocks pausing (its slot 18) / is playing.
    virtual bool SceneBlocksPause() { return false; }
    virtual bool ScenePlaying() { return false; }
    // The first player vehicle has IFadeToBlack and it is fading (slot 3).
    virtual bool PlayerFading() { return false; }
    // The first visual treatment's current amount of screen effect `entry`; false without render
    // globals.
    virtual bool ScreenEffectAmount(int32_t entry, float* amount) { (void)entry, (void)amount; return false; }

    // The camera-set reference of the first player vehicle when its attribute class is the vehicle
    // class; false otherwise.
    virtual bool PlayerCameraSetRef(uint32_t* ref) { (void)ref; return false; }
    // The camera-set key of a reference (a name hash looked up in the camera-set table).
    virtual uint32_t CameraSetKey(uint32_t ref) { (void)ref; return 0; }
    // The allowed byte of a collection of a camera set (DALCameraCollection or a view type 0..8).
    virtual bool CollectionAllowed(uint32_t setKey, int32_t collection) { (void)setKey, (void)collection; return false; }
};

namespace PauseTests {

constexpr int32_t kViewCount = 5;   // the cycle runs over views 0..4

// The offline pause test (also the world map's availability test).
bool IsPauseAllowedOffline();
// The online pause test: false only when the first player vehicle is held at the start.
bool IsPauseAllowedOnline();
// Whether view type `view` (0..8) may be chosen for the player's car.
bool CameraViewAllowed(int32_t view);
// Steps the camera view (option 5040) by `direction` (+1 / -1; any other keeps it) to the next
// allowed view, stores it and sets the camera-view-changed flag. A set that allows no view stops
// after one full turn and keeps the current view. Returns the stored view.
int32_t CycleCameraView(int32_t direction);

// The camera-view-changed flag (keeps a camera override from being undone).
bool CameraViewChanged();
void SetCameraViewChanged(bool changed);
// Forgets the cached camera set (tests).
void ResetCameraSetCache();

} // namespace PauseTests
