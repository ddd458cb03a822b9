#pragma once
// The scene the scripted-scene activity plays for a scene without animation data: a plain
// timeline whose length the cinematic database gives for the scene and its variant, placed where
// the activity placed the scene. It is always playing and never paused; Finish only marks it
// stopped, and the activity ends the scene when it sees that or the time reaching the length.
#include "game/camera/public/ICEScene.h"

#include <cstdint>

class CNonAnimScene final : public ICEScene {
public:
    CNonAnimScene(uint32_t sceneKey, int variant, const bMatrix4& placement);

    uint32_t GetSceneKey() const override { return mSceneKey; }
    int GetTakeIndex() const override { return mVariant; }
    void Finish() override { mStopped = true; }
    bool IsActive() const override { return true; }
    bool UsesSceneHeight() const override { return false; }
    bool UsesSceneUpAxis() const override { return false; }
    float GetLength() const override { return mDuration; }
    float GetTime() const override { return mTime; }
    void SetTime(float seconds) override { mTime = seconds; }
    bool Pause() override { return true; }
    bool Play() override { return true; }
    bool IsPlaying() const override { return true; }
    bool IsPaused() const override { return false; }
    bool IsCameraFrozen() const override { return false; }
    // The current placement; the position is the initial placement's translation.
    const bMatrix4* GetOrientation() const override { return &mCurrent; }
    const float* GetPosition() const override { return &mInitial.v3.x; }

    bool IsStopped() const { return mStopped; }
    // Moves the timeline on by `seconds`; true once the scene has run its length or was stopped.
    bool Advance(float seconds);

private:
    uint32_t mSceneKey;
    int mVariant;
    float mDuration;
    float mTime = 0.0f;
    bool mStopped = false;
    bMatrix4 mInitial;
    bMatrix4 mCurrent;
};
