/*
 * Runs a mission from its start to its teardown. BeginEvent finds the mission's parameters from
 * the activity key, arms the mission-wide constraints and builds the legs, and SetMissionLeg then
 * picks the one leg that is current. Gameplay messages enter at OnMessage and leave through
 * SendStimulus to the mission activity and the current leg. The progress queries go from a
 * constraint key to its listener, whose type code is checked before the cast. Calls into the rest
 * of the game mostly pass through the replaceable services object, and the destructor releases
 * what BeginEvent set up.
 */
#include "game/gameplay/missions/GMissionStatus.h"

#include "game/core/UCrc32.h"
#include "game/core/string/bString.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/missions/GMissionConstraint.h"
#include "game/gameplay/missions/GMissionLeg.h"
#include "game/gameplay/missions/GMissionListener.h"
#include "game/gameplay/missions/GMissionStatusServices.h"
#include "game/gameplay/race/GMissionParameters.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/script/PostOffice.h"

#include <cstring>

namespace {

constexpr uint32_t kNameKey = UCrc32::Constant("Name");
constexpr uint32_t kMissionTypeKey = UCrc32::Constant("MissionType");
constexpr uint32_t kGameplayPort = GameCore::Lua::PostOffice::kGameplayPort;

// The gameplay-port messages the mission turns into stimuli, in registration order.
constexpr uint32_t kHandledTypes[GMissionStatus::kHandlerCount] = {
    UCrc32::Constant("MNISComplete"),        UCrc32::Constant("MNISFailed"),
    UCrc32::Constant("MNISStarted"),         UCrc32::Constant("MNotifyMovieFinished"),
    UCrc32::Constant("MPursuitStarted"),     UCrc32::Constant("MPerpBusted"),
    UCrc32::Constant("MPerpEscaped"),        UCrc32::Constant("MEnterCooldown"),
    UCrc32::Constant("MPostMissionFlowDone"), UCrc32::Constant("MHeliJoinedPursuit"),
    UCrc32::Constant("MVehicleDamaged"),
};

// Stimulus kinds of the sequence engine the mission uses.
constexpr int kStimulusQueue = 2;
constexpr int kStimulusInterrupt = 4;

// The visual treatment effect started when the player's vehicle takes damage.
constexpr int kDamageEffect = 10;

// The vehicle cache's flush request after a mission.
constexpr uint32_t kFlushAfterMission = 1040;

GMissionStatusServices gDefaultMissionServices;
// Borrowed and not deleted here, so an installed object must stay alive until it is replaced or
// reset to null.
GMissionStatusServices* gMissionServices = nullptr;

bool MissionNameContains(const Attrib::Gen::gameplay& record, const char* text)
{
    // A partial name is enough for a match, so where several records contain the text, the
    // searches below take the first in their own order. Names that contain one another therefore
    // depend on list order.
    return bStrIStr(record.GetText(kNameKey), text != nullptr ? text : "") != nullptr;
}

// The comparison is exact, without a tolerance, because BeginRace uses all-zero vectors to mean
// "not set".
bool IsZero(const bVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A u32 of the message's payload at `offset` (from the start of the message); false when the
// message is too short to hold it.
bool PayloadWord(const Pellian::Message& message, uint32_t offset, uint32_t* out)
{
    // The size counts from the start of the message. A word at offset 16 needs a size of at least
    // 20.
    if (message.size < offset + 4)
        return false;
    // Copying the bytes avoids any demand on the alignment or type of the payload.
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&message) + offset, 4);
    return true;
}

} // namespace

void GMissionStatus::SetServices(GMissionStatusServices* services) { gMissionServices = services; }
GMissionStatusServices& GMissionStatus::Services()
{
    return gMissionServices != nullptr ? *gMissionServices : gDefaultMissionServices;
}

void GMissionStatus::InstallFactory()
{
    // The lambda captures nothing, and ownership of the new object passes to whoever calls the
    // factory.
    GGameStatus::sMissionStatusFactory = []() -> IEventStatus* { return new GMissionStatus; };
}

