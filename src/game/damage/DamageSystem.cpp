#include "game/damage/DamageSystem.h"

#include "game/core/file/bFile.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/damage/AttachmentDamage.h"
#include "game/damage/DamageAttributes.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/damage/DamageGeometry.h"
#include "game/damage/DamageSkinJobs.h"
#include "game/damage/PartBuilder.h"
#include "game/damage/PartTreeUpdate.h"
#include "game/damage/public/DamageMessages.h"
#include "game/damage/DamageSubSteps.h"
#include "game/data/public/IData.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/scgTypes.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool gDamageEnabled = true;
int gCreated = 0;
int gLive = 0;
AttachSystemInPhysics* gInstances[AttachSystemInPhysics::kInstanceTableSize] = {};
int gInstanceLive[AttachSystemInPhysics::kInstanceTableSize] = {};
AttachSystemInPhysics* gCurrent = nullptr;

bool NameFits(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strlen(name) <= kDamageCarNameMax;
}

template <typename... Args>
bool FormatPath(char (&out)[kDamagePathMax + 1], const char* format, Args... args)
{
    const int n = std::snprintf(out, sizeof out, format, args...);
    if (n < 0 || std::size_t(n) > kDamagePathMax) {
        out[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

void SetDamageSystemsEnabled(bool enabled) { gDamageEnabled = enabled; }
bool DamageSystemsEnabled() { return gDamageEnabled; }

bool DamageImagePath(const char* carName, char (&out)[kDamagePathMax + 1])
{
    out[0] = '\0';
    return NameFits(carName) && FormatPath(out, "CARS\\Damage\\%s.damage", carName);
}

bool DamageGeometryPath(const char* carName, char (&out)[kDamagePathMax + 1])
{
    out[0] = '\0';
    return NameFits(carName) && FormatPath(out, "CARS\\%s\\%s_KIT00_DAMAGE.HVG", carName, carName);
}

float ObjectImpactFactor(float objectValue, float carTuningValue)
{
    if (!(carTuningValue > 0.0f))
        return 1.0f; // no tuning value: nothing to compare the object with
    return std::min(1.0f, objectValue / carTuningValue);
}

bool CreatePartProxy(ISimable* owner, const SocketTable& sockets, const PartTree& tree, AttachPart& part)
{
    IVehicle* vehicle = nullptr;
    if (owner == nullptr || !UCOM::QueryInterface(owner, &vehicle) || vehicle == nullptr || part.HasZones())
        return false; // body panels deform, they never fly off
    if (part.renderModel == kNoCarSlot)
        return false; // not a car slot's part
    if (part.renderModel < kCarSlotCount && vehicle->CustomisationReplacesDamagePart(part.renderModel))
        return false; // an installed customisation stands in for the damage part
    const SlotEntry* entry = sockets.ProxyEntry(part, tree);
    if (entry == nullptr)
        return false;
    ISimable* object = vehicle->SpawnPart(entry->partKey);
    part.fragment = object != nullptr ? object->GetHandle() : 0;
    if (part.fragment == 0)
        return false;
    // The piece belongs to the car it came off (whose hits it must not count as its own), and the
    // part remembers where the piece's collision model sits.
    object->SetOwner(owner);
    CollisionGeometry::IBoundable* bounds = nullptr;
    const scgBounds* model = UCOM::QueryInterface(object, &bounds) && bounds != nullptr ? bounds->GetCollisionModel()
                                                                                       : nullptr;
    for (int i = 0; i < 3; ++i)
        part.fragmentPosition[i] = model != nullptr ? model->fPosition[i] : 0.0f;
    return true;
}

namespace {

// Fragments are the vehicle's part objects: made by name, placed and launched through their
// rigid bodies; the vehicle hears that the part left.
class VehicleFragments final : public IPartFragments {
public:
    VehicleFragments(ISimable* owner, const SocketTable& sockets, const PartTree& tree)
        : mOwner(owner), mSockets(sockets), mTree(tree)
    {
    }
    bool Create(AttachPart& part) override { return CreatePartProxy(mOwner, mSockets, mTree, part); }
    void Launch(AttachPart& part, const bMatrix4& pose, const float linear[3], const float angular[3]) override
    {
        ISimable* object = UCOM::FindObjectByHandle(part.fragment);
        IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
        if (body == nullptr)
            return;
        body->SetOrientation(pose);
        body->SetPosition(bVector3{pose.At(3, 0), pose.At(3, 1), pose.At(3, 2)});
        body->SetLinearVelocity(bVector3{linear[0], linear[1], linear[2]});
        body->SetAngularVelocity(bVector3{angular[0], angular[1], angular[2]});
    }
    void PartLeft(AttachPart& part) override
    {
        if (IVehicle* vehicle = Vehicle())
            vehicle->HidePart(mSockets.PartNameForVehicle(part, mTree));
    }
    void PartBack(AttachPart& part) override
    {
        if (ISimable* object = part.fragment != 0 ? UCOM::FindObjectByHandle(part.fragment) : nullptr)
            object->Kill(); // the flying piece ends; the part is whole on the car again
        part.fragment = 0;
        if (IVehicle* vehicle = Vehicle())
            vehicle->ShowPart(mSockets.PartNameForVehicle(part, mTree));
    }

private:
    IVehicle* Vehicle() const
    {
        IVehicle* vehicle = nullptr;
        if (mOwner != nullptr)
            UCOM::QueryInterface(mOwner, &vehicle);
        return vehicle;
    }
    ISimable* mOwner;
    const SocketTable& mSockets;
    const PartTree& mTree;
};

} // namespace

AttachSystemInPhysics::AttachSystemInPhysics(ISimable* owner)
    : mOwner(owner), mVehicleFragments(std::make_unique<VehicleFragments>(owner, mSockets, mTree))
{
    mInstance = ++gCreated;
    ++gLive;
    if (mInstance < kInstanceTableSize) {
        gInstances[mInstance] = this;
        ++gInstanceLive[mInstance];
    }
    gCurrent = this;
}

AttachSystemInPhysics::~AttachSystemInPhysics()
{
    CancelDamageImageRead(*this);
    if (mInstance < kInstanceTableSize) {
        --gInstanceLive[mInstance];
        if (gInstances[mInstance] == this)
            gInstances[mInstance] = nullptr;
    }
    --gLive;
    if (gCurrent == this)
        gCurrent = nullptr;
}

AttachSystemInPhysics* AttachSystemInPhysics::Current() { return gCurrent; }

int AttachSystemInPhysics::LiveSystems() { return gLive; }

AttachSystemInPhysics* AttachSystemInPhysics::FindInstance(int instance)
{
    return instance > 0 && instance < kInstanceTableSize ? gInstances[instance] : nullptr;
}

IVehicle* AttachSystemInPhysics::Vehicle() const
{
    IVehicle* vehicle = nullptr;
    if (mOwner != nullptr)
        UCOM::QueryInterface(mOwner, &vehicle);
    return vehicle;
}

bool AttachSystemInPhysics::Load()
{
    IVehicle* vehicle = Vehicle();
    if (vehicle != nullptr && vehicle->IsBudgetExempt()) {
        mActive = false;
        return false;
    }
    if (!gDamageEnabled)
        return true;
    // The prebuilt image is the loading path; a car without one keeps an unloaded system and
    // drives on without deformation.
    char path[kDamagePathMax + 1];
    const char* name = vehicle != nullptr ? vehicle->GetModelName() : "";
    if (DamageLoadsFromSource()) {
        LoadDamageModel(name); // without the car's source data the system stays unloaded
        return true;
    }
    if (!DamageImagePath(name, path) || !bFileExists(path))
        return true;
    QueueDamageImageRead(*this, path);
    return true;
}

bool AttachSystemInPhysics::LoadDamageModel(const char* carName)
{
    if (!gDamageEnabled)
        return false;
    char geometry[kDamagePathMax + 1];
    if (!DamageGeometryPath(carName, geometry))
        return false; // a name that does not fit its field is refused, never cut or copied past it
    std::memcpy(mCarName, carName, std::strlen(carName) + 1);
    mLoaded = mActive = mImpactPending = false;
    DamageGeometry source;
    if (!LoadDamageGeometry(geometry, source))
        return false;
    std::vector<AttachmentRecord> attachments;
    if (!ReadSocketDefaults("CARS\\Damage\\SocketDefaults.txt", attachments))
        return false;
    mSockets.LoadFromAttributes(carName); // a car without socket attributes has no sockets
    mTree = PartTree();
    if (!BuildPartsFromGeometry(source, attachments, mTree, mZoneShapes)) {
        host::DebugOutput("nightrun: no damage parts could be built from the car's geometry\n");
        mTree = PartTree();
        return false;
    }
    mSockets.BuildSocketParts(mTree);
    mSockets.AssignCarSlots(mTree);
    WidenBoundsForVehicle();
    FinishLoad();
    return true;
}

void AttachSystemInPhysics::SetBounds(const float low[3], const float high[3])
{
    std::copy(low, low + 3, mBounds);
    std::copy(high, high + 3, mBounds + 3);
}

bool AttachSystemInPhysics::WidenBoundsForVehicle()
{
    for (int i = 0; i < 3; ++i) {
        mBounds[i] = -0.5f;
        mBounds[3 + i] = 0.5f;
    }
    IVehicle* vehicle = Vehicle();
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr)
        return true;
    bVector3 dimensions{};
    body->GetDimensions(&dimensions);
    const float e[3] = {dimensions.x, dimensions.y, dimensions.z};
    WidenBoundsByBox(mBounds, IdentityMatrix(), e);
    return true;
}

void AttachSystemInPhysics::FinishLoad()
{
    if (AttachPart* root = mTree.Root()) {
        root->flags &= ~uint32_t(kPartDirty);
        mTree.SetPartTransform(*root, mTree.PartWorldMatrix(*root), false);
    }
    for (AttachmentRecord& a : mTree.Attachments())
        TakeRestAngles(a);
    mActive = mLoaded = true;
    mSockets.ClearCache();
    mTime = 0.0f;
    for (int i = 0; i < mDeferredCount; ++i)
        mDeferred[i].function(*this, mDeferred[i].user);
    mDeferredCount = 0;
    mPendingRead = nullptr; // snapshot requests made before loading are dropped
    mPendingWrite = nullptr;
}

AttachPart* AttachSystemInPhysics::GetSlotPart(int slot)
{
    if (!mLoaded || slot < 0 || slot >= kDamageSlotCount)
        return nullptr;
    // The part the slot entry names (its rigid piece); GetPartBySlot goes on to its twin.
    const int index = mSockets.SlotPartIndex(slot, mTree);
    return index >= 0 && index < mTree.PartCount() ? &mTree.Part(index) : nullptr;
}

AttachPart* AttachSystemInPhysics::GetPartBySlot(int slot)
{
    AttachPart* part = GetSlotPart(slot);
    return part != nullptr ? part->attachedTo : nullptr;
}

int AttachSystemInPhysics::FindPartBySlotName(int slot)
{
    const uint32_t key = mLoaded ? mSockets.SlotKey(slot) : 0;
    return key != 0 ? mTree.FindPart(key, kLookupAny) : -1;
}

int AttachSystemInPhysics::GetPartDeformMatrix(int slot, bMatrix4& out)
{
    if (!mLoaded)
        return -1;
    const int index = mSockets.SlotPartIndex(slot, mTree);
    if (index < 0 || index >= mTree.PartCount())
        return -1;
    AttachPart& part = mTree.Part(index);
    bMatrix4 world = mTree.PartWorldMatrix(part);
    if (part.flags & kPartLatched)
        mSockets.LatchedPose(index, mTree, world); // held by its socket's contacts
    bMatrix4 inverse;
    bInvertMatrix(&inverse, &part.restPose);
    bMulMatrix4(&inverse, &world, &out);
    return index;
}

int AttachSystemInPhysics::GetPartCarMatrix(int slot, bMatrix4& out)
{
    bMatrix4 deform;
    const int index = GetPartDeformMatrix(slot, deform);
    AttachPart* root = mTree.Root();
    if (index < 0 || root == nullptr)
        return -1;
    bMatrix4 rootRest, rootDeform, inverseRoot;
    bInvertMatrix(&rootRest, &root->restPose);
    bMulMatrix4(&rootRest, &mTree.PartWorldMatrix(*root), &rootDeform);
    bInvertMatrix(&inverseRoot, &rootDeform);
    bMulMatrix4(&deform, &inverseRoot, &out);
    return index;
}

bool AttachSystemInPhysics::IsSlotPartDetached(int slot)
{
    const AttachPart* part = GetPartBySlot(slot);
    return part != nullptr && (part->flags & kPartDetached) != 0;
}

float AttachSystemInPhysics::GetSlotPartDamage(int slot)
{
    const AttachPart* part = GetSlotPart(slot);
    return part != nullptr ? part->damage / 3.0f : -1.0f;
}

bool AttachSystemInPhysics::IsSlotPartBroken(int slot)
{
    const AttachPart* part = GetSlotPart(slot);
    return part != nullptr && (part->flags & kPartFree) != 0;
}

bool AttachSystemInPhysics::GetSocketWorldTransform(int socket, bMatrix4& out)
{
    const AttachSocket* s = mLoaded ? mSockets.Socket(socket) : nullptr;
    if (s == nullptr || s->partIndex < 0 || s->partIndex >= mTree.PartCount())
        return false;
    out = mTree.PartWorldMatrix(mTree.Part(s->partIndex));
    return true;
}

bool AttachSystemInPhysics::GetSocketRestTransform(int socket, bMatrix4& out)
{
    const AttachSocket* s = mLoaded ? mSockets.Socket(socket) : nullptr;
    if (s == nullptr || s->partIndex < 0 || s->partIndex >= mTree.PartCount())
        return false;
    out = mTree.Part(s->partIndex).restPose;
    return true;
}

bool AttachSystemInPhysics::GetSlotPartTransform(int slot, bMatrix4& inOut)
{
    const AttachPart* part = GetSlotPart(slot);
    if (part == nullptr)
        return false;
    const bMatrix4 given = inOut;
    bMulMatrix4(&given, &part->restPose, &inOut);
    return true;
}

int AttachSystemInPhysics::OpenDoor(int door, float percent)
{
    if (!mLoaded)
        return -1;
    const int placed = mTree.OpenDoor(door, percent);
    if (placed > 0)
        mRenderRefresh = true;
    return placed;
}

int AttachSystemInPhysics::CallWhenLoaded(LoadedCallback function, void* user)
{
    if (function == nullptr)
        return -1;
    if (mLoaded)
        return function(*this, user);
    if (mDeferredCount < kMaxDeferredCallbacks)
        mDeferred[mDeferredCount++] = Deferred{function, user};
    return -1;
}

bool AttachSystemInPhysics::GetBounds(float low[3], float high[3]) const
{
    if (!mLoaded)
        return false;
    std::copy(mBounds, mBounds + 3, low);
    std::copy(mBounds + 3, mBounds + 6, high);
    return true;
}

void AttachSystemInPhysics::SetOverallLevel(float level, bool totalled)
{
    mPreviousOverall = mOverall;
    mOverall = std::clamp(level, 0.0f, 3.0f);
    mTotalled = totalled;
}

void AttachSystemInPhysics::ResetParts()
{
    for (int i = 0; i < mTree.PartCount(); ++i)
        ResetPartDeformation(mTree.Part(i));
    for (AttachmentRecord& a : mTree.Attachments()) {
        a.flags = uint8_t((a.flags & ~(kAttachBroken | kAttachStrained | kAttachWeakened)) | kAttachConstrained |
                          kAttachLocked);
        a.constraintLevel = 0;
        a.damageAmount = 0.0f;
        a.lastImpactSerial = 0;
        UpdateLockedFlag(a);
    }
    mVolumes.Clear();
    mTree.ClearFreeList();
    if (AttachPart* root = mTree.Root())
        root->flags |= kPartFree;
    mFirstBreak = false;
    mTotalled = false;
    mRenderRefresh = true;
}

void AttachSystemInPhysics::ResetDamage()
{
    if (!mActive || !mLoaded)
        return;
    mTime = 0.0f;
    mStep = 1.0f / 60.0f;
    mOverall = mPreviousOverall = 0.0f;
    std::fill(std::begin(mZones.level), std::end(mZones.level), 0.0f);
    std::fill(std::begin(mZones.share), std::end(mZones.share), 0.0f);
    AttachPart* root = mTree.Root();
    const bMatrix4 kept = root != nullptr ? root->own : IdentityMatrix();
    ResetParts();
    if (root != nullptr) {
        root->flags &= ~uint32_t(kPartDirty);
        mTree.SetPartTransform(*root, kept, true);
    }
    IPartFragments* fragments = mFragmentsOverride != nullptr ? mFragmentsOverride : mVehicleFragments.get();
    for (int i = 0; i < mTree.PartCount(); ++i)
        if (!mTree.Part(i).HasZones())
            fragments->PartBack(mTree.Part(i));
    mRenderRefresh = true;
    mSecondRefresh = false;
    SendOverallDamage();
}

IAttachmentSystem* CreateDamageSystem(ISimable* owner)
{
    if (!DamageSystemsEnabled() || GetDisplayConfig().GetOption(kOptCarDamage) <= 0)
        return nullptr;
    auto* system = new AttachSystemInPhysics(owner);
    if (!system->Load()) {
        delete system;
        return nullptr;
    }
    return system;
}

namespace {

// The damage model fills its seam when the program starts.
struct DamageModel final : IDamageModel {
    IAttachmentSystem* CreateDamageSystem(ISimable* owner) override { return ::CreateDamageSystem(owner); }
};
DamageModel gDamageModel;
const bool gInstalled = (Seam<IDamageModel>::Install(&gDamageModel), true);

} // namespace

// ---- impact response ----

uint32_t AttachSystemInPhysics::OwnHandle() const { return mOwner != nullptr ? mOwner->GetHandle() : 0; }

void AttachSystemInPhysics::RootAccumulated(float out[kDamageZoneCount]) const
{
    std::fill(out, out + kDamageZoneCount, 0.0f);
    AttachPart* root = const_cast<PartTree&>(mTree).Root();
    if (root == nullptr)
        return;
    for (std::size_t z = 0; z < root->zones.size() && z < std::size_t(kDamageZoneCount); ++z)
        if (root->zones[z])
            out[z] = root->zones[z]->damage;
}

const DamageCollection* AttachSystemInPhysics::ActiveCollection()
{
    if (mCollection != nullptr)
        return mCollection;
    // The collection is looked up afresh: attribute data may be replaced between impacts.
    IVehicle* vehicle = Vehicle();
    const char* name = DamageCollectionName(vehicle != nullptr ? vehicle->GetDriverClass() : -1, false);
    const Attrib::Collection* c = Attrib::FindCollectionWithDefault(kDamageAttributeClass, Attrib::StringToKey(name));
    return ReadDamageCollection(c, mAttributeCollection) ? &mAttributeCollection : nullptr;
}

uint32_t AttachSystemInPhysics::ApplyImpact(const ImpactRecord& record, const bMatrix4& body)
{
    if (!mActive || !mLoaded || mSuspended || mImmune || mTree.Root() == nullptr || (record.kind & 7u) == 3)
        return 0;
    mTouched.Clear();
    mImpactCollection = ActiveCollection();
    const float start = mOverall;
    const uint32_t bits = ClassifyImpact(record.relativeVelocity, record.sideVector[0], record.sideVector[1]);
    const bool thisIsSideA = record.kind != 1 || record.handleA == OwnHandle();
    const std::size_t firstBox = mVolumes.Boxes().size(), firstSphere = mVolumes.Spheres().size();
    if (bits & kImpactDamage)
        BreakPartsOnImpact(record, thisIsSideA, mVolumes);
    if (bits & kImpactHeavy)
        StrongHitLatchDamage(record, firstBox, firstSphere, IsUpsideDown(body));
    if (bits & kImpactLight)
        ApplyImpactResponse(record, body, bits);
    if (mTouched.count > 0)
        ReportTouchedParts(&record, body);

    // The overall level from the parts that are not body panels.
    float sum = 0.0f;
    for (int i = 0; i < mTree.PartCount(); ++i) {
        const AttachPart& part = mTree.Part(i);
        if (!part.HasZones() && !(part.flags & kPartUncounted))
            sum += part.damage;
    }
    const float fromParts = std::min(3.0f, sum / 10.0f);
    if (sum > 0.0f && fromParts != mPreviousOverall)
        mOverall = std::max(mOverall, fromParts);
    if (mOverall != start)
        SendOverallDamage(); // the overall level moved with this hit
    return bits;
}

void AttachSystemInPhysics::ApplyImpactResponse(const ImpactRecord& record, const bMatrix4& body, uint32_t bits)
{
    if (mImpactCollection == nullptr)
        return; // no damage data: no zone damage
    for (int z = 0; z < kDamageZoneCount; ++z)
        mImpactCollection->LevelThresholds(z, mZones.thresholds[z]);
    bool centred = false;
    float offset = 0.0f;
    const bool thisIsSideA = record.kind != 1 || record.handleA == OwnHandle();
    const bool upsideDown = IsUpsideDown(body);
    ComputeZoneImpacts(record, thisIsSideA, body, mZoneShapes, *mImpactCollection, upsideDown, mZones.share,
                       centred, offset);
    float accumulated[kDamageZoneCount];
    RootAccumulated(accumulated);
    if (mOverall != 3.0f)
        mPreviousOverall = mOverall;
    UpdateOverallDamage(mZones, accumulated, mOverall, upsideDown, DataInt(kValueLoadFlag) != 0, mTotalled);
    BalanceFrontImpact(mZones, accumulated, mOverall, centred, offset);
    for (int z = 0; z < kDamageZoneCount; ++z)
        if (mZones.share[z] >= 0.02f)
            ApplyZoneDamageToParts(z, mZones.share[z], bits);
}

void AttachSystemInPhysics::ApplyZoneDamageToParts(int zone, float amount, uint32_t bits)
{
    for (int i = 0; i < mTree.PartCount(); ++i) {
        AttachPart& part = mTree.Part(i);
        if (!part.HasZones() || part.zones.size() <= std::size_t(zone) || !part.zones[std::size_t(zone)])
            continue;
        if (part.attachedTo == nullptr || (part.attachedTo->flags & kPartDetached))
            continue;
        if (&part != mDeforming)
            mTouched.Mark(*part.attachedTo, uint8_t(bits));
        if (ApplyPartZoneDamage(part, zone, amount)) {
            mPartDeformed = true;
            ApplyLightAndGlassDamage(part, zone);
        }
    }
}

void AttachSystemInPhysics::ApplyLightAndGlassDamage(const AttachPart& part, int zone)
{
    if (mImpactCollection == nullptr)
        return;
    float thresholds[4];
    mImpactCollection->GlassThresholds(zone, thresholds);
    const LightGlassDamage d = ZoneLightAndGlassDamage(zone, part.zones[std::size_t(zone)]->damage, thresholds);
    IDamageableVehicle* vehicle = nullptr;
    if (mOwner != nullptr)
        UCOM::QueryInterface(mOwner, &vehicle);
    if (vehicle == nullptr)
        return;
    const uint32_t handle = OwnHandle();
    auto mark = [&](uint32_t mask, bool (IDamageableVehicle::*is)(uint32_t) const,
                    void (IDamageableVehicle::*set)(uint32_t, bool), bool broken, uint32_t kind) {
        for (uint32_t bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
            if (!(mask & bit) || (vehicle->*is)(bit))
                continue;
            (vehicle->*set)(bit, true);
            MNotifyGlassDamage message(handle, broken, kind, bit);
            Pellian::PortMessage::SendNow(&message, kDamageMessagePort);
        }
    };
    mark(d.lightsDamaged, &IDamageableVehicle::IsLightDamaged, &IDamageableVehicle::SetLightDamaged, false,
         MNotifyGlassDamage::kLight);
    mark(d.lightsBroken, &IDamageableVehicle::IsLightBroken, &IDamageableVehicle::SetLightBroken, true,
         MNotifyGlassDamage::kLight);
    mark(d.windowsCracked, &IDamageableVehicle::IsWindowDamaged, &IDamageableVehicle::SetWindowDamaged, false,
         MNotifyGlassDamage::kGlass);
    mark(d.windowsShattered, &IDamageableVehicle::IsWindowBroken, &IDamageableVehicle::SetWindowBroken, true,
         MNotifyGlassDamage::kGlass);
}

void AttachSystemInPhysics::UpdatePartDamage(AttachPart& part)
{
    float a = 0.0f;
    const std::size_t n = part.attachments.size();
    if (n == 1) {
        a = std::min(1.0f, part.attachments[0]->damageAmount);
    } else if (n > 1) {
        std::size_t unlocked = 0;
        for (const AttachmentRecord* r : part.attachments)
            unlocked += (r->flags & kAttachLocked) ? 0 : 1;
        a = float(unlocked) / float(n);
        if (a >= 0.5f)
            for (AttachmentRecord* r : part.attachments)
                if (r->flags & kAttachLocked)
                    r->flags |= kAttachWeakened;
    }
    a = std::min(a, 0.35f);
    if (part.flags & kPartDetached)
        a = 1.0f;
    float b = 0.0f;
    if (part.attachedTo != nullptr)
        for (const auto& zone : part.attachedTo->zones)
            if (zone)
                b = std::max(b, zone->damage);
    part.previousDamage = part.damage;
    part.damage = std::min(3.0f, 3.0f * std::max(a, 1.25f * b));
    const bMatrix4& world = mTree.PartWorldMatrix(part);
    for (int c = 0; c < 3; ++c)
        part.lastTranslation[c] = world.At(3, c);
}

void AttachSystemInPhysics::ReportTouchedParts(const ImpactRecord* record, const bMatrix4& body)
{
    for (int i = 0; i < mTouched.count; ++i)
        for (int p = 0; p < mTree.PartCount(); ++p)
            if (mTree.Part(p).partId == mTouched.ids[i]) {
                UpdatePartDamage(mTree.Part(p));
                break;
            }
    MNotifyCarDamage message;
    message.fVehicle = OwnHandle();
    std::copy(mTouched.ids, mTouched.ids + mTouched.count, message.fPartIds);
    message.fPartCount = uint8_t(mTouched.count);
    if (record != nullptr) {
        message.fImpulse = record->sideScalar[0] + record->sideScalar[1];
        std::copy(record->contact, record->contact + 3, message.fPosition);
        const float first = record->normal[0] * body.At(0, 0) + record->normal[1] * body.At(0, 1) +
                            record->normal[2] * body.At(0, 2);
        const float second = record->normal[0] * body.At(1, 0) + record->normal[1] * body.At(1, 1) +
                             record->normal[2] * body.At(1, 2);
        message.fDirection = (first < 0.0f ? 2u : 1u) | (second < 0.0f ? 4u : 8u);
    } else {
        for (int c = 0; c < 3; ++c)
            message.fPosition[c] = body.At(3, c);
    }
    Pellian::PortMessage::SendNow(&message, kDamageMessagePort);
    mTouched.Clear();
}

// ---- the per-tick update ----

namespace {

// The lattice frame of a body matrix: 0.0241 below the body's origin along its up axis.
bMatrix4 DeformationFrame(const bMatrix4& body)
{
    bMatrix4 m = body;
    for (int c = 0; c < 3; ++c)
        m.At(3, c) -= 0.0241f * body.At(1, c);
    return m;
}

} // namespace

void AttachSystemInPhysics::SyncToBody(const bMatrix4& body)
{
    AttachPart* root = mTree.Root();
    if (!mActive || !mLoaded || root == nullptr)
        return;
    const bMatrix4 target = DeformationFrame(body);
    bMatrix4 inverse, change;
    bInvertMatrix(&inverse, &root->own);
    bMulMatrix4(&inverse, &target, &change);
    mTree.SetPartTransform(*root, target, true);
    for (AttachPart* part : mTree.FreeParts()) {
        if (part == root || part->HasZones())
            continue;
        bMatrix4 moved;
        bMulMatrix4(&part->own, &change, &moved);
        mTree.SetPartTransform(*part, moved, true);
        part->flags &= ~uint32_t(kPartRender40 | kPartRender100);
    }
    for (int i = 0; i < mTree.PartCount(); ++i) {
        AttachPart& part = mTree.Part(i);
        if (&part != root && !(part.flags & kPartFree))
            part.flags |= kPartDirty;
    }
    mTree.PoseCarriedParts();
    mPreviousBody = target; // the next update starts from here, not from before the move
    mBody = body;
    mRenderRefresh = true;
}

void AttachSystemInPhysics::OnBodyMoved()
{
    IRigidBody* body = mOwner != nullptr ? mOwner->GetRigidBody() : nullptr;
    if (body == nullptr)
        return;
    bMatrix4 m;
    body->GetMatrix(&m);
    m.v0.w = m.v1.w = m.v2.w = 0.0f;
    m.v3.w = 1.0f;
    SyncToBody(m);
}

void AttachSystemInPhysics::SetPendingSkinRelease(std::unique_ptr<CreateSkinInfoCallbackParams> record)
{
    mSkinRelease = std::move(record); // a replaced record waits for its jobs as it goes
    mSkinReleaseEnabled = false;
}

void AttachSystemInPhysics::Update(const bMatrix4& body, float dt, bool atRest)
{
    (void)atRest;
    if (!mActive)
        return;
    gCurrent = this;
    // The skin binding is done and the render side let it go: its temporary data is freed.
    if (mSkinRelease != nullptr && mSkinReleaseEnabled && mSkinRelease->done.load(std::memory_order_acquire) != 0) {
        for (AttachPart* part : mSkinRelease->parts)
            if (part->skin)
                ReleaseDamageSkinTemp(*part->skin);
        mSkinRelease.reset();
        mSkinReleaseEnabled = false;
    }
    const bMatrix4 m = DeformationFrame(body);
    if (std::fabs(m.At(0, 0)) + std::fabs(m.At(0, 1)) + std::fabs(m.At(0, 2)) < 0.01f)
        return; // a degenerate body matrix
    if (!mInitialised) {
        mInitialised = true;
        mPreviousBody = m;
    }
    mBody = body;
    AttachPart* root = mTree.Root();
    if (!(dt > 0.0f) || root == nullptr) {
        mPreviousBody = m;
        return;
    }
    for (int c = 0; c < 3; ++c)
        mBodyVelocity[c] = (m.At(3, c) - mPreviousBody.At(3, c)) / dt;
    const float h = DamageSubStepLength(dt);
    if (std::fabs(mStep - h) > 1.0f / 6000.0f) {
        for (int i = 0; i < mTree.PartCount(); ++i)
            if (mTree.Part(i).lattice)
                mTree.Part(i).lattice->RescaleVelocity(mStep, h);
        mStep = h;
    }
    const float start = mTime;
    const float end = start + dt;
    const float limit = end - 1.0f / 6000.0f;
    do {
        mTime += h;
        const float f = std::clamp((mTime - start) / dt, 0.0f, 1.0f);
        const bMatrix4 step = f < 0.001f ? mPreviousBody : f > 0.999f ? m : InterpolateMatrix(mPreviousBody, m, f);
        mTree.SetPartTransform(*root, step, true);
        StepPartTree(h, step);
    } while (mTime < limit);
    mPreviousBody = m;
    mTime = end;
    mTree.PoseCarriedParts();
    mSockets.SyncLinkedSockets(mTree);
    if (mTouched.count > 0)
        ReportTouchedParts(nullptr, m); // parts the walk strained or tore off

    // A blown engine is at least level 2, announced once.
    IEngineDamage* engine = nullptr;
    if (mOwner != nullptr && UCOM::QueryInterface(mOwner, &engine) && engine->IsBlown() && mOverall < 2.0f) {
        mOverall = 2.0f;
        SendOverallDamage();
    }
}

void AttachSystemInPhysics::StepPartTree(float h, const bMatrix4& body)
{
    AttachPart* root = mTree.Root();
    if (root == nullptr)
        return;
    if (mCoolDown > 0)
        --mCoolDown;
    for (int i = 0; i < mTree.PartCount(); ++i)
        mTree.Part(i).flags &= ~uint32_t(kPartVisited | kPartRender40 | 0x800u);
    root->flags |= kPartVisited;
    AttachmentHitContext context = HitContext(IsUpsideDown(body));
    PartTreeStep step;
    step.context = &context;
    step.body = body;
    std::copy(mBodyVelocity, mBodyVelocity + 3, step.bodyVelocity);
    step.h = h;
    step.updatePartDamage = [](AttachPart& part, void* user) {
        static_cast<AttachSystemInPhysics*>(user)->UpdatePartDamage(part);
    };
    step.user = this;
    PartTreeUpdate(*root, step);
    TakeBack(context);
    // Parts held fast are not walked: their lattices keep following their pose.
    for (int i = 0; i < mTree.PartCount(); ++i) {
        AttachPart& part = mTree.Part(i);
        if (!part.lattice || (part.flags & (kPartDetached | kPartVisited)))
            continue;
        part.lattice->Step(h);
        part.lattice->FollowPinned(mTree.PartWorldMatrix(part));
    }
    if (!mVolumes.Empty()) {
        ApplyImpactVolumes();
        mVolumes.Clear();
    }
    if (mPartDeformed) {
        mPartDeformed = false;
        for (int i = 0; i < mTree.PartCount(); ++i)
            if (mTree.Part(i).flags & kPartDeformed)
                ApplyPartDeformationBox(mTree.Part(i));
    }
    mLatticeTime += h;
}

AttachmentHitContext AttachSystemInPhysics::HitContext(bool upsideDown)
{
    AttachmentHitContext c;
    c.tree = &mTree;
    c.touched = &mTouched;
    c.upsideDown = upsideDown;
    c.refreshCounter = mCoolDown;
    c.firstBreak = mFirstBreak;
    c.randomSeed = mRandomSeed;
    c.fragments = mFragmentsOverride != nullptr ? mFragmentsOverride : mVehicleFragments.get();
    return c;
}

void AttachSystemInPhysics::TakeBack(const AttachmentHitContext& c)
{
    mCoolDown = c.refreshCounter;
    mFirstBreak = c.firstBreak;
    mRandomSeed = c.randomSeed;
    mRenderRefresh = mRenderRefresh || c.renderRefresh;
}

void AttachSystemInPhysics::StrongHitLatchDamage(const ImpactRecord& record, std::size_t firstBox,
                                                 std::size_t firstSphere, bool upsideDown)
{
    if (mImpactCollection == nullptr)
        return; // no damage data: attachments take no damage
    float f = 1.0f;
    if ((record.kind & 7u) == 1 && record.otherIsObject) {
        // An object counts by its strength between the damage class's two values.
        const float lo = mImpactCollection->objectLow, hi = mImpactCollection->objectHigh;
        f = hi > lo ? std::clamp((record.otherObjectValue - lo) / (hi - lo), 0.0f, 1.0f)
                    : (record.otherObjectValue >= hi ? 1.0f : 0.0f);
    }
    if (!(f > 0.0f))
        return;
    const float* v = record.relativeVelocity;
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * kMetresPerSecondToMph;
    AttachmentHitContext context = HitContext(upsideDown);
    uint32_t serial = uint32_t(mSerial);
    ::StrongHitLatchDamage(mVolumes, firstBox, firstSphere, speed, f, mImpactCollection->latchStrength, serial,
                           context);
    mSerial = int(serial);
    TakeBack(context);
}

void AttachSystemInPhysics::ApplyImpactVolumes()
{
    // The lattices are kept in world space, so they meet the elements as they are. A part that
    // came off no longer takes damage from the car's hits.
    const bMatrix4 world = IdentityMatrix();
    uint32_t counter = 0;
    for (int i = 0; i < mTree.PartCount(); ++i) {
        AttachPart& part = mTree.Part(i);
        DeformLattice* lattice = part.lattice.get();
        if (lattice == nullptr || (part.flags & kPartDetached) || (part.attachedTo->flags & kPartDetached))
            continue;
        if (mVolumes.Apply(lattice->Particles(), lattice->ParticleCount(), counter, world) > 0)
            lattice->MarkChanged();
    }
}

void AttachSystemInPhysics::SendOverallDamage()
{
    if (Vehicle() == nullptr)
        return;
    MNotifyCarDamage message;
    message.fVehicle = OwnHandle();
    std::copy(mTouched.ids, mTouched.ids + mTouched.count, message.fPartIds);
    message.fPartCount = uint8_t(mTouched.count);
    Pellian::PortMessage::SendNow(&message, UCrc32::Constant("OverallDamage"));
}

// ---- collision records ----

ImpactRecord DecodeCollision(const Sim::Collision::Info& c)
{
    ImpactRecord r;
    r.kind = c.Kind();
    const float contact[3] = {c.contactPoint.x, c.contactPoint.y, c.contactPoint.z};
    std::copy(contact, contact + 3, r.contact);
    r.normal[0] = c.normal.x, r.normal[1] = c.normal.y, r.normal[2] = c.normal.z;
    for (int i = 0; i < 3; ++i)
        r.relativeVelocity[i] = std::bit_cast<float>(c.unread0[i]);
    r.handleA = c.body1;
    r.handleB = c.body2;
    r.sideVector[0][0] = c.velocity1.x, r.sideVector[0][1] = c.velocity1.y, r.sideVector[0][2] = c.velocity1.z;
    r.sideVector[1][0] = c.velocity2.x, r.sideVector[1][1] = c.velocity2.y, r.sideVector[1][2] = c.velocity2.z;
    r.sideScalar[0] = std::bit_cast<float>(c.velocityPad);
    r.sideScalar[1] = std::bit_cast<float>(c.rest[0]);
    // The other side's box: a patch of the wall (or of the other body) at the contact, its third
    // axis along the normal, its first along the surface and level, its second the surface's up.
    std::copy(contact, contact + 3, r.otherBox.centre);
    float n[3] = {c.normal.x, c.normal.y, c.normal.z};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 1e-6f && std::isfinite(length)) {
        for (float& v : n)
            v /= length;
        // first = up x normal; a normal along up takes the world's z as its up instead.
        float first[3] = {n[2], 0.0f, -n[0]};
        float firstLength = std::sqrt(first[0] * first[0] + first[2] * first[2]);
        if (firstLength < 1e-4f) {
            first[0] = -n[1], first[1] = n[0], first[2] = 0.0f;
            firstLength = std::sqrt(first[0] * first[0] + first[1] * first[1]);
        }
        for (float& v : first)
            v /= firstLength;
        const float second[3] = {n[1] * first[2] - n[2] * first[1], n[2] * first[0] - n[0] * first[2],
                                 n[0] * first[1] - n[1] * first[0]};
        std::copy(first, first + 3, r.otherBox.axes[0]);
        std::copy(second, second + 3, r.otherBox.axes[1]);
        std::copy(n, n + 3, r.otherBox.axes[2]);
    }
    std::fill(r.otherBox.half, r.otherBox.half + 3, kWorldContactHalf);
    r.surfaceKind[0] = r.surfaceKind[1] = 1;
    return r;
}

namespace {

template <class I>
I* FindOnObject(ISimable* object)
{
    I* found = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(object), &found);
    return found;
}

} // namespace

