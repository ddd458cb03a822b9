#pragma once
// What the in-game scene (NIS) and scene presentation events reach beside INIS (CameraInterfaces.h)
// and IRenderServices: the playing scene's car list and scene object, the scene
// services (whether a scene can play as an activity, creating the scene activity, a scene's sound
// moment), the car render parts and smoke, and the HUD's scene overlay and front-end display.
// Global services are null while they do not exist; callers then do nothing.
#include "game/engine/events/targets/CameraInterfaces.h"
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

class ISimable;
class VehicleRenderConn;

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

class NISServices : public Targets::GlobalInstance<NISServices> {
public:
    virtual ~NISServices() = default;
    // NIS::CanPlayAsActivity.
    virtual bool CanPlayAsActivity(const char* sceneName) = 0;
    // Sim::CreateActivity of "NISActivity" with empty parameters: the new activity's INIS, or null.
    virtual INIS* CreateSceneActivity() = 0;
    // NIS::PlaySceneMoment: queues the sound moment the scene lists for the track.
    virtual void PlaySceneMoment(uint32_t sceneKey, int32_t cameraTrack) = 0;
};

// Car render data the scene events change.
class ICarRenderParts : public Targets::GlobalInstance<ICarRenderParts> {
public:
    virtual ~ICarRenderParts() = default;
    // FindCarSlotByName: the part slot of the name, -1 when unknown.
    virtual int FindCarSlotByName(const char* name) = 0;
    // CarRenderConn::SetPartState.
    virtual void SetPartState(VehicleRenderConn* connection, int slot, int state) = 0;
    // VehicleRenderConn::SetSmokeOverride; (-1, -1) ends the override.
    virtual void SetSmokeOverride(VehicleRenderConn* connection, float level, float colour) = 0;
};

// The HUD's scene overlay.
class NISOverlay : public Targets::GlobalInstance<NISOverlay> {
public:
    virtual ~NISOverlay() = default;
    virtual void Show(const char* text) = 0;
    virtual void Hide() = 0;
};

// The front end's display object for scene messages.
class FEDisplay : public Targets::GlobalInstance<FEDisplay> {
public:
    virtual ~FEDisplay() = default;
    // styleKey: FEngHashUpper of the style name.
    virtual void ShowMessage(const char* message, uint32_t styleKey) = 0;
};
