/*
 * Collects the mission constraints listed under an activity record, makes that activity their
 * owner, and later passes elapsed time and shutdown on to them. The list is filled once, during
 * construction, and the other methods walk it in Children order. The activity and the constraints
 * come from the GRuntimeInstance lookup and are never deleted here; they must outlive the leg,
 * because its destructor still calls into them.
 */
#include "game/gameplay/missions/GMissionLeg.h"

#include "game/core/string/bString.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/missions/GMissionConstraint.h"
#include "game/gameplay/missions/GMissionListener.h"

namespace {

constexpr uint32_t kNameKey = UCrc32::Constant("Name");

// Whether the record's Name contains `text`, ignoring letter case (an absent name is empty).
bool NameContains(const Attrib::Gen::gameplay& record, const char* text)
{
    // A null `text` is searched as an empty string, so it behaves like an empty search and not as
    // a failure.
    return bStrIStr(record.GetText(kNameKey), text != nullptr ? text : "") != nullptr;
}

} // namespace

GMissionLeg::GMissionLeg(uint32_t legKey)
{
    mActivity = GRuntimeInstance::Find(legKey, GRuntimeInstance::kActivity);
    GatherConstraints();
}

GMissionLeg::~GMissionLeg()
{
    // Has to run before the members are cleared: it reaches the activity and the constraints
    // through them, and an emptied list would leave listeners armed.
    Deactivate();
    mConstraints.clear();
    mConstraints.shrink_to_fit();
    mActivity = nullptr;
}

void GMissionLeg::GatherConstraints()
{
    if (mActivity == nullptr)
        return;
    const Attrib::Gen::gameplay& record = mActivity->GetRecord();
    // The length is read again before each step: the list is the record's, not a copy.
    for (uint32_t i = 0; i < record.GetLength(GameplayKeys::kChildren); ++i) {
        const uint32_t key = record.GetU32(GameplayKeys::kChildren, i);
        GRuntimeInstance* instance = GRuntimeInstance::Find(key, GRuntimeInstance::kMissionConstraint);
        if (instance == nullptr ||
            !GRuntimeInstance::DerivesFrom(instance->GetRecord().GetCollection(), kConstraintTemplateKey))
            continue;
        // The cast is unchecked; it relies on Find having been asked for the kMissionConstraint
        // type code, which GMissionConstraint reports as its own.
        auto* constraint = static_cast<GMissionConstraint*>(instance);
        constraint->SetOwner(mActivity);
        mConstraints.push_back(constraint);
    }
}

void GMissionLeg::Deactivate()
{
    // The cast gives null for a leg without an activity and for an instance that is no GActivity;
    // the constraints are disarmed in either case.
    if (auto* activity = dynamic_cast<GActivity*>(mActivity))
        activity->Release();
    for (GMissionConstraint* constraint : mConstraints)
        constraint->Disarm();
}

GMissionConstraint* GMissionLeg::FindConstraint(const char* text) const
{
    for (GMissionConstraint* constraint : mConstraints)
        if (NameContains(constraint->GetRecord(), text))
            return constraint;
    return nullptr;
}

uint32_t GMissionLeg::FindChildKey(const char* text, int type) const
{
    if (mActivity == nullptr)
        return 0;
    const Attrib::Gen::gameplay& record = mActivity->GetRecord();
    for (uint32_t i = 0; i < record.GetLength(GameplayKeys::kChildren); ++i) {
        const uint32_t key = record.GetU32(GameplayKeys::kChildren, i);
        if (type == -1) {
            // Reads the record straight from its key, so a child without a registered runtime
            // instance can match too.
            const Attrib::Gen::gameplay child(key);
            if (NameContains(child, text))
                return key;
            continue;
        }
        GRuntimeInstance* instance = GRuntimeInstance::Find(key, type);
        if (instance != nullptr && NameContains(instance->GetRecord(), text))
            return instance->GetKey();
    }
    return 0;
}

void GMissionLeg::UpdateListeners(float seconds)
{
    for (GMissionConstraint* constraint : mConstraints)
        if (GListener* listener = constraint->GetListener())
            listener->Update(seconds);
}

const char* GMissionLeg::GetName() const
{
    return mActivity != nullptr ? mActivity->GetRecord().GetText(kNameKey) : "";
}