void DescribeOtherSide(ImpactRecord& r, uint32_t own)
{
    if ((r.kind & 7u) != 1)
        return;
    const uint32_t otherHandle = r.handleA == own ? r.handleB : r.handleA;
    ISimable* other = otherHandle != 0 ? UCOM::FindObjectByHandle(otherHandle) : nullptr;
    if (other == nullptr)
        return; // the box at the contact stands for it
    const IBody* pose = FindOnObject<IBody>(other);
    bMatrix4 m = IdentityMatrix();
    if (pose != nullptr)
        pose->GetTransform(&m);
    const IDamageable* damageable =
        other->GetSimableType() == kSimableVehicle ? FindOnObject<IDamageable>(other) : nullptr;
    const IAttachmentSystem* system = damageable != nullptr ? damageable->GetDamageSystem() : nullptr;
    if (system != nullptr) {
        // A vehicle with a damage system: its bounds about its body.
        float low[3], high[3];
        if (pose == nullptr || !system->GetBounds(low, high)) {
            r.otherBoxMissing = true;
            return;
        }
        const float mid[3] = {0.5f * (low[0] + high[0]), 0.5f * (low[1] + high[1]), 0.5f * (low[2] + high[2])};
        for (int c = 0; c < 3; ++c) {
            r.otherBox.centre[c] = mid[0] * m.At(0, c) + mid[1] * m.At(1, c) + mid[2] * m.At(2, c) + m.At(3, c);
            r.otherBox.half[c] = 0.5f * (high[c] - low[c]);
            for (int k = 0; k < 3; ++k)
                r.otherBox.axes[c][k] = m.At(c, k);
        }
        return;
    }
    if (pose != nullptr) {
        bVector3 half{0, 0, 0};
        pose->GetHalfExtents(&half);
        if (half.x > 0.0f && half.y > 0.0f && half.z > 0.0f) {
            const float h[3] = {half.x, half.y, half.z};
            for (int c = 0; c < 3; ++c) {
                r.otherBox.centre[c] = m.At(3, c);
                r.otherBox.half[c] = h[c];
                for (int k = 0; k < 3; ++k)
                    r.otherBox.axes[c][k] = m.At(c, k);
            }
        }
    }
    if (other->GetSimableType() != kSimableVehicle) {
        r.otherIsObject = true;
        r.otherObjectValue = 0.0f;
        if (pose != nullptr) {
            const Attrib::Instance& a = pose->GetAttributes();
            const Attrib::Collection* c = a.GetCollection();
            const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
            const auto* layout = static_cast<const uint8_t*>(a.GetLayout());
            if (layout != nullptr && cls != nullptr && cls->GetLayoutSize() >= 20) {
                float v = 0.0f;
                std::memcpy(&v, layout + 16, 4);
                r.otherObjectValue = std::isfinite(v) ? v : 0.0f;
            }
        }
    }
}