// ---- lifecycle ----

GMissionStatus::GMissionStatus()
{
    // The singleton is set before the handlers are registered, so Get() already answers when the
    // first message can arrive.
    sInstance = this;
    RegisterHandlers();
}

GMissionStatus::~GMissionStatus()
{
    // The handlers go first, so that no message reaches OnMessage while the legs and constraints
    // are being taken down.
    UnregisterHandlers();
    while (!mLegs.empty()) {
        GMissionLeg* leg = mLegs.front();
        // The leg leaves the list before it is deleted, so a walk over mLegs never meets a deleted
        // entry.
        mLegs.erase(mLegs.begin());
        delete leg;
    }
    mCurrentLeg = nullptr;
    // Mission constraints are instances found by key in BeginEvent, not created there. They are
    // disarmed and forgotten here, while the legs, made with new, are deleted.
    for (GMissionConstraint* constraint : mMissionConstraints)
        constraint->Disarm();
    mMissionConstraints.clear();
    if (auto* activity = dynamic_cast<GActivity*>(mMissionActivity))
        activity->Release();
    mMissionActivity = nullptr;
    // This has to run before mEventParameters is cleared, since IsHeldMission reads the collection
    // key through it and answers false for null.
    if (IsHeldMission()) {
        GMissionStatusServices& services = Services();
        services.StartUiTimerAlternate(1.5f, 0);
        services.HoldRendering(4);
        services.ResetFollowCamera(services.GetFirstPlayerVehicle());
    }
    mEventParameters = nullptr;
    mMinimapTarget = nullptr;
    mDifficulties.clear();
    // A newer mission status may already have taken the singleton, and its pointer must survive
    // the end of this one.
    if (sInstance == this)
        sInstance = nullptr;
}

void GMissionStatus::RegisterHandlers()
{
    // The returned ids are kept so that UnregisterHandlers can remove exactly these registrations.
    // A further message needs a larger kHandlerCount, an entry in kHandledTypes and a case in
    // OnMessage, or it is dropped by the default branch.
    for (int i = 0; i < kHandlerCount; ++i)
        mHandlers[i] = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &GMissionStatus::OnMessage, kHandledTypes[i], 0, true), kGameplayPort);
}

void GMissionStatus::UnregisterHandlers()
{
    for (uint32_t& handler : mHandlers)
        Pellian::Handler::Unregister(&handler);
}

bool GMissionStatus::IsHeldMission() const
{
    // Before BeginEvent, or when the activity has no mission parameters, no mission counts as
    // held.
    if (mEventParameters == nullptr)
        return false;
    const uint32_t key = mEventParameters->GetCollectionKey();
    return key == kHeldMissionKeyA || key == kHeldMissionKeyB;
}

// ---- messages and stimuli ----

