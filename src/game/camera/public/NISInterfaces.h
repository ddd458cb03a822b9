#pragma once
// The in-game scene (NIS) as the rest of the game reaches it: the playing scene activity, the cars
// it drives, its scene object and its characters' models.
#include "game/core/math/bMatrix.h"

#include <cstdint>

class ICEScene;
class ISimable;

// The cars a scene drives.
class NISCarList {
public:
    virtual ~NISCarList() = default;
    // Marks the car attached to the scene again.
    virtual void Reattach(ISimable* car) = 0;
    // Marks the car released from the scene.
    virtual void Release(ISimable* car) = 0;
};

// A scene character's model.
class NISCharacterModel {
public:
    virtual ~NISCharacterModel() = default;
    virtual void SetHidden(bool hidden) = 0;
};

// The scene object of a playing scene.
class NISSceneObject {
public:
    virtual ~NISSceneObject() = default;
    // The model of the character called `name`, or null.
    virtual NISCharacterModel* FindCharacterModel(const char* name) = 0;
    // Clears the camera-running flag.
    virtual void ClearCameraRunning() = 0;
};

// What the cinematic database holds for a scene, and the attributes the activity reacts to.
struct NISSceneRecord {
    bool enabled = true;         // "isEnabled"
    bool always = false;         // runs even online, with two players, or with the data value 3016
    bool animated = true;        // false: the scene is played without animation
    bool movieAfterLoad = false; // the start movie plays once the scene has loaded
    int kind = 0;
    int32_t variant = -1;        // the scene's fixed variant; -1 none
    bool hidesHud = false;       // the HUD is hidden while the scene plays
    uint32_t loadingScreen = 0;  // the loading screen held while the scene loads
    int32_t becomeAI = -1;       // the mode the scene's cars become AI cars with at playback; -1 none
    char overlay[32] = {};       // the overlay shown while the scene plays
};

// A car of the scene and its driver class (0 the player's).
struct NISSceneCar {
    ISimable* car = nullptr;
    int driverClass = 0;
};

// An object of the scene other than its cars (a prop, a character), with the key the scene's
// data names it by.
struct NISSceneObjectEntry {
    ISimable* object = nullptr;
    uint32_t key = 0;
};

// A track of a scene's loaded animation data, and one entry of a scene's event sequence: both are
// the cinematic system's own records; the scene only hands them on.
class NISTrack;
class NISEventEntry;

// A scene's event sequence as the cinematic system keeps it: parts, each a run of entries.
class NISEventSequence {
public:
    virtual ~NISEventSequence() = default;
    // Plays the sequence again from its start at `time` (simulation seconds).
    virtual void Restart(float time) = 0;
    // Hands the sequence a value its entries react to.
    virtual void SetValue(int32_t value) = 0;
    virtual int GetPartCount() const = 0;
    virtual int GetEntryCount(int part) const = 0;
    // Entry `index` of `part`; null outside the part.
    virtual const NISEventEntry* GetEntry(int part, int index) const = 0;
};

// A scene's freeze state: whether a playing take holds the scene still, and at which frame (30 a
// second of the take). The cinematic freeze channel writes it.
struct NISFreezeState {
    int32_t frame = 0;
    int32_t flag = 0;
};

// The four camera and render settings a scene may change while it plays, taken when the scene
// activity is made and put back when it goes.
struct NISCameraSettings {
    float values[4] = {};
};

