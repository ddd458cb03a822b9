#pragma once
// The fourteen user channels: the handlers through which a playing take drives the render
// camera's lens, depth of field, fade and letterbox, the visual treatment's lens flare, gradient
// filter and motion blur, the car smoke, the front-end overlay packages, the cut-scene's event
// tags and freeze frame, and the anchor freeze of the cinematic camera action. Camera writes go
// to the current cinematic mover's camera (nothing without one); the rest to Seam<ICEUserTargets>.
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICEUserTargets.h"

#include <cstdint>

class Camera;

class ICEUserChannelLens final : public ICEChannelHandler {
public:
    void UpdateCamera(ICETake* take, float dt) override;
};

class ICEUserChannelFade final : public ICEChannelHandler {
public:
    void Reset() override { Clear(); }
    void OnStop() override { Clear(); }
    void UpdateCamera(ICETake* take, float dt) override;

private:
    void Clear();
};

class ICEUserChannelLetterBox final : public ICEChannelHandler {
public:
    void Reset() override { Clear(); }
    void OnStop() override { Clear(); }
    void UpdateCamera(ICETake* take, float dt) override;

    float size = 0.2435f;

private:
    void Clear();
};

class ICEUserChannelEvents final : public ICEChannelHandler {
public:
    void OnTakeRestart() override { lastSegment = -1; }
    void OnStop() override;
    void UpdateSim(ICETake* take, float dt) override;

    int16_t lastSegment = -1;
    int32_t lastTag = 0;

private:
    void Fire(const ICETake& take, int from, int to);
};

class ICEUserChannelOverlays final : public ICEChannelHandler {
public:
    static const char* PackageName(int id);
    void Reset() override { Hide(); }
    void OnTakeRestart() override { lastOverlay = 0; }
    void OnStop() override { Hide(); }
    void UpdateCamera(ICETake* take, float dt) override;

    int32_t lastOverlay = 0;
    uint8_t shown = 0;
    static constexpr uint8_t kPending = 128;
    static constexpr uint8_t kIdMask = 127;

private:
    void Show(int id);
    void Hide();
};

class ICEUserChannelFocus final : public ICEChannelHandler {
public:
    void Reset() override;
    void OnStop() override { Reset(); }
    void UpdateCamera(ICETake* take, float dt) override;
};

class ICEUserChannelRawFocus final : public ICEChannelHandler {
public:
    void Reset() override;
    void OnStop() override { Reset(); }
    void UpdateCamera(ICETake* take, float dt) override;
};

class ICEUserChannelFreezeBomb final : public ICEChannelHandler {
public:
    void OnTakeStart() override;
    void OnTakeRestart() override;
    void OnStop() override;
    void UpdateSim(ICETake* take, float dt) override;

    ICEFreezeTarget* target = nullptr;
    ICETake* lastTake = nullptr;
};

class ICEUserChannelLensFlare final : public ICEChannelHandler {
public:
    void OnStop() override { Off(); }
    void UpdateCamera(ICETake* take, float dt) override;

private:
    void Off();
};

class ICEUserChannelColour final : public ICEChannelHandler {
public:
    void UpdateCamera(ICETake* take, float dt) override;
    float read[4] = {};
};

class ICEUserChannelGradFilter final : public ICEChannelHandler {
public:
    void OnStop() override { Off(); }
    void UpdateCamera(ICETake* take, float dt) override;
    // HSV (hue as a fraction of a turn) to RGB by the six-sector conversion.
    static void HsvToRgb(float h, float s, float v, float rgb[3]);

private:
    void Off();
};

class ICEUserChannelAnchorFreeze final : public ICEChannelHandler {
public:
    ~ICEUserChannelAnchorFreeze() override;
    void OnStop() override;
    void UpdateSim(ICETake* take, float dt) override;
};

class ICEUserChannelSmoke final : public ICEChannelHandler {
public:
    void Reset() override;
    void OnStop() override;
    void UpdateSim(ICETake* take, float dt) override;

    ICESmokeSettings saved;
};

class ICEUserChannelMotionBlur final : public ICEChannelHandler {
public:
    void Reset() override;
    void OnStop() override { Reset(); }
    void UpdateCamera(ICETake* take, float dt) override;
};

// Adds the fourteen user channels to the manager in their fixed order.
void ICEAddUserChannels(ICEChannelManager* manager);
// The render camera of the current cinematic mover, or null.
Camera* ICEUserCamera();
// The anchor-freeze hook: every director whose current action is the cinematic action gets
// SetParam(value). Installed by the camera directors.
using ICEAnchorFreezeHook = void (*)(float value);
void ICESetAnchorFreezeHook(ICEAnchorFreezeHook hook);
