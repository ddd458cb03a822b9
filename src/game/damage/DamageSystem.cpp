#include "game/damage/DamageSystem.h"

#include "game/core/file/bFile.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/damage/AttachmentDamage.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool gDamageEnabled = true;
int gCreated = 0;
int gLive = 0;
AttachSystemInPhysics* gInstances[AttachSystemInPhysics::kInstanceTableSize] = {};
int gInstanceLive[AttachSystemInPhysics::kInstanceTableSize] = {};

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

AttachSystemInPhysics::AttachSystemInPhysics(ISimable* owner) : mOwner(owner)
{
    mInstance = ++gCreated;
    ++gLive;
    if (mInstance < kInstanceTableSize) {
        gInstances[mInstance] = this;
        ++gInstanceLive[mInstance];
    }
}

AttachSystemInPhysics::~AttachSystemInPhysics()
{
    if (mInstance < kInstanceTableSize) {
        --gInstanceLive[mInstance];
        if (gInstances[mInstance] == this)
            gInstances[mInstance] = nullptr;
    }
    --gLive;
}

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
    if (!DamageImagePath(name, path) || !bFileExists(path))
        return true;
    host::DebugOutput("nightrun: damage images are not read yet; the car keeps no deformable body\n");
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
    if (!bFileExists(geometry))
        return false;
    host::DebugOutput("nightrun: damage geometry is not read yet; the car keeps no deformable body\n");
    return false;
}

void AttachSystemInPhysics::SetBounds(const float low[3], const float high[3])
{
    std::copy(low, low + 3, mBounds);
    std::copy(high, high + 3, mBounds + 3);
}

void AttachSystemInPhysics::FinishLoad()
{
    if (AttachPart* root = mTree.Root()) {
        root->flags &= ~uint32_t(kPartDirty);
        mTree.SetPartTransform(*root, mTree.PartWorldMatrix(*root), false);
    }
    mActive = mLoaded = true;
    mSockets.ClearCache();
    mTime = 0.0f;
    for (int i = 0; i < mDeferredCount; ++i)
        mDeferred[i].function(*this, mDeferred[i].user);
    mDeferredCount = 0;
}

AttachPart* AttachSystemInPhysics::GetSlotPart(int slot)
{
    if (!mLoaded || slot < 0 || slot >= kDamageSlotCount)
        return nullptr;
    const int index = mSockets.GetPartBySlot(slot, mTree);
    return index >= 0 && index < mTree.PartCount() ? &mTree.Part(index) : nullptr;
}

AttachPart* AttachSystemInPhysics::GetPartBySlot(int slot)
{
    AttachPart* part = GetSlotPart(slot);
    return part != nullptr ? part->attachedTo : nullptr;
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
    mRenderRefresh = true;
    mSecondRefresh = false;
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