void GMissionStatus::OnMessage(const Pellian::Message& message)
{
    // The arrest and the post-mission choice are sent with the interrupt kind, the other stimuli
    // with the queue kind. Vehicle damage sends no stimulus and only starts a visual effect.
    switch (message.type) {
    case UCrc32::Constant("MNISComplete"):
        SendStimulus("NISComplete", kStimulusQueue);
        break;
    case UCrc32::Constant("MNISFailed"):
        SendStimulus("NISFailed", kStimulusQueue);
        break;
    case UCrc32::Constant("MNISStarted"):
        SendStimulus("NISStarted", kStimulusQueue);
        break;
    case UCrc32::Constant("MNotifyMovieFinished"):
        SendStimulus("MovieFinished", kStimulusQueue);
        break;
    case UCrc32::Constant("MPursuitStarted"):
        SendStimulus("PursuitStarted", kStimulusQueue);
        break;
    case UCrc32::Constant("MPerpBusted"):
        SendStimulus("PlayerBusted", kStimulusInterrupt);
        break;
    case UCrc32::Constant("MPerpEscaped"):
        SendStimulus("PlayerEscaped", kStimulusQueue);
        break;
    case UCrc32::Constant("MEnterCooldown"):
        SendStimulus("EnteredCooldown", kStimulusQueue);
        break;
    case UCrc32::Constant("MPostMissionFlowDone"): {
        uint32_t choice = 0;
        if (!PayloadWord(message, 16, &choice))
            break;
        // Choices other than 0 and 1 send nothing.
        if (choice == 0)
            SendStimulus("PostMission_Continue", kStimulusInterrupt);
        else if (choice == 1)
            SendStimulus("PostMission_Restart", kStimulusInterrupt);
        break;
    }
    case UCrc32::Constant("MHeliJoinedPursuit"): {
        // The flag is a single byte at offset 16, so a size of 17 is enough here where a full word
        // would need 20.
        if (message.size < 17)
            break;
        const uint8_t initiated = reinterpret_cast<const uint8_t*>(&message)[16];
        SendStimulus(initiated != 0 ? "HeliInitiatedPursuit" : "HeliJoinedExistingPursuit", kStimulusQueue);
        break;
    }
    case UCrc32::Constant("MVehicleDamaged"): {
        uint32_t vehicle = 0;
        if (!PayloadWord(message, 16, &vehicle))
            break;
        const HSIMABLE player = Services().GetFirstPlayerVehicle();
        // The test for 0 matters: without it, a message with vehicle 0 would match when there is
        // no player vehicle.
        if (player != 0 && vehicle == player)
            Services().StartVisualEffect(kDamageEffect, 1.0f, true);
        break;
    }
    default:
        break;
    }
}

void GMissionStatus::SendStimulus(const char* name, int kind)
{
    const uint32_t hash = Pellian::HashedName(name).key;
    GMissionStatusServices& services = Services();
    // The time is read once, so the mission activity and the leg receive the same stamp.
    const float now = services.GetSimTime();
    if (mMissionActivity != nullptr)
        services.ProcessStimulus(mMissionActivity, hash, now, kind);
    // The current leg is read only after the mission activity has had the stimulus. If that call
    // switches legs, the new leg receives this one.
    if (mCurrentLeg != nullptr && mCurrentLeg->GetActivity() != nullptr)
        services.ProcessStimulus(mCurrentLeg->GetActivity(), hash, now, kind);
}

// ---- the event ----

void GMissionStatus::BeginEvent(GRuntimeInstance* activity)
{
    mMissionActivity = activity;
    // Two look-ups follow each other: the activity's key finds the parameters, and the parameters'
    // collection key finds the activity whose children are read. If either fails, the method
    // returns with no constraints or legs added.
    mEventParameters = activity != nullptr ? Services().FindMissionParameters(activity->GetKey()) : nullptr;
    GRuntimeInstance* root =
        mEventParameters != nullptr
            ? GRuntimeInstance::Find(mEventParameters->GetCollectionKey(), GRuntimeInstance::kActivity)
            : nullptr;
    if (root == nullptr)
        return;
    const Attrib::Gen::gameplay& record = root->GetRecord();
    // The first pass over the children collects constraints that apply to the whole mission. A
    // child counts if it exists as a constraint instance and its collection derives from the
    // constraint template, at whatever depth.
    for (uint32_t i = 0; i < record.GetLength(GameplayKeys::kChildren); ++i) {
        const uint32_t key = record.GetU32(GameplayKeys::kChildren, i);
        GRuntimeInstance* instance = GRuntimeInstance::Find(key, GRuntimeInstance::kMissionConstraint);
        if (instance == nullptr ||
            !GRuntimeInstance::DerivesFrom(instance->GetRecord().GetCollection(), GMissionLeg::kConstraintTemplateKey))
            continue;
        auto* constraint = static_cast<GMissionConstraint*>(instance);
        // The owner is set before Arm, so that arming already finds the mission activity in place.
        constraint->SetOwner(mMissionActivity);
        constraint->Arm();
        mMissionConstraints.push_back(constraint);
    }
    // The second pass builds the legs. A leg must have the leg template as its direct parent, a
    // narrower test than the one for constraints, and it is judged by its record alone without an
    // instance. No leg becomes current here; that waits for SetMissionLeg.
    for (uint32_t i = 0; i < record.GetLength(GameplayKeys::kChildren); ++i) {
        const uint32_t key = record.GetU32(GameplayKeys::kChildren, i);
        const Attrib::Gen::gameplay child(key);
        if (child.GetCollection() != nullptr && child.GetParentKey() == GMissionLeg::kLegTemplateKey)
            mLegs.push_back(new GMissionLeg(key));
    }
}