void AttachSystemInPhysics::OnCollision(const Sim::Collision::Info& collision)
{
    if (!mInitialised)
        return; // no body matrix yet
    ImpactRecord record = DecodeCollision(collision);
    DescribeOtherSide(record, OwnHandle());
    ApplyImpact(record, mBody);
}

// ---- damage state snapshots ----

namespace {

constexpr std::size_t kSnapshotHeader = 16;

// Writes fields to a buffer, or only counts them.
struct SnapshotWriter {
    uint8_t* out;
    std::size_t size = 0;
    template <typename T>
    void Field(T& value)
    {
        if (out != nullptr)
            std::memcpy(out + size, &value, sizeof(T));
        size += sizeof(T);
    }
    void Spare(std::size_t n)
    {
        if (out != nullptr)
            std::memset(out + size, 0, n);
        size += n;
    }
};

struct SnapshotReader {
    const uint8_t* in;
    std::size_t size = 0;
    template <typename T>
    void Field(T& value)
    {
        std::memcpy(&value, in + size, sizeof(T));
        size += sizeof(T);
    }
    void Spare(std::size_t n) { size += n; }
};

} // namespace

uint32_t AttachSystemInPhysics::SnapshotLayoutWord()
{
    uint32_t word = 0;
    for (int i = 0; i < mTree.PartCount(); ++i) {
        const AttachPart& part = mTree.Part(i);
        uint32_t records = 0;
        for (const auto& z : part.zones)
            records += z ? 1u : 0u;
        const uint32_t vertices = part.lattice ? uint32_t(part.lattice->ParticleCount()) : 0u;
        word = word * 31u + (part.HasZones() ? vertices * 7u + records : 64u);
    }
    return word;
}