// One in-game scene activity.
class INIS {
public:
    virtual ~INIS() = default;
    virtual bool MayEnd() const = 0;
    virtual void End() = 0;
    virtual void SetPreMovie(const char* name) = 0;
    virtual void SetPostMovie(const char* name) = 0;
    virtual void Start(const char* sceneName, int32_t cameraTrack, uint32_t startMarker, int32_t value) = 0;
    // The cars the scene drives.
    virtual NISCarList* GetCarList() = 0;
    // 2, 1 or 0.
    virtual void SetPixelation(int mode) = 0;
    virtual void ShowHud(bool show) = 0;
    virtual void GetSceneMatrix(bMatrix4* out) const = 0;
    virtual bool IsCameraTakeRunning() const = 0;
    virtual NISSceneObject* GetSceneObject() = 0;
    // What the scene lets the game do while it plays.
    virtual bool IsSimulationAllowed() const { return true; }
    virtual bool IsPlayingMovie() const { return false; }
    virtual bool IsPlayerInputAllowed() const { return true; }
    virtual void SetPlayerInputAllowed(bool allowed) { (void)allowed; }
    // Advances the loading states.
    virtual void Update() {}
    virtual bool IsPlaying() const { return false; }
    virtual bool IsFinished() const { return false; }
    // The actors scripts name by index: "PLAYER", "RIVAL", "POLE", then "CAR1", "CAR2", ...
    virtual int GetActorCount() const { return 0; }
    virtual const char* GetActorName(int index) const
    {
        (void)index;
        return "";
    }
    // Moves the scene's clock on by `seconds`.
    virtual void AddTimeOffset(float seconds) { (void)seconds; }
    virtual void SetHold() {}
    virtual void ClearHold() {}
    // The scene's kind is 4.
    virtual bool IsKindFour() const { return false; }
    // The spotlight mode of the character light: 1 on, 2 off, any other value automatic.
    virtual int GetSpotlightMode() const { return 0; }
    // The engine sound the playing scene gives a car it drives: rpm, rpm trend, transmission value,
    // load and throttle (x, y, z of the car's "CarAudio" animation channel, then x and y of its
    // "CarAudioB"); false while the scene does not play, does not drive the car or animates no
    // engine sound for it.
    virtual bool GetCarAudioChannels(ISimable* car, float out[5]) const
    {
        (void)car, (void)out;
        return false;
    }
    // The scene failed to load or to begin.
    virtual bool HasFailed() const { return false; }
    // The scene's cars, in table order; null past the last.
    virtual int GetCarCount() const { return 0; }
    virtual ISimable* GetCar(int index) const
    {
        (void)index;
        return nullptr;
    }
    // The actor index (3 and on) of the scene car with this world key, or -1 when no scene car has it.
    virtual int FindCarByKey(uint32_t key) const
    {
        (void)key;
        return -1;
    }
    // Writes the placement of an actor's car into the scene's animation (`apply`: the car is moved
    // there at once); false when the actor has no car or its car has at most one animation channel.
    virtual bool SetActorMatrix(int index, const bMatrix4& matrix, bool apply)
    {
        (void)index, (void)matrix, (void)apply;
        return false;
    }
    // The position of an actor's car in the scene's animation; false (and `out` untouched) under the
    // same conditions as SetActorMatrix.
    virtual bool GetActorPosition(int index, bVector3* out) const
    {
        (void)index, (void)out;
        return false;
    }
    // Whether the scene's animation is animating between the two given marks; false without one.
    virtual bool IsAnimating(int32_t from, int32_t to) const
    {
        (void)from, (void)to;
        return false;
    }
    // The scene the cinematic cameras follow when the activity plays it itself (a scene without
    // animation); null otherwise.
    virtual ICEScene* GetCurrentScene() { return nullptr; }
    // A value kept for scripts.
    virtual void SetSkipValue(int32_t value) { (void)value; }
    virtual int32_t GetSkipValue() const { return 0; }

    // Deletes the scene activity at once.
    virtual void Release() {}
    // A track of the scene's animation data by key, once the scene's data has loaded; null
    // otherwise.
    virtual const NISTrack* FindTrack(uint32_t key) const
    {
        (void)key;
        return nullptr;
    }
    // The scene's objects other than its cars, in table order: the object and its key (null and 0
    // past the last).
    virtual int GetObjectCount() const { return 0; }
    virtual ISimable* GetObject(int index) const
    {
        (void)index;
        return nullptr;
    }
    virtual uint32_t GetObjectKey(int index) const
    {
        (void)index;
        return 0;
    }

    // ---- the scene's event sequence; nothing and 0 while the scene has none ----
    // Plays it again from the start at the simulation clock.
    virtual void RestartEventSequence() {}
    virtual void SetEventSequenceValue(int32_t value) { (void)value; }
    // The entries of all its parts together, and an entry by its index in that flat count.
    virtual int GetEventSequenceEntryCount() const { return 0; }
    virtual const NISEventEntry* GetEventSequenceEntry(int index) const
    {
        (void)index;
        return nullptr;
    }

    // The scene's freeze state (null for a scene that keeps none).
    virtual NISFreezeState* GetFreezeTarget() { return nullptr; }
    // The scene's heading about the world's up axis, as a 16-bit angle (0 before it is placed).
    virtual uint16_t GetSceneHeading() const { return 0; }

    // Two queries every scene answers false.
    virtual bool ReservedQuery1() const { return false; }
    virtual bool ReservedQuery2() const { return false; }

    // ---- the scene's start data and identity ----
    // The cinematic database's record of the scene (null before Start found one).
    virtual const NISSceneRecord* GetSceneData() const { return nullptr; }
    // The movie name buffers ("" for none).
    virtual const char* GetStartMovie() const { return ""; }
    virtual const char* GetEndMovie() const { return ""; }
    // The rate the scene plays at: the camera time factor it took when playback started (1 until
    // then).
    virtual float GetPlayRate() const { return 1.0f; }
    virtual int GetKind() const { return 0; }
    virtual uint32_t GetSceneKey() const { return 0; }
    // The car table (GetCarCount entries), the number of its cars the scene drives itself (driver
    // class 5) and the table slot of the player's car (-1 without one).
    virtual const NISSceneCar* GetCarTable() const { return nullptr; }
    virtual int GetSceneDrivenCarCount() const { return 0; }
    virtual int GetPlayerCarSlot() const { return -1; }

    // The scene activity that lives now (it publishes itself while it exists), or null.
    static INIS* Published() { return sPublished; }
    static void Publish(INIS* scene) { sPublished = scene; }

private:
    static inline INIS* sPublished = nullptr;
};
