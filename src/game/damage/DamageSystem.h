#pragma once
// One car's damage system: its part tree, the zone levels and the overall damage level, the
// socket table, and the bookkeeping of loading. Made for a vehicle by `CreateDamageSystem`, owned
// by the vehicle's damage behaviour. Until loading has finished every query answers its failure
// value and collisions are ignored.
#include "game/damage/AttachPart.h"
#include "game/damage/AttachmentDamage.h"
#include "game/damage/DamageSkinJobs.h"
#include "game/damage/DamageImage.h"
#include "game/damage/public/IDamageModel.h"
#include "game/damage/ImpactResponse.h"
#include "game/damage/ImpactVolumes.h"
#include "game/damage/SocketTable.h"
#include "game/damage/ZoneDamage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class ISimable;
class IVehicle;

// The longest car name the system keeps (its field holds 32 bytes with the terminator).
constexpr std::size_t kDamageCarNameMax = 31;
// The longest path the system builds from a car name.
constexpr std::size_t kDamagePathMax = 259;

// Process-wide switch of the damage stage; on by default.
void SetDamageSystemsEnabled(bool enabled);
bool DamageSystemsEnabled();

// The paths of a car's damage data: its prebuilt image "CARS\Damage\<name>.damage" and its
// damage geometry "CARS\<name>\<name>_KIT00_DAMAGE.HVG". False for a name that does not fit the
// car-name field or a path longer than kDamagePathMax; `out` is then left empty.
bool DamageImagePath(const char* carName, char (&out)[kDamagePathMax + 1]);
bool DamageGeometryPath(const char* carName, char (&out)[kDamagePathMax + 1]);

// A hit against an object that is not a vehicle counts with the factor min(1, the object's
// strength value / the car's tuning value); a car without a tuning value (0 or less) takes the
// hit whole.
float ObjectImpactFactor(float objectValue, float carTuningValue);

// The world object a part that breaks off becomes, made by the owner's vehicle from the part's
// slot entry (see SocketTable::ProxyEntry): none for a body panel, a part that is no car slot's,
// a slot an installed customisation replaces, or a part without an entry naming a part. The
// object's handle is kept in `part.fragment`; true when an object was made.
bool CreatePartProxy(ISimable* owner, const SocketTable& sockets, const PartTree& tree, AttachPart& part);

class AttachSystemInPhysics final : public IAttachmentSystem {
public:
    using LoadedCallback = int (*)(AttachSystemInPhysics& system, void* user);
    static constexpr int kMaxDeferredCallbacks = 3;
    static constexpr int kInstanceTableSize = 1000;

    explicit AttachSystemInPhysics(ISimable* owner);
    ~AttachSystemInPhysics() override;
    AttachSystemInPhysics(const AttachSystemInPhysics&) = delete;
    AttachSystemInPhysics& operator=(const AttachSystemInPhysics&) = delete;

    // ---- IAttachmentSystem ----
    void SetSuspended(bool suspended) override { mSuspended = suspended; }
    void SetDamageDisabled(bool disabled) override { SetImmune(disabled); }
    // A collision record of the car: decoded (`DecodeCollision`) and applied with the body matrix
    // of the last update; ignored before the first update.
    void OnCollision(const Sim::Collision::Info& collision) override;
    // The system never reports itself at rest: its update always runs.
    bool IsAtRest() const override { return false; }
    void ResetDeformation() override { ResetDamage(); }
    // The per-tick step: follows the body, divides the tick into sub-steps of about 1/60 s with
    // the body matrix blended across the tick, steps the parts' lattices, applies pending
    // deformation, and lifts the level to 2 when the engine has blown. `atRest` is not used: the
    // system always steps.
    void Update(const bMatrix4& body, float dt, bool atRest) override;
    // What render and sound read of the damage (no keyword: not every interface revision has it).
    float GetRenderValue() const override { return GetOverallDamage(); }
    // Re-poses the parts at the owner's body as it stands now (SyncToBody).
    void OnBodyMoved() override;
    void SetSceneValue(int index, float value) override
    {
        if (index == 0 || index == 1)
            mSceneValues[index] = value;
    }
    float GetSceneValue(int index) const override { return index == 0 || index == 1 ? mSceneValues[index] : 0.0f; }