void GMissionStatus::Update(float seconds)
{
    // A constraint without a listener is passed over. Mission-wide listeners are updated first,
    // then those of the current leg; other legs get no time.
    for (GMissionConstraint* constraint : mMissionConstraints)
        if (GListener* listener = constraint->GetListener())
            listener->Update(seconds);
    if (mCurrentLeg != nullptr)
        mCurrentLeg->UpdateListeners(seconds);
}

bool GMissionStatus::IsRenderLoading()
{
    // Without a player object the answer is false, so a missing player does not hold up loading.
    return Services().GetPlayerObject() != nullptr && Services().IsPlayerRenderPending();
}

void GMissionStatus::BeginRace()
{
    GMissionStatusServices& services = Services();
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    if (mEventParameters != nullptr) {
        position = mEventParameters->GetStartPosition();
        direction = mEventParameters->GetStartDirection();
    }
    // The player is moved only when both vectors are set. A start position of exactly (0, 0, 0)
    // counts as not set, even with a valid direction.
    if (!IsZero(position) && !IsZero(direction))
        if (ISimable* player = services.GetPlayerObject())
            services.PlaceOnGround(player, position, direction);
    if (IsHeldMission()) {
        services.HoldRendering(4);
        services.StartUiTimer(0, 1);
    }
}

// Puts the game around the mission back to normal: guidance, pursuits, cop spawning, player
// settings, triggers and HUD. Legs and constraints are not touched here and stay in their lists
// until the destructor.
void GMissionStatus::EndEvent()
{
    GMissionStatusServices& services = Services();
    DisengageGps();
    ClearMinimapTarget();
    services.EndAllPursuits();
    services.SetCopSpawnHold(false);
    services.ResetPlayerMissionSettings();
    MFlushVehicles flush(kFlushAfterMission);
    services.SendNow(&flush, Pellian::HashedName("VehicleCache").key);
    // The player's vehicle is made damageable whatever its present state, so a mission that
    // switched damage off need not restore it.
    services.SetVehicleDamageable(services.GetFirstPlayerVehicle(), true);
    services.ToggleCopCam(1);
    GTrigger::ResetAll();
    services.ResetHudMissionDisplay();
}

// ---- legs and constraints ----

void GMissionStatus::SetMissionLeg(const char* name)
{
    GMissionLeg* found = nullptr;
    for (GMissionLeg* leg : mLegs) {
        if (leg->GetActivity() != nullptr && MissionNameContains(leg->GetActivity()->GetRecord(), name)) {
            found = leg;
            break;
        }
    }
    // An unknown name changes nothing, and the current leg keeps running.
    if (found == nullptr)
        return;
    // The old leg is deactivated before the new one is armed, even when both are the same leg.
    // Naming the current leg again therefore passes through the whole switch.
    if (mCurrentLeg != nullptr)
        mCurrentLeg->Deactivate();
    mCurrentLeg = found;
    // The constraints are armed before the activity starts, so they are already in place when the
    // leg's own activity begins.
    for (GMissionConstraint* constraint : found->GetConstraints())
        constraint->Arm();
    if (auto* activity = dynamic_cast<GActivity*>(found->GetActivity()))
        activity->Start();
}

void GMissionStatus::SetConstraintActive(const char* name, bool on)
{
    GMissionConstraint* constraint = nullptr;
    for (GMissionConstraint* c : mMissionConstraints)
        if (MissionNameContains(c->GetRecord(), name)) {
            constraint = c;
            break;
        }
    // Mission-wide constraints take precedence over those of the current leg when both match.
    // Constraints of other legs cannot be reached by name here.
    if (constraint == nullptr && mCurrentLeg != nullptr)
        constraint = mCurrentLeg->FindConstraint(name);
    if (constraint == nullptr)
        return;
    if (on)
        constraint->Arm();
    else
        constraint->Disarm();
}

