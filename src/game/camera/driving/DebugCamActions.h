#pragma once
// The developer camera actions: "CDActionDebug" hands the view to a debug camera (the world
// camera and the car orbit camera in turn, starting from the current camera) and gives it back to
// the action it interrupted when the camera-debug action is pressed again; "CDActionDebugWatchCar"
// shows a chosen vehicle through a driving camera and publishes the watched vehicle.
#include "game/camera/ITrafficCenter.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/engine/events/targets/ListableSet.h"

class ActionQueue;
class CameraMover;
class ISimable;

namespace CameraAI {

// What the watch-car action asks of the simulation's vehicle lists.
struct WatchCandidate {
    uint32_t handle = 0;       // the simulation object's handle
    uint32_t worldId = 0;      // its world id (0: no world body)
    uint32_t cameraSetKey = 0; // the car's "car_visuals" camera set (0: default)
};

class IWatchServices {
public:
    virtual ~IWatchServices() = default;
    // The number of vehicles of vehicle list `list` (0..11).
    virtual int VehicleCount(int list) { (void)list; return 0; }
    virtual bool VehicleAt(int list, int index, WatchCandidate* out) { (void)list, (void)index, (void)out; return false; }
    // The object registered under the handle (null when the handle is 0 or not registered).
    virtual ISimable* FindObject(uint32_t handle) { (void)handle; return nullptr; }
};
IWatchServices& WatchServices();
IWatchServices* InstallWatchServices(IWatchServices* services);

// The watched vehicle of a watch-car action; at most two live ones (one per director).
class IDebugWatchCar {
public:
    enum eList { kListAll = 0 };
    using List = UTL::ListableSet<IDebugWatchCar, 2, eList, 1>;
    IDebugWatchCar() { List::Add(kListAll, this); }
    virtual ~IDebugWatchCar() { List::Remove(kListAll, this); }
    IDebugWatchCar(const IDebugWatchCar&) = delete;
    IDebugWatchCar& operator=(const IDebugWatchCar&) = delete;
    virtual ISimable* GetWatchedObject() = 0;
    static IDebugWatchCar* First() { return List::Count(kListAll) > 0 ? List::At(kListAll, 0) : nullptr; }
};

class CDActionDebug final : public Action, public ITrafficCenter {
public:
    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionDebug(Director* director);
    ~CDActionDebug() override;
    void Update(float dt) override;
    const ActionName& GetName() const override { return Name(); }
    void GetNextAction(ActionName* out) override;
    CameraMover* GetCameraMover() override { return mMover; }
    bool GetTrafficCenter(bMatrix4* matrix, bVector3* velocity) override;

    const ActionName& GetReturnAction() const { return mReturn; }
    bool LeaveRequested() const { return mLeave; }
    ActionQueue* GetQueue() const { return mQueue; }
    // false: the next debug action makes the world camera; true: the car camera.
    static bool NextKindIsCar();
    static void SetNextKindIsCar(bool car);

private:
    ActionQueue* mQueue = nullptr;
    CameraMover* mMover = nullptr;
    ActionName mReturn{UCrc32(), ""};
    bool mLeave = false;
};

class CDActionDebugWatchCar final : public Action, public IDebugWatchCar, public ITrafficCenter {
public:
    // The watch selection: vehicle list and index (nothing in the program changes them).
    static int sWatchList;
    static int sWatchIndex;

    static const ActionName& Name();
    static Action* Create(Director* director);
    explicit CDActionDebugWatchCar(Director* director);
    ~CDActionDebugWatchCar() override;
    void Update(float dt) override;
    const ActionName& GetName() const override { return Name(); }
    void GetNextAction(ActionName* out) override { *out = mReturn; }
    CameraMover* GetCameraMover() override { return mMover; }
    ISimable* GetWatchedObject() override;
    bool GetTrafficCenter(bMatrix4* matrix, bVector3* velocity) override;
    void OnBodyGone(uint32_t worldId) override;

    void Refresh();
    uint32_t GetWatchedHandle() const { return mWatched; }
    uint32_t GetBodyKey() const { return mBodyKey; }
    CameraAnchor* GetAnchor() { return &mAnchor; }

private:
    void MakeMover(uint32_t cameraSetKey);

    CameraMover* mMover = nullptr;
    CameraAnchor mAnchor;
    uint32_t mBodyKey = 0; // the body reference's world id (0: none)
    ActionName mReturn{UCrc32(), ""};
    uint32_t mWatched = 0;
};

} // namespace CameraAI