    // ---- operations ----
    // 1-based, counted over every system made in the process.
    int GetInstanceNumber() const { return mInstance; }
    // Starts loading: queues the read of the car's prebuilt damage image, which is restored when
    // it arrives. False only when the vehicle's own state suppresses loading (the caller then
    // destroys the system). Without an image (or with a malformed one) the system stays unloaded.
    bool Load();
    bool IsLoaded() const { return mLoaded; }
    bool IsActive() const { return mActive; }
    // The body matrix of the last update (physics axes).
    const bMatrix4& BodyMatrix() const { return mBody; }
    // The source path's checks and paths: false, leaving the system unloaded, for a name that does
    // not fit or when the car's source data cannot be read.
    bool LoadDamageModel(const char* carName);
    const char* CarName() const { return mCarName; }

    // Completes loading from the part tree and socket table filled in place (both loading paths
    // end here): the root part is placed, the system becomes active and loaded, the slot cache
    // is cleared, the simulation time starts at 0 and deferred callbacks run in order.
    PartTree& Tree() { return mTree; }
    SocketTable& Sockets() { return mSockets; }
    void SetBounds(const float low[3], const float high[3]);
    void FinishLoad();
    // The body bounds back at (-0.5..0.5) on each axis, widened by the vehicle's rigid-body
    // dimensions both ways (the vehicle's simulable's body). A system without a vehicle or body
    // keeps the unit box. Always true.
    bool WidenBoundsForVehicle();

    // The part standing for a car slot, and the part it hangs on; null when none or unloaded.
    AttachPart* GetSlotPart(int slot);
    AttachPart* GetPartBySlot(int slot);
    // The part whose key is that of the slot's name (rigid or deformable), -1 when none or unloaded.
    int FindPartBySlotName(int slot);
    // How the slot's part has moved and bent from where the damage geometry has it: inverse(rest
    // pose) × its world transform. The part's index, -1 (out untouched) when none or unloaded.
    int GetPartDeformMatrix(int slot, bMatrix4& out);
    // The same relative to the car: how the slot's part has moved and bent from its rest place on
    // the body, with the body (the root part) as it is now taken out: the part's deform matrix ×
    // inverse(the root's). Identity for a part riding undamaged on the body. The part's index, -1
    // (out untouched) when none or unloaded.
    int GetPartCarMatrix(int slot, bMatrix4& out);
    // Whether the part a slot's part hangs on has come off.
    bool IsSlotPartDetached(int slot);
    // The slot part's damage / 3, -1 when none or unloaded.
    float GetSlotPartDamage(int slot);
    bool IsSlotPartBroken(int slot);

    // After the body was moved (a reset or a warp): the root part re-posed at the body, free parts
    // that are not body panels moved by the same change, every other part re-posed from its
    // parent, carried parts placed again. Only while active and loaded.
    void SyncToBody(const bMatrix4& body);

    // Sockets. The socket's world and rest transforms are those of the part fitted at it; false
    // while unloaded or for a socket without a part. The slot part transform multiplies `inOut`
    // by the slot part's rest transform; false while unloaded or without the part.
    bool SetSocketState(bool setSecond, uint32_t packed) { return mLoaded && mSockets.SetSocketState(setSecond, packed); }
    bool GetSocketWorldTransform(int socket, bMatrix4& out);
    bool GetSocketRestTransform(int socket, bMatrix4& out);
    bool GetSlotPartTransform(int slot, bMatrix4& inOut);
    void ClearSockets()
    {
        if (mLoaded)
            mSockets.ClearSockets(mTree);
    }
    // Latches the part at a socket to one or two contacts on the socket's lattice part (see
    // SocketTable::AttachToSocket); false while unloaded.
    bool AttachToSocket(uint32_t socketKey, const bMatrix4& placement, bool twoPoint, uint32_t* handle,
                        bMatrix4* contactFrames)
    {
        return mLoaded && mSockets.AttachToSocket(socketKey, placement, twoPoint, mFirstBreak, mTree, handle, contactFrames);
    }
    // The skin binding's record (kept until its jobs are done) and the enable the render side
    // gives once it no longer needs the binding's temporary data; the update after both frees
    // that data of every listed part. A record given while another is pending replaces it once
    // its jobs are done.
    void SetPendingSkinRelease(std::unique_ptr<CreateSkinInfoCallbackParams> record);
    void EnablePendingSkinRelease() { mSkinReleaseEnabled = true; }
    const CreateSkinInfoCallbackParams* PendingSkinRelease() const { return mSkinRelease.get(); }
    // The current frame of a contact on its bent lattice; false while unloaded or for a free entry.
    bool GetContactTransform(int contact, bMatrix4& out) { return mLoaded && mSockets.ContactTransform(contact, mTree, out); }

