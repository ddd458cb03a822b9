#pragma once
// Drive-bys: the drive-by manager looks ahead of each player's car every frame and starts a
// drive-by state (whose whoosh object plays it) for each roadside object or vehicle being passed.
// A request names its kind (which whoosh family plays), the player's car state, the speed, the
// place, and two words its producer can read back through the state's owner. At most a fixed
// number of drive-bys of each kind play at once, and a request at the place of a playing one of
// the same kind is refused.
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/core/math/bVector.h"

#include <cstdint>

struct DriveByRequest {
    int32_t Kind = 0;
    CSTATE_Base* CarState = nullptr;
    float Speed = 0.0f;
    bVector3 Position{};
    uint32_t RequestTag = 0;
    uint32_t RequestKey = 0;
};

class CSTATE_DriveBy : public CSTATE_Base {
public:
    explicit CSTATE_DriveBy(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    using CSTATE_Base::AsDriveBy;
    CSTATE_DriveBy* AsDriveBy() override { return this; }
    // `request` is a DriveByRequest: copied, and the copy becomes the owner.
    void Attach(void* request) override;

    DriveByRequest Request{2, nullptr, 0.0f, {}, 0, 0};

private:
    const SndTypeInfo* mRecord;
};

// What the drive-by detection sees of the world around a player's car.
class DriveBySource {
public:
    struct Roadside {
        uint32_t NameKey = 0;
        bVector3 Centre{};
        float Radius = 0.0f;
        uint32_t Type = 0; // world object type; drive-by objects are 0x10007
    };
    struct Vehicle {
        bVector3 Position{}; // world axes
        float SpeedValue = 0.0f;
        bool DriveByFlag = false; // vehicle class with its drive-by flag set
        bool Excluded = false;
        int32_t DriveByKind = 0;
    };
    virtual ~DriveBySource() = default;
    // The objects of the track section at `point` whose sphere contains it (at most `max`).
    virtual int RoadsideAt(const bVector3& point, Roadside* out, int max) { (void)point, (void)out, (void)max; return 0; }
    // The vehicles within `radius` of `point` (at most `max`).
    virtual int VehiclesNear(const bVector3& point, float radius, Vehicle* out, int max)
    {
        (void)point, (void)radius, (void)out, (void)max;
        return 0;
    }
};

class CSTATEMGR_DriveBy : public CSTATEMGR_Base {
public:
    static constexpr uint32_t kStateMask = 0x2;
    static constexpr uint32_t kRoadsideType = 0x10007;
    static constexpr int kKinds = 20;
    static constexpr int kMaxPerKind[kKinds] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    static constexpr uint32_t kVehicleTag = 0x56454843; // the one tag of every passing-vehicle request

    // Four states (three at the low audio quality) of the whoosh object.
    void Start(int gameMode) override;
    // `owner` is a DriveByRequest; null when refused.
    CSTATE_Base* GetFreeState(void* owner) override;
    void Update(float dt) override;

    // The detection of one frame for `players` listener records with a car.
    void Detect(int players, DriveBySource& source);
    // GetFreeState, then Attach; true when a state took the request.
    bool Request(const DriveByRequest& request);

    int Started = 0; // drive-bys attached (run report)
};

namespace DriveBy {
// The drive-by kind of a roadside object's name key.
int32_t RoadsideKind(uint32_t nameKey);
// The source the manager reads (the built-in one sees nothing); returns the previous one.
DriveBySource& GetSource();
DriveBySource* SetSource(DriveBySource* source);
// Hands a request to the drive-by manager of the sound graph; false when refused or absent.
bool Request(const DriveByRequest& request);
SndCreateFunc CreateFor(const char* className);
CSTATEMGR_Base* CreateManager();
int Started();
} // namespace DriveBy
