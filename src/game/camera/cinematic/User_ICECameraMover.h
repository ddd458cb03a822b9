#pragma once
// The game's side of the cinematic camera system: the camera mover of kind 15 that the cinematic
// camera action owns, the wrappers that show the cinematic camera the view's render camera and
// the followed car, the frame timer, and the scene, world and generic-camera managers.
#include "game/camera/cinematic/ICEInterfaces.h"
#include "game/camera/spine/CameraMover.h"

#include <string>
#include <vector>

class CameraAnchor;
class ICECameraMover;
class ICETake;

class User_ICECameraAnchor final : public ICECameraAnchor {
public:
    explicit User_ICECameraAnchor(CameraAnchor* anchor) : mAnchor(anchor) {}
    const bMatrix4* GetMatrix() override;
    const bVector3* GetPosition() override;
    const bVector3* GetVelocity() override;
    const bVector3* GetAcceleration() override;

private:
    CameraAnchor* mAnchor;
};

class User_ICECamera final : public ICECamera {
public:
    explicit User_ICECamera(Camera* camera) : mCamera(camera) {}
    void Begin() override {}
    void SetTimeScale(float scale) override;
    void SetFov(uint16_t fov) override;
    uint16_t GetFov() override;
    void SetMatrix(const bMatrix4& matrix, float dt) override;
    bVector3 GetPosition() override;
    bVector3 GetDirection() override;
    void SetFocalDistance(float distance) override;
    Camera* GetRenderCamera() override { return mCamera; }

    // The view matrix of a camera matrix (rows forward, side, up, position): view z along
    // forward, x along -side, y along -up; and back.
    static void ToViewMatrix(const bMatrix4& camera, bMatrix4* view);
    static void FromViewMatrix(const bMatrix4& view, bMatrix4* camera);

private:
    Camera* mCamera;
};

class User_ICECameraMover final : public CameraMover {
public:
    User_ICECameraMover(int view, CameraAnchor* anchor, ICETake* take);
    ~User_ICECameraMover() override;
    void Update(float dt) override;
    CameraAnchor* GetAnchor() const override { return mAnchor; }
    ICECameraMover* GetIceMover() const { return mIce; }

private:
    CameraAnchor* mAnchor;
    ICECameraMover* mIce = nullptr;
};

class User_ICETimer final : public ICETimer {
public:
    float GetStep() override { return mStep; }
    float GetClamp() override;
    void SetStep(float step) override { mStep = step; }

private:
    float mStep = 0.0f;
};

class User_ICESceneManager final : public ICESceneManager {
public:
    int GetAvatarCount() override;
    const char* GetAvatarName(int n) override;
    bMatrix4 GetAvatarOrientation(int n, bool lock) override;
    bVector3 GetAvatarPosition(int n, bool lock) override;
    const char* GetSceneMarkerName(uint32_t key) override { (void)key; return nullptr; }
    int GetSceneMarkerCount(uint32_t key) override { (void)key; return 0; }
    int GetSceneCount() override { return 0; }
    uint32_t GetSceneKey(int i) override { (void)i; return 0; }
    const char* GetSceneName(uint32_t key) override;
    ICEScene* GetCurrentScene() override;
    bool StartScene(uint32_t key, bool flag) override;
    void ReleaseScene() override;
    // The context stored in the scene's attribute record; 0 when absent.
    int GetContextNumber(uint32_t key) override;
    void GetPlayerMatrix(bMatrix4* out) override;
    void GetSceneMatrix(bMatrix4* out) override;
    bVector3 GetAvatarVelocity(int n) override;

private:
    // The world id of avatar n: the scene's cars from 3 on, the first player's car for 0.
    uint32_t AvatarWorldId(int n);
    char mName[20] = {};
};

class User_ICEWorldManager final : public ICEWorldManager {
public:
    void Begin() override {}
    // The renderer is told of the cut for its next frame.
    void NotifyCut() override;
    bool IsBlocked(const bVector3& a, const bVector3& b) override;
    bool AvoidStatic(bMatrix4* matrix, const bVector3& anchorPosition) override;
    bool AvoidDynamic(bMatrix4* matrix, const bVector3& anchorPosition, const bVector3& anchorVelocity) override;
    float GetGroundHeight(float defaultZ, const bVector3& point) override;
    int Cuts() const { return mCuts; }

private:
    int mCuts = 0;
};

class User_ICEGenericManager final : public ICEGenericManager {
public:
    void CreateGroups() override;
    const char* GetCameraName(uint32_t key) override;

private:
    char mName[20] = {};
};

// The generic camera list (named cameras of the "Generic" context) and the front end's cameras
// (the "FE" context, keyed by "FEICECAM_" and the upper-cased name); each registration also
// makes the camera's group.
void ICERegisterGenericCamera(const char* name);
void ICERegisterFrontEndCamera(const char* name);
const std::vector<std::string>& ICEGenericCameraNames();
const std::vector<std::string>& ICEFrontEndCameraNames();

// The name of the last cinematic moment requested through the cameras' seam.
const std::string& ICELastMomentName();

// Start-up of the cinematic system and its game side (the managers and the user channels).
void ICEStartGameSide();