uint32_t GMissionStatus::FindChildKeyIn(GRuntimeInstance* activity, const char* name, int type) const
{
    if (activity == nullptr)
        return 0;
    const Attrib::Gen::gameplay& record = activity->GetRecord();
    for (uint32_t i = 0; i < record.GetLength(GameplayKeys::kChildren); ++i) {
        const uint32_t key = record.GetU32(GameplayKeys::kChildren, i);
        // Type -1 accepts a child of whatever kind and needs only its record. Any other type needs
        // an instance of that type, so a child that exists only as a record is skipped.
        if (type == -1) {
            const Attrib::Gen::gameplay child(key);
            if (MissionNameContains(child, name))
                return key;
            continue;
        }
        GRuntimeInstance* instance = GRuntimeInstance::Find(key, type);
        if (instance != nullptr && MissionNameContains(instance->GetRecord(), name))
            return instance->GetKey();
    }
    return 0;
}

uint32_t GMissionStatus::FindChildKey(const char* name, int type)
{
    if (name == nullptr || name[0] == '\0' || mEventParameters == nullptr)
        return 0;
    // The mission's own children are searched first, then all legs in list order, current or not.
    // A null root simply yields 0 and the legs are still asked.
    GRuntimeInstance* root = GRuntimeInstance::Find(mEventParameters->GetCollectionKey(), GRuntimeInstance::kActivity);
    if (const uint32_t key = FindChildKeyIn(root, name, type))
        return key;
    for (GMissionLeg* leg : mLegs)
        if (const uint32_t key = leg->FindChildKey(name, type))
            return key;
    return 0;
}

GRuntimeInstance* GMissionStatus::FindInstance(const char* name, bool alsoTriggers)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // Markers win over triggers: if "gate" matches one of each, the marker is returned even with
    // alsoTriggers set. Triggers are tried only when no marker instance was found.
    if (const uint32_t key = FindChildKey(name, GRuntimeInstance::kMarker))
        if (GRuntimeInstance* marker = GRuntimeInstance::Find(key, GRuntimeInstance::kMarker))
            return marker;
    if (!alsoTriggers)
        return nullptr;
    const uint32_t key = FindChildKey(name, GRuntimeInstance::kTrigger);
    return key != 0 ? GRuntimeInstance::Find(key, GRuntimeInstance::kTrigger) : nullptr;
}

GMissionConstraint* GMissionStatus::FindConstraintByKey(uint32_t key) const
{
    // Legs that are not current are searched too, so a key can find a constraint whose leg is
    // inactive.
    for (GMissionConstraint* constraint : mMissionConstraints)
        if (constraint->GetKey() == key)
            return constraint;
    for (GMissionLeg* leg : mLegs)
        for (GMissionConstraint* constraint : leg->GetConstraints())
            if (constraint->GetKey() == key)
                return constraint;
    return nullptr;
}

GListener* GMissionStatus::FindListener(uint32_t constraint, int listenerType) const
{
    GMissionConstraint* found = FindConstraintByKey(constraint);
    GListener* listener = found != nullptr ? found->GetListener() : nullptr;
    // The type check is what makes the static_casts in the progress queries below valid. A
    // constraint with a listener of another type gives null, like a missing constraint.
    return listener != nullptr && listener->GetType() == listenerType ? listener : nullptr;
}

// ---- minimap and route guidance ----

void GMissionStatus::SetMinimapTarget(const char* name) { mMinimapTarget = FindInstance(name, true); }

void GMissionStatus::EngageGpsToObject(ISimable* object)
{
    if (object != nullptr)
        Services().EngageGpsToObject(object, kGpsArrivalRadius, true, true);
}