template <typename Stream>
void AttachSystemInPhysics::SnapshotFields(Stream& s)
{
    // System block A.
    s.Field(mStep);
    s.Field(mImmune);
    s.Field(mImpactPending);
    s.Field(mPartDeformed);
    s.Spare(1);
    int32_t coolDown = mCoolDown;
    s.Field(coolDown);
    mCoolDown = coolDown;
    s.Field(mRenderRefresh);
    s.Field(mFirstBreak);
    s.Field(mSecondRefresh);
    s.Spare(1);
    s.Spare(12); // the body velocity is taken again by the next tick
    // System block B.
    s.Field(mPreviousBody);
    s.Field(mLatticeTime);
    s.Spare(28);
    s.Field(mInitialised);
    s.Spare(3); // loaded and active stay as they are: a snapshot is read into a loaded system
    s.Field(mTime);
    s.Field(mStep);
    s.Field(mPreviousOverall);
    s.Field(mOverall);
    for (float& d : mZones.share)
        s.Field(d);
    for (float& l : mZones.level)
        s.Field(l);
    s.Field(mTotalled);
    s.Spare(3);
    // Attachments.
    for (AttachmentRecord& a : mTree.Attachments()) {
        s.Spare(4);
        s.Field(a.damageAmount);
        s.Field(a.flags);
        s.Field(a.constraintLevel);
        s.Spare(2);
        s.Field(a.lastImpactSerial);
    }
    // Parts.
    for (int i = 0; i < mTree.PartCount(); ++i) {
        AttachPart& part = mTree.Part(i);
        const uint32_t latched = part.flags & kPartLatched;
        s.Field(part.flags);
        part.flags = (part.flags & ~uint32_t(kPartLatched)) | latched; // the latch keeps its live state
        s.Field(part.touch);
        s.Field(part.previousTouch);
        s.Field(part.renderModel);
        s.Field(part.previousDamage);
        s.Field(part.damage);
        for (float& t : part.lastTranslation)
            s.Field(t);
        if (part.HasZones()) {
            const int vertices = part.lattice ? part.lattice->ParticleCount() : 0;
            if (part.boxLow.size() != std::size_t(vertices) || part.boxHigh.size() != std::size_t(vertices))
                ResetDeformationBox(part);
            for (int v = 0; v < vertices; ++v) {
                uint32_t pin = part.lattice->Particles()[v].pinned;
                s.Field(pin);
                part.lattice->Particles()[v].pinned = uint8_t(pin);
            }
            for (auto& low : part.boxLow)
                for (float& c : low)
                    s.Field(c);
            for (auto& high : part.boxHigh)
                for (float& c : high)
                    s.Field(c);
            for (auto& zone : part.zones)
                if (zone)
                    s.Field(zone->damage);
        } else {
            s.Field(part.own);
        }
    }
}