    bool GetRenderRefresh() const { return mRenderRefresh; }
    void ClearRenderRefresh() { mRenderRefresh = false; }
    // Door 0-3 swung open by percent; -1 while unloaded or without the door.
    int OpenDoor(int door, float percent);
    void ReleaseCarriedParts() { mTree.ReleaseCarriedParts(); }
    void SetImmune(bool immune) { mImmune = immune; }
    bool IsImmune() const { return mImmune; }
    bool IsSuspended() const { return mSuspended; }
    // Runs `function` now when loaded (its result), else keeps it for the end of loading (at most
    // three) and answers -1.
    int CallWhenLoaded(LoadedCallback function, void* user);
    int NextSerial() { return ++mSerial; }
    // The overall level / 3: 1.0 for a totalled car.
    float GetOverallDamage() const { return DamageFraction(mOverall); }
    float OverallLevel() const { return mOverall; }
    bool GetBounds(float low[3], float high[3]) const override;
    bool IsTotalled() const { return mTotalled; }
    // The damage state as a snapshot: a 16-byte header (length, part count, attachment count and a
    // layout word of the parts' lattices and zone records) and the state of the system, its
    // attachments and its parts. Write answers the snapshot's size (with no buffer, only that) or
    // 0 while unloaded or when `capacity` is too small; Read answers the bytes read, or 0 for a
    // snapshot that is short or of another layout (the system is then left as it was).
    std::size_t WriteDamageState(uint8_t* buffer, std::size_t capacity);
    std::size_t ReadDamageState(const uint8_t* buffer, std::size_t size);

    // The same, asked for before loading may have finished: while unloaded the request is kept
    // (one per kind; another buffer is refused with -1) and dropped when loading ends, so only
    // requests made after loading take effect. Loaded: the bytes written or read.
    int64_t RequestReadState(const uint8_t* buffer, std::size_t size);
    int64_t RequestWriteState(uint8_t* buffer, std::size_t capacity);
    bool HasPendingRequests() const { return mPendingRead != nullptr || mPendingWrite != nullptr; }

    // Repairs the car: levels to 0, every part and attachment back at rest and in place.
    void ResetDamage();

    // ---- impact response ----
    // The damage data in use (the caller keeps it). Without it each impact reads the damage
    // attribute collection of the vehicle's driver class; with neither, impacts do no zone damage.
    void SetDamageCollection(const DamageCollection* collection) { mCollection = collection; }
    // The damage data an impact uses now: the one set, else the attribute collection; null when
    // there is none.
    const DamageCollection* ActiveCollection();
    DamageZone& Zone(int zone) { return mZoneShapes[zone]; }
    // One collision of this car with the car's world matrix: the impact's bits (1 light, 2
    // damaging, 4 heavy), or 0 while the system is unloaded, inactive, suspended or immune, or
    // for a kind the damage system ignores (3).
    uint32_t ApplyImpact(const ImpactRecord& record, const bMatrix4& body);
    // The zone shares of the last impact, and the parts it touched (until reported).
    const TouchedParts& Touched() const { return mTouched; }
    // The impact elements queued by damaging hits until the next sub-step applies them.
    const ImpactVolumes& Volumes() const { return mVolumes; }
    bool PartDeformed() const { return mPartDeformed; }
    // Who makes the fragments of parts that come off: by default the vehicle (its part objects);
    // tests supply their own. Null restores the default.
    void SetPartFragments(IPartFragments* fragments) { mFragmentsOverride = fragments; }
    int RefreshCounter() const { return mCoolDown; }
    bool FirstBreak() const { return mFirstBreak; }
    // The deformable part that carries the body's lattice; impacts never list it as touched.
    void SetDeformingPart(AttachPart* part) { mDeforming = part; }

    // State the impact response and the update share.
    ZoneLevels& Zones() { return mZones; }
    void SetOverallLevel(float level, bool totalled);
    float SimulationTime() const { return mTime; }
    float SubStep() const { return mStep; }
    ISimable* Owner() const { return mOwner; }
    float LatticeTime() const { return mLatticeTime; }
    // The system that ran its update last (or was made or destroyed last).
    static AttachSystemInPhysics* Current();