void GMissionStatus::EngageGpsToInstance(const char* name)
{
    GRuntimeInstance* instance = FindInstance(name, true);
    GMissionStatusServices& services = Services();
    // With no matching marker or trigger, or no GPS, any guidance already running is left as it
    // is.
    if (instance == nullptr || !services.HasGps())
        return;
    bVector3 position{0.0f, 0.0f, 0.0f};
    instance->GetPosition(&position);
    services.EngageGpsToPoint(position, kGpsArrivalRadius, true, true);
}

void GMissionStatus::DisengageGps()
{
    if (Services().HasGps())
        Services().DisengageGps();
}

// ---- progress ----

bool GMissionStatus::GetTimerProgress(uint32_t constraint, float* elapsed, float* limit)
{
    auto* timer = static_cast<GTimerListener*>(FindListener(constraint, GListener::kTimer));
    // On false, neither output has been written.
    if (timer == nullptr)
        return false;
    *elapsed = timer->GetElapsed();
    *limit = timer->GetLimit();
    return true;
}

bool GMissionStatus::GetDamageProgress(uint32_t constraint, int* vehicle, float* current, float* limit)
{
    auto* damage = static_cast<GDamageListener*>(FindListener(constraint, GListener::kDamage));
    if (damage == nullptr)
        return false;
    // The vehicle is resolved by name and hash on each call, so the answer follows the object that
    // is present now.
    const HSIMABLE handle = GListener::ResolveVehicle(damage->GetVehicleName(), damage->GetVehicleHash(),
                                                     GListener::PlayerObject(), false);
    *vehicle = static_cast<int>(handle);
    // A car damage limit takes precedence over the hit damage limit. With a car limit of 0.5 the
    // car's damage is reported against 0.5; with a limit of 0 the hit damage and its own limit are
    // reported. The small threshold treats a near-zero limit as none.
    if (damage->GetCarDamageLimit() > 1e-6f) {
        *current = damage->GetCarDamage();
        *limit = damage->GetCarDamageLimit();
    } else {
        *current = damage->GetHitDamage();
        *limit = damage->GetHitDamageLimit();
    }
    // When the vehicle cannot be resolved the result is false although all three outputs have been
    // written. Callers must go by the result and not by changed values.
    return handle != 0;
}

bool GMissionStatus::GetDistanceProgress(uint32_t constraint, float* current, float* limit)
{
    auto* distance = static_cast<GDistanceListener*>(FindListener(constraint, GListener::kDistance));
    if (distance == nullptr)
        return false;
    *current = distance->GetLastDistance();
    *limit = distance->GetLimit();
    // The outputs are filled in either way, but the result stays false while the listener reports
    // no measurement.
    return distance->IsMeasured();
}

bool GMissionStatus::GetBountyProgress(uint32_t constraint, float* current, float* target)
{
    auto* bounty = static_cast<GBountyListener*>(FindListener(constraint, GListener::kBounty));
    if (bounty == nullptr)
        return false;
    *current = bounty->GetCollected();
    *target = static_cast<float>(bounty->GetTarget());
    // True means that the listener was found, not that the target has been reached.
    return true;
}

int GMissionStatus::GetMissionType()
{
    if (mEventParameters == nullptr)
        return 0;
    // Mission parameters answer for themselves. Other kinds of event parameters fall back to the
    // raw attribute, and to 0 when they have no attributes.
    if (auto* mission = dynamic_cast<GMissionParameters*>(mEventParameters))
        return mission->GetMissionType();
    const Attrib::Gen::gameplay* attributes = mEventParameters->GetAttributes();
    return attributes != nullptr ? attributes->GetInt(kMissionTypeKey) : 0;
}

// ---- difficulty ----

void GMissionStatus::SetDifficulty(const char* vehicle, const GMissionDifficulty* record)
{
    if (record == nullptr)
        return;
    HSIMABLE handle = 0;
    if (vehicle == nullptr || vehicle[0] == '\0') {
        // The record is copied, so the caller may discard its own afterwards. The handle stays 0,
        // which addresses the message below to vehicles on the default record.
        mDefaultDifficulty = *record;
    } else {
        const uint32_t key = UCrc32::HashString(vehicle);
        // The record is stored even if the vehicle is not present yet. In that case no message is
        // posted, but GetDifficulty already finds the record under this name. Setting the same
        // name again replaces the old values.
        mDifficulties[key] = *record;
        if (!Services().FindEncounterVehicle(key, &handle))
            return;
    }
    // MRecomputePerformance: the vehicle's handle is the message's filter word (0: every vehicle
    // on the default record).
    Pellian::Message message{UCrc32::Constant("MRecomputePerformance"), 0, sizeof(Pellian::Message), handle};
    Services().Post(&message, Pellian::HashedName("AI").key);
}