std::size_t AttachSystemInPhysics::WriteDamageState(uint8_t* buffer, std::size_t capacity)
{
    if (!mLoaded)
        return 0;
    SnapshotWriter counter{nullptr};
    SnapshotFields(counter);
    const std::size_t total = kSnapshotHeader + counter.size;
    if (buffer == nullptr)
        return total;
    if (capacity < total || total > UINT32_MAX)
        return 0;
    const uint32_t header[4] = {uint32_t(total), uint32_t(mTree.PartCount()), uint32_t(mTree.Attachments().size()),
                                SnapshotLayoutWord()};
    std::memcpy(buffer, header, sizeof header);
    SnapshotWriter writer{buffer + kSnapshotHeader};
    SnapshotFields(writer);
    return total;
}

std::size_t AttachSystemInPhysics::ReadDamageState(const uint8_t* buffer, std::size_t size)
{
    if (!mLoaded || buffer == nullptr || size < kSnapshotHeader)
        return 0;
    uint32_t header[4];
    std::memcpy(header, buffer, sizeof header);
    SnapshotWriter counter{nullptr};
    SnapshotFields(counter);
    const std::size_t total = kSnapshotHeader + counter.size;
    // A snapshot of another car, or of this car built from other data, is refused.
    if (header[0] != total || size < total || header[1] != uint32_t(mTree.PartCount()) ||
        header[2] != uint32_t(mTree.Attachments().size()) || header[3] != SnapshotLayoutWord())
        return 0;
    SnapshotReader reader{buffer + kSnapshotHeader};
    SnapshotFields(reader);
    if (mInitialised)
        SyncToBody(mBody);
    for (int i = 0; i < mTree.PartCount(); ++i) {
        AttachPart& part = mTree.Part(i);
        if (part.HasZones() && !(part.flags & kPartDetached) && part.lattice) {
            part.lattice->RestoreRest();
            part.flags |= kPartDeformed;
            ApplyPartDeformationBox(part);
        }
    }
    mTree.RebuildFreeList();
    mRenderRefresh = true;
    // The vehicle hears again of the parts that had come off.
    if (IVehicle* vehicle = Vehicle())
        for (int i = 0; i < mTree.PartCount(); ++i) {
            const AttachPart& part = mTree.Part(i);
            if (!part.HasZones() && (part.flags & kPartDetached))
                vehicle->HidePart(mSockets.PartNameForVehicle(part, mTree));
        }
    return total;
}

int64_t AttachSystemInPhysics::RequestReadState(const uint8_t* buffer, std::size_t size)
{
    if (mLoaded)
        return int64_t(ReadDamageState(buffer, size));
    if (mPendingRead != nullptr && mPendingRead != buffer)
        return -1;
    mPendingRead = buffer;
    return 0;
}

int64_t AttachSystemInPhysics::RequestWriteState(uint8_t* buffer, std::size_t capacity)
{
    if (mLoaded)
        return int64_t(WriteDamageState(buffer, capacity));
    if (mPendingWrite != nullptr && mPendingWrite != buffer)
        return -1;
    mPendingWrite = buffer;
    return 0;
}