    // Systems alive now, and the system registered under an instance number below 1000.
    static int LiveSystems();
    static AttachSystemInPhysics* FindInstance(int instance);

private:
    // The memory image reads and writes the system's state field by field.
    friend struct DamageImageAccess;
    IVehicle* Vehicle() const;
    void ResetParts();
    void ApplyImpactResponse(const ImpactRecord& record, const bMatrix4& body, uint32_t bits);
    void ApplyZoneDamageToParts(int zone, float amount, uint32_t bits);
    void ApplyLightAndGlassDamage(const AttachPart& part, int zone);
    void UpdatePartDamage(AttachPart& part);
    void ReportTouchedParts(const ImpactRecord* record, const bMatrix4& body);
    void RootAccumulated(float out[kDamageZoneCount]) const;
    uint32_t OwnHandle() const;
    void StepPartTree(float h, const bMatrix4& body);
    void ApplyImpactVolumes();
    AttachmentHitContext HitContext(bool upsideDown);
    void TakeBack(const AttachmentHitContext& context);
    void StrongHitLatchDamage(const ImpactRecord& record, std::size_t firstBox, std::size_t firstSphere,
                              bool upsideDown);
    uint32_t SnapshotLayoutWord();
    template <typename Stream>
    void SnapshotFields(Stream& s);
    void SendOverallDamage();

    ISimable* mOwner;
    PartTree mTree;
    SocketTable mSockets;
    ZoneLevels mZones;
    DamageZone mZoneShapes[kDamageZoneCount];
    const DamageCollection* mCollection = nullptr;
    DamageCollection mAttributeCollection; // read again for every impact
    const DamageCollection* mImpactCollection = nullptr; // the data of the impact being applied
    TouchedParts mTouched;
    ImpactVolumes mVolumes;
    std::unique_ptr<IPartFragments> mVehicleFragments;
    IPartFragments* mFragmentsOverride = nullptr;
    uint32_t mRandomSeed = 0x51u;
    AttachPart* mDeforming = nullptr;
    bool mPartDeformed = false;
    bool mInitialised = false;
    bMatrix4 mBody{};
    bMatrix4 mPreviousBody{};
    float mSceneValues[2] = {0.0f, 0.0f};
    float mBodyVelocity[3] = {0, 0, 0};
    float mLatticeTime = 0.0f;
    int mCoolDown = 0;
    float mBounds[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    char mCarName[kDamageCarNameMax + 1] = {};
    bool mImmune = false;
    bool mSuspended = false;
    bool mRenderRefresh = false;
    bool mSecondRefresh = false;
    bool mFirstBreak = false;
    bool mTotalled = false;
    bool mLoaded = false;
    bool mActive = false;
    bool mImpactPending = false;
    float mTime = 0.0f;
    float mStep = 1.0f / 60.0f;
    float mPreviousOverall = 0.0f;
    float mOverall = 0.0f;
    int mInstance = 0;
    int mSerial = 0;
    struct Deferred {
        LoadedCallback function;
        void* user;
    };
    Deferred mDeferred[kMaxDeferredCallbacks] = {};
    const uint8_t* mPendingRead = nullptr;
    uint8_t* mPendingWrite = nullptr;
    int mDeferredCount = 0;
    std::unique_ptr<DamageImageRead> mImageRead; // the image file's read while it is in flight
    // Last, so it goes first: its jobs are waited for while the parts still exist.
    std::unique_ptr<CreateSkinInfoCallbackParams> mSkinRelease;
    bool mSkinReleaseEnabled = false;
};

// What the damage system reads of a collision record: kind, contact, normal, relative velocity,
// handles and the two sides' vectors and scalars. The record carries no box of the other side, so
// one is made: against the world (kind 2) a 2 m patch of wall (half size `kWorldContactHalf`) at
// the contact, its third axis along the normal and its first level along the wall; between two
// objects (kind 1) the other body's box (`DescribeOtherSide`), starting from the same patch.
constexpr float kWorldContactHalf = 1.0f;
ImpactRecord DecodeCollision(const Sim::Collision::Info& collision);
// Fills the other side of an object record (kind 1) for the car whose handle is `own`: a vehicle
// with a damage system gives its bounds about its body (`otherBoxMissing` when it has none); any
// other body its own box, its strength value (the fifth word of its attribute layout) and
// `otherIsObject`. Both sides' surface kinds are boxes (1). Other kinds are left as they are.
void DescribeOtherSide(ImpactRecord& record, uint32_t own);

// The damage model's factory: a damage system for the vehicle, or null when damage is switched
// off, the display's car-damage option is 0, or the vehicle's own state suppresses loading.
IAttachmentSystem* CreateDamageSystem(ISimable* owner);