GMissionDifficulty* GMissionStatus::GetDifficulty(const char* vehicle)
{
    if (vehicle != nullptr && vehicle[0] != '\0') {
        // Uses find and not the index operator, so asking for an unknown name adds no entry. The
        // pointer returned stays valid while other vehicles are added, because std::map does not
        // move its elements, but it ends with this object.
        auto it = mDifficulties.find(UCrc32::HashString(vehicle));
        if (it != mDifficulties.end())
            return &it->second;
    }
    // Vehicles without a record of their own share this one, so a write through the returned
    // pointer affects all of them.
    return &mDefaultDifficulty;
}

const GMissionDifficulty* GMissionStatus::GetEncounterRecord(const char* name) const
{
    // The const_cast holds because GetDifficulty itself modifies nothing.
    return const_cast<GMissionStatus*>(this)->GetDifficulty(name);
}

const char* GMissionStatus::GetCharacterDisplayName(uint32_t characterKey)
{
    GRuntimeInstance* character = GRuntimeInstance::Find(characterKey, GRuntimeInstance::kCharacter);
    return character != nullptr ? character->GetTextAttribute(UCrc32::Constant("DisplayName")) : nullptr;
}

// ---- debug ----

int GMissionStatus::DrawDebug()
{
    char buffer[256];
    int described = 0;
    auto describe = [&](GMissionConstraint* constraint) {
        if (GListener* listener = constraint->GetListener()) {
            // Each description overwrites the one before in the same buffer. Only the count leaves
            // this method.
            listener->Describe(buffer, static_cast<int>(sizeof buffer));
            ++described;
        }
    };
    for (GMissionConstraint* constraint : mMissionConstraints)
        describe(constraint);
    if (mCurrentLeg != nullptr)
        for (GMissionConstraint* constraint : mCurrentLeg->GetConstraints())
            describe(constraint);
    return described;
}

bool GMissionStatus::GetConstraint(int index, float* current, float* goal) const
{
    // The order here must match the cases of the switch below. Index 2, for example, selects
    // distance listeners here and GetDistanceProgress there.
    static constexpr int kKinds[4] = {GListener::kTimer, GListener::kDamage, GListener::kDistance, GListener::kBounty};
    if (index < 0 || index >= 4)
        return false;
    auto* self = const_cast<GMissionStatus*>(this);
    auto ask = [&](GMissionConstraint* constraint) {
        GListener* listener = constraint->GetListener();
        if (listener == nullptr || listener->GetType() != kKinds[index])
            return false;
        // The progress methods take a key and look the constraint up again, so the answer comes
        // from the first constraint holding that key. The vehicle that GetDamageProgress reports
        // is dropped.
        const uint32_t key = constraint->GetKey();
        int vehicle = 0;
        switch (index) {
        case 0: return self->GetTimerProgress(key, current, goal);
        case 1: return self->GetDamageProgress(key, &vehicle, current, goal);
        case 2: return self->GetDistanceProgress(key, current, goal);
        default: return self->GetBountyProgress(key, current, goal);
        }
    };
    // A constraint of the right kind that cannot answer does not end the search. If the first
    // distance listener has no measurement yet, the next one is asked, and after the mission list
    // the current leg's constraints follow.
    for (GMissionConstraint* constraint : mMissionConstraints)
        if (ask(constraint))
            return true;
    if (mCurrentLeg != nullptr)
        for (GMissionConstraint* constraint : mCurrentLeg->GetConstraints())
            if (ask(constraint))
                return true;
    return false;
}
