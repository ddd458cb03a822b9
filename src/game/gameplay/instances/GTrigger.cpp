/*
 * Builds a trigger from its gameplay record as a world volume, a map icon and up to two visible
 * posts, then reacts to objects that enter and leave. The constructor reads the volume, then the
 * kind, whose flags steer the later switching, occupant and post code. Switching on registers and
 * enables the volume; switching off takes it out and destroys the posts. OnTrigger keeps the
 * handles of the objects inside and sends the script messages. Posts are built with their effects
 * stopped, and are placed on the ground and shown in separate steps.
 */
#include "game/gameplay/instances/GTrigger.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bMatrix.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/map/IconMarker.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/world/public/IWorld.h"
#include "game/render/world/WorldModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kRotationKey = UCrc32::Constant("Rotation");
constexpr uint32_t kRadiusKey = UCrc32::Constant("Radius");
constexpr uint32_t kDimensionsKey = UCrc32::Constant("Dimensions");
constexpr uint32_t kWidthKey = UCrc32::Constant("Width");
constexpr uint32_t kTargetActivityKey = UCrc32::Constant("TargetActivity");
constexpr uint32_t kEnterMessageKey = UCrc32::Constant("EnterMessage");
constexpr uint32_t kTriggerStimulusKey = UCrc32::Constant("TriggerStimulus");
constexpr uint32_t kModelKey = UCrc32::Constant("Model");
constexpr uint32_t kRaceFinishKey = UCrc32::Constant("racefinish");

// Templates the kind is read from.
constexpr uint32_t kEngageTemplate = UCrc32::Constant("engagetrigger");
constexpr uint32_t kCarLotTemplate = 0x73049919u;
constexpr uint32_t kChopShopTemplate = 0x4698966Bu;
constexpr uint32_t kSafeHouseTemplate = 0x326427BBu;
constexpr uint32_t kSpeedTrapTemplate = 0xB05871D3u; // "speedtrap", the speed traps' template
constexpr uint32_t kFinishLineTemplate = UCrc32::Constant("finishline");
constexpr uint32_t kEncounterTargetTemplate = UCrc32::Constant("encountertarget");
constexpr uint32_t kCheckpointTemplate = 0x76720F56u;
constexpr uint32_t kOnlineHouseTemplate = 0xC96001C3u;
constexpr uint32_t kPickUpTemplate = UCrc32::Constant("pickuptrigger");
constexpr uint32_t kOtherCashTemplate = 0xA3E939E9u;

// Shape codes of the world volume.
constexpr uint32_t kShapeBox = 1;
// The shape code goes four bits up in the volume's flags: a box gives 0x10, a cylinder 0x30.
constexpr uint32_t kShapeCylinder = 3;

constexpr uint32_t kEffectFlags = 0x8040000u;
constexpr uint32_t kEnterSenderName = UCrc32::Constant("fSender");
constexpr uint32_t kEnterElementName = UCrc32::Constant("fElement");
constexpr uint32_t kInstanceFieldType = 0x74391CC5u;
constexpr uint32_t kObjectFieldType = 0xCC99EF72u;
constexpr int kStimulusKind = 2;
// One full turn in radians.
constexpr float kTurn = 6.283185307179586f;

bool GTriggerDerives(const GRuntimeInstance& instance, uint32_t templateKey)
{
    return GRuntimeInstance::DerivesFrom(instance.GetRecord().GetCollection(), templateKey);
}

GIconMarkers* GTriggerIcons()
{
    GManager* manager = GManager::Get();
    return manager != nullptr ? &manager->GetIcons() : nullptr;
}

// The race database's current event, or null.
IEventParameters* GTriggerCurrentEvent()
{
    GRaceDatabase* database = GRaceDatabase::Get();
    return database != nullptr ? database->GetCurrentCustomRace() : nullptr;
}

// The icon type of an event: 7 for a boss race, else by the race type; 0 for none.
int GTriggerEventIconType(IEventParameters* event)
{
    // The boss test comes first, so a boss race on a circuit gets the special icon.
    if (event->IsBossRace())
        return IconMarker::kEventSpecial;
    GRaceParametersImpl* race = GRaceDatabase::AsRace(event);
    // When AsRace gives null the type counts as none, and the result is 0.
    switch (race != nullptr ? race->GetRaceType() : GRace::kRaceType_None) {
    case GRace::kRaceType_P2P:
        return IconMarker::kEventP2P;
    case GRace::kRaceType_Circuit:
        return IconMarker::kEventCircuit;
    case GRace::kRaceType_Checkpoint:
        return IconMarker::kEventCheckpoint;
    default:
        return 0;
    }
}

// A finish line builds its posts only when no event is current or it is the current event's.
bool GTriggerFinishAllowed(const GTrigger& trigger)
{
    if ((trigger.GetFlags() & GTrigger::kFinishLine) == 0)
        return true;
    IEventParameters* event = GTriggerCurrentEvent();
    return event == nullptr || GTrigger::FindRaceFinish(event) == &trigger;
}

// M must have a header and the two fields fSender and fElement; the enter, exit and inside
// messages to scripts differ only in their type.
template <class M>
void GTriggerSendPair(uint32_t key, uint32_t handle)
{
    M message;
    message.fSender = key;
    message.fElement = handle;
    Pellian::PortMessage::Send(&message.header, GameCore::Lua::PostOffice::kGameplayPort, 0);
}

} // namespace

uint32_t GTrigger::PositionKey() { return UCrc32::Constant("Position"); }

// ---- construction ----

GTrigger::GTrigger(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode)
{
    mOccupants.reserve(8);
    mEventBlock[1] = GetKey();
    // ReadVolume must run before ReadKind: it assigns mWorldTrigger.flags as a whole and would
    // undo the enabled bit that ReadKind clears for some kinds.
    ReadVolume();
    ReadKind();
}

GTrigger::~GTrigger()
{
    // The icon belongs to the manager's icon set, so it is handed back there; without a manager
    // only the pointer is dropped.
    if (mIcon != nullptr) {
        if (GIconMarkers* icons = GTriggerIcons())
            icons->Remove(mIcon);
        mIcon = nullptr;
    }
    // The effects hold addresses of the mEffects slots for their destroy callback, so they must be
    // detached before this object goes.
    DestroyPosts();
    Unregister();
    // The volume is a member of this object, so the world has to let go of it before the memory is
    // freed.
    Seam<IWorld>::Get().ReleaseTrigger(&mWorldTrigger);
}

void GTrigger::ReadVolume()
{
    const Attrib::Gen::gameplay& record = GetRecord();
    // The forward vector: (0, 0, 1) turned about the vertical axis by -Rotation.
    const float angle = -record.GetFloat(kRotationKey) / 360.0f * kTurn;
    // A Rotation of 90 gives an angle of a quarter turn backwards, s = -1 and c = 0: the direction
    // is (-1, 0, 0) and the x axis (0, 0, 1).
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    mDirection = bVector3{s, 0.0f, c};
    mWorldTrigger.zAxis = mDirection;
    mWorldTrigger.xAxis = bVector3{c, 0.0f, -s};

    float authored[3];
    record.GetVector3(PositionKey(), authored);
    // Authored (10, 20, 5) lands at (-20, 5, 10), the same mapping that markers use.
    mWorldTrigger.position = bVector3{-authored[1], authored[2], authored[0]};

    uint32_t shape;
    // Radius wins over Dimensions, and Dimensions over Width. A record with none of them still
    // gets a box, from whatever GetFloat returns for the missing width.
    if (record.GetLength(kRadiusKey) != 0) {
        const float r = record.GetFloat(kRadiusKey);
        shape = kShapeCylinder;
        // The extents are full sizes: a radius of 5 gives 10 in each direction.
        mWorldTrigger.width = mWorldTrigger.height = mWorldTrigger.depth = 2.0f * r;
        mWorldTrigger.radius = r;
    } else if (float d[3]; record.GetVector3(kDimensionsKey, d)) {
        // Authored (along, across, up): across is the world x extent, along the forward one.
        shape = kShapeBox;
        mWorldTrigger.width = d[1];
        mWorldTrigger.height = d[2];
        mWorldTrigger.depth = d[0];
        // The radius is half the diagonal of the floor plan and leaves the height out. Dimensions
        // (4, 6, 3) give width 6, height 3, depth 4 and a radius of sqrt(4 + 9), about 3.6.
        mWorldTrigger.radius = std::sqrt((d[0] * 0.5f) * (d[0] * 0.5f) + (d[1] * 0.5f) * (d[1] * 0.5f));
    } else {
        const float w = record.GetFloat(kWidthKey);
        shape = kShapeBox;
        mWorldTrigger.width = w;
        mWorldTrigger.height = 50.0f;
        mWorldTrigger.depth = 1.0f;
        // The 0.25 is half the depth of 1, squared. A width of 10 gives sqrt(25 + 0.25), about
        // 5.02.
        mWorldTrigger.radius = std::sqrt((w * 0.5f) * (w * 0.5f) + 0.25f);
    }
    mWorldTrigger.flags = (shape << 4) | kWorldFlags;
    // The volume points into this object, so a trigger must stay at its address for as long as the
    // world knows the volume.
    mWorldTrigger.eventType = mEventBlock;
    mWorldTrigger.eventBytes = sizeof(mEventBlock);
}

// mIcon stays null when there is no manager or no icon could be added, so callers test it
// afterwards.
void GTrigger::MakeIcon(int iconType, uint32_t colour, const char* iconName)
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return;
    float authored[3];
    GetRecord().GetVector3(PositionKey(), authored);
    // The icon takes the authored axes unchanged, not the rearranged world position of the volume.
    mIcon = manager->AddIconMarker(iconType, bVector3{authored[0], authored[1], authored[2]}, 0.0f, false);
    if (mIcon == nullptr)
        return;
    mIcon->colour = colour;
    mIcon->iconName = bStringHash(iconName);
    // A trigger's icon starts shown; the kinds below hide it again.
    mIcon->SetFlags(IconMarker::kVisibleBits, true);
}

// The templates are tried in order and the first match decides, so a record that derives from two
// of them gets the earlier kind. A record that matches none keeps its volume but gets no kind flag
// and no icon.
void GTrigger::ReadKind()
{
    const Attrib::Gen::gameplay& record = GetRecord();
    if (GTriggerDerives(*this, kEngageTemplate)) {
        SetSubclassFlags(kEventTrigger, true);
        GRaceDatabase* database = GRaceDatabase::Get();
        IEventParameters* event =
            database != nullptr ? database->FindByCollectionKey(record.GetU32(kTargetActivityKey)) : nullptr;
        // The trigger keeps its kEventTrigger flag even when its target event is unknown or has no
        // icon type; only the icon is left out.
        if (event == nullptr)
            return;
        const int type = GTriggerEventIconType(event);
        if (type == 0)
            return;
        MakeIcon(type, 0, "MINIMAP_ICON_EVENT");
        // The event key on the icon leads from the map back to the event.
        if (mIcon != nullptr)
            mIcon->userWord = event->GetEventKey();
        return;
    }
    if (GTriggerDerives(*this, kCarLotTemplate)) {
        SetSubclassFlags(kCarLot, true);
        MakeIcon(IconMarker::kCarLot, 0xFF00A0C6u, "MINIMAP_ICON_CAR_LOT");
        return;
    }
    if (GTriggerDerives(*this, kChopShopTemplate)) {
        SetSubclassFlags(kChopShop, true);
        MakeIcon(IconMarker::kChopShop, 0xFFF0C000u, "MINIMAP_ICON_CHOP_SHOP");
        return;
    }
    if (GTriggerDerives(*this, kSafeHouseTemplate)) {
        SetSubclassFlags(kSafeHouse, true);
        MakeIcon(IconMarker::kSafeHouse, 0xFF66BA44u, "MINIMAP_ICON_SAFE_HOUSE");
        return;
    }
    if (GTriggerDerives(*this, kSpeedTrapTemplate)) {
        SetSubclassFlags(kSpeedTrap, true);
        const bool plain = record.GetBool(kSpeedTrapIconKey);
        MakeIcon(plain ? IconMarker::kSpeedTrap : IconMarker::kSpeedTrapHidden, 0xFFF29010u, "MINIMAP_ICON_SPEEDTRAP");
        // MakeIcon has just set the visible bits, so the hidden kind has to take kShown off again
        // afterwards.
        if (!plain && mIcon != nullptr) {
            mIcon->SetFlags(IconMarker::kShown, false);
            mIcon->SetFlags(IconMarker::kShowOnCreate, true);
        }
        return;
    }
    // Finish lines and encounter targets share one flag, and neither gets an icon.
    if (GTriggerDerives(*this, kFinishLineTemplate) || GTriggerDerives(*this, kEncounterTargetTemplate)) {
        SetSubclassFlags(kFinishLine, true);
        return;
    }
    // Remembers the kinds whose icon is hidden at the end; checkpoints take the same switch-off
    // path but are not among them.
    bool cash = false;
    if (GTriggerDerives(*this, kCheckpointTemplate)) {
        SetSubclassFlags(kCheckpoint | kBarrierPosts, true);
        MakeIcon(IconMarker::kCheckpoint, 0xFFF29010u, "MINIMAP_ICON_CHECKPOINT");
    } else if (GTriggerDerives(*this, kOnlineHouseTemplate)) {
        SetSubclassFlags(kCashKind, true);
        MakeIcon(IconMarker::kOnline, 0xFFFFFFFFu, "MINIMAP_ICON_ONLINE_HOUSE");
        cash = true;
    } else if (GTriggerDerives(*this, kPickUpTemplate)) {
        SetSubclassFlags(kCashKind, true);
        MakeIcon(IconMarker::kOnline, 0xFFFFFFFFu, "MINIMAP_ICON_DOLLAR_SIGN");
        cash = true;
    } else if (GTriggerDerives(*this, kOtherCashTemplate)) {
        SetSubclassFlags(kCashKind, true);
        cash = true;
    } else {
        return;
    }
    // Checkpoints and the cash kinds wait out of the world until they are switched on.
    Unregister();
    // Leaving the world and losing the enabled bit are separate steps, and SwitchOn reverses both.
    mWorldTrigger.flags &= ~WTrigger::kEnabled;
    DestroyPosts();
    ShowModels(false);
    mEnabled = 0;
    // A checkpoint's icon keeps its visible bits, yet IsShownOnHud stays false while the trigger
    // is out of the world.
    if (cash && mIcon != nullptr)
        mIcon->SetFlags(IconMarker::kVisibleBits, false);
}

// ---- the world volume ----

void GTrigger::Register()
{
    // mInWorld keeps the calls paired, so switching on twice registers the volume once.
    if (mInWorld != 0)
        return;
    Seam<IWorld>::Get().RegisterTrigger(&mWorldTrigger);
    mInWorld = 1;
}

void GTrigger::Unregister()
{
    if (mInWorld == 0)
        return;
    Seam<IWorld>::Get().UnregisterTrigger(&mWorldTrigger);
    mInWorld = 0;
}

void GTrigger::SetPosition(const bVector3& position, const bVector3& direction)
{
    mWorldTrigger.position = position;
    // Only the horizontal part of the direction counts: (3, 7, 4) has length 5 and gives (0.6, 0,
    // 0.8) with x axis (0.8, 0, -0.6). A direction that points straight up or down has length 0
    // and leaves the old facing, which avoids a division by zero.
    const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    if (length > 0.0f) {
        mDirection = bVector3{direction.x / length, 0.0f, direction.z / length};
        mWorldTrigger.zAxis = mDirection;
        mWorldTrigger.xAxis = bVector3{mDirection.z, 0.0f, -mDirection.x};
    }
    // The world is told last, when position and axes are both up to date.
    Seam<IWorld>::Get().MoveTrigger(&mWorldTrigger);
}

bool GTrigger::IsPointInside(ISimable* object, const bVector3& point) const
{
    // A switched-off trigger contains nothing, whatever its volume covers.
    if (mEnabled == 0 || object == nullptr)
        return false;
    return Seam<IWorld>::Get().IsPointInTrigger(mWorldTrigger, object->GetRigidBody(), object->GetHandle(), point);
}

// ---- switching ----

void GTrigger::SwitchOn()
{
    Register();
    mWorldTrigger.flags |= WTrigger::kEnabled;
    // Barrier posts need ground under them, so they are left to RefreshPosts and OnSectionChanged,
    // which check for it.
    if ((GetFlags() & kBarrierPosts) == 0)
        BuildPosts();
    ShowModels(true);
    mEnabled = 1;
}

void GTrigger::Activate()
{
    // The request is counted before the early return, so that each AddActivation(false) has a
    // request to take back. Cash kinds are counted but not switched on here, and a trigger already
    // on is left as it is.
    ++mActivations;
    if ((GetFlags() & kCashKind) != 0 || mEnabled != 0)
        return;
    SetTriggerEnabled(true);
}

void GTrigger::Deactivate() { SetTriggerEnabled(false); }

void GTrigger::AddActivation(bool on)
{
    if (on) {
        Activate();
        return;
    }
    // The count stops at 0. After two requests the first release leaves 1 and the trigger stays
    // on; the second brings 0 and switches it off.
    if (mActivations > 0)
        --mActivations;
    if (mActivations <= 0)
        Deactivate();
}

void GTrigger::SetEnabled(bool on)
{
    if (on) {
        SwitchOn();
        return;
    }
    // mActivations is not touched, so the count of requests survives a direct switch.
    Unregister();
    mWorldTrigger.flags &= ~WTrigger::kEnabled;
    DestroyPosts();
    ShowModels(false);
    mEnabled = 0;
}

void GTrigger::ToggleShown(GTrigger* trigger, bool showIcon)
{
    if (trigger == nullptr)
        return;
    // The current state is read from mInWorld, not from the icon, so the toggle also works for a
    // trigger without one.
    if (trigger->mInWorld != 0) {
        trigger->SetEnabled(false);
        // The highlight goes too, but switching on again does not bring it back.
        if (trigger->mIcon != nullptr)
            trigger->mIcon->SetFlags(IconMarker::kVisibleBits | IconMarker::kHighlighted, false);
    } else {
        trigger->SwitchOn();
        if (showIcon && trigger->mIcon != nullptr)
            trigger->mIcon->SetFlags(IconMarker::kVisibleBits, true);
    }
    RefreshAll();
}

// ---- occupants ----

void GTrigger::OnTrigger(ISimable* object, int kind)
{
    if (object == nullptr)
        return;
    const HSIMABLE handle = object->GetHandle();
    // Occupants are kept as handles, not pointers, so an object that has gone leaves no dangling
    // pointer in the list.
    auto at = std::find(mOccupants.begin(), mOccupants.end(), handle);
    const bool inside = at != mOccupants.end();
    const uint16_t flags = GetFlags();
    // Kind 2 is leaving. The exit message depends on the record's flag alone and goes out even for
    // an object that was not in the list.
    if (kind == 2) {
        if (inside)
            mOccupants.erase(at);
        if (GetRecord().GetBool(kExitMessageKey))
            GTriggerSendPair<GameCore::Lua::Messages::MTriggerExit>(GetKey(), handle);
        if ((flags & kFinishLine) != 0 && (flags & (kCheckpoint | kPostsSuppressed)) != 0 && mOccupants.empty()) {
            // The flag has to be cleared before ShowPosts, which starts nothing while it is set.
            // mVisualsShown brings back the state last asked for.
            SetSubclassFlags(kPostsSuppressed, false);
            ShowPosts(mVisualsShown != 0);
        }
        if ((flags & kBarrierPosts) != 0) {
            if (mIcon != nullptr)
                mIcon->SetFlags(IconMarker::kVisibleBits, false);
            DestroyPosts();
        }
        return;
    }
    if (kind != 1)
        return;
    if (!inside) {
        // The list is tested before the new handle goes in, so only the first object to enter
        // stops the effects. The models stay visible.
        if ((flags & (kFinishLine | kCheckpoint)) != 0 && (flags & kPostsSuppressed) == 0 && mOccupants.empty()) {
            StartEffects(false);
            SetSubclassFlags(kPostsSuppressed, true);
        }
        mOccupants.push_back(handle);
        SendEnterMessage(object);
        // The stimulus reaches the sequencer of each active activity, and only on a real entry,
        // not on repeated reports from an object already inside.
        const char* stimulus = GetRecord().GetText(kTriggerStimulusKey);
        if (stimulus[0] != '\0') {
            const uint32_t key = UCrc32::HashString(stimulus);
            const float now = Sim::GetTime();
            for (GInstanceIterator<GActivity> it; it.IsValid(); it.Advance()) {
                if (it->IsActive() && it->GetSequencer() != nullptr)
                    it->GetSequencer()->Input(key, now, 0u, kStimulusKind);
            }
        }
    }
    // This stands outside the entry block, so it is sent for each kind 1 call, the first one
    // included.
    GTriggerSendPair<GameCore::Lua::Messages::MTriggerInside>(GetKey(), handle);
}

// Fills the argument block in two passes: the first refuses a layout that does not fit, the second
// writes without further bounds checks. False means that the buffer was not touched.
bool GTrigger::BuildEnterMessage(const GameCore::Lua::MessageDescriptor& type, uint32_t senderKey, uint32_t handle,
                                 uint8_t* buffer, size_t bufferBytes)
{
    if (buffer == nullptr || bufferBytes < 8)
        return false;
    // The argument block: type, port, then each field 8 bytes before its place in the record.
    constexpr size_t kRecordHeaderShift = 8;
    size_t end = 8;
    for (uint32_t i = 0; i < type.fieldCount; ++i) {
        const GameCore::Lua::MessageFieldDescriptor& field = type.fields[i];
        // Offsets below 16 would land on the type and port words. A field at offset 16 with size 4
        // goes to bytes 8 to 11.
        if (field.offset < 16)
            return false;
        end = std::max(end, size_t(field.offset) - kRecordHeaderShift + field.size);
    }
    // The declared size is taken without the shift, so a type can need more room than its last
    // field does.
    end = std::max(end, size_t(type.size));
    if (end > bufferBytes)
        return false;
    // Fields that match neither the sender nor the element stay zero.
    std::memset(buffer, 0, bufferBytes);
    const uint32_t port = GameCore::Lua::PostOffice::kGameplayPort;
    std::memcpy(buffer, &type.type, 4);
    std::memcpy(buffer + 4, &port, 4);
    for (uint32_t i = 0; i < type.fieldCount; ++i) {
        const GameCore::Lua::MessageFieldDescriptor& field = type.fields[i];
        uint8_t* at = buffer + field.offset - kRecordHeaderShift;
        // Name, type and size must all match, so a field that merely shares the name is not filled
        // with a key of the wrong kind.
        if (field.nameHash == kEnterSenderName && field.typeId == kInstanceFieldType && field.size == 4)
            std::memcpy(at, &senderKey, 4);
        else if (field.nameHash == kEnterElementName && field.typeId == kObjectFieldType && field.size == 4)
            std::memcpy(at, &handle, 4);
    }
    return true;
}

void GTrigger::SendEnterMessage(ISimable* object)
{
    const char* name = GetRecord().GetText(kEnterMessageKey);
    if (name[0] == '\0')
        return;
    const GameCore::Lua::MessageDescriptor* type = GameCore::Lua::FindMessageDescriptor(UCrc32::HashString(name));
    // A message name that is unknown or has no function is passed over, and the rest of the entry
    // goes on.
    if (type == nullptr || type->function == nullptr)
        return;
    alignas(8) uint8_t buffer[kEnterMessageBytes];
    if (BuildEnterMessage(*type, GetKey(), object->GetHandle(), buffer, sizeof(buffer)))
        type->function(buffer, true);
}

void GTrigger::ResetAll()
{
    // The occupants are dropped without exit messages, so an object still inside counts as a new
    // entry at its next report.
    for (GInstanceIterator<GTrigger> it; it.IsValid(); it.Advance()) {
        it->DestroyPosts();
        it->mOccupants.clear();
    }
}

// ---- posts ----

void GTrigger::OnEffectDestroyed(void* user)
{
    // `user` is the address of an mEffects slot. Clearing it when the effect goes by itself keeps
    // DestroyPosts from releasing it again.
    if (user != nullptr)
        *static_cast<IParticleEffect**>(user) = nullptr;
}

void GTrigger::DestroyPosts()
{
    for (int i = 0; i < 2; ++i) {
        if (mEffects[i] != nullptr) {
            // The callback is taken off first, so stopping and releasing cannot call back into the
            // slot.
            mEffects[i]->SetDestroyCallback(nullptr, nullptr);
            mEffects[i]->Stop();
            mEffects[i]->Release();
            mEffects[i] = nullptr;
        }
        delete mModels[i];
        mModels[i] = nullptr;
        // A w of 0 marks a post point as unused; BuildPosts sets 1 for those it needs.
        mPostPoints[i] = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
}

void GTrigger::BuildPosts()
{
    // Starting from empty slots means a rebuild cannot leak the earlier effects and models, and a
    // single post leaves the second point unused.
    DestroyPosts();
    const char* effectName = GetRecord().GetText(kEffectNameKey);
    const char* modelName = GetRecord().GetText(kModelKey);
    if (effectName[0] == '\0' && modelName[0] == '\0')
        return;
    const bVector3& p = mWorldTrigger.position;
    const float h = GetRecord().GetFloat(kPostSpacingKey);
    // The value is the distance from the centre to each post: with direction (0, 0, 1) and 5, the
    // posts stand at x - 5 and x + 5. A value of 0 or less gives one post in the middle.
    if (h > 0.0f) {
        // side = up x direction, scaled by the half spacing.
        const bVector3 side{mDirection.z * h, 0.0f, -mDirection.x * h};
        mPostPoints[0] = bVector4{p.x - side.x, p.y - side.y, p.z - side.z, 1.0f};
        mPostPoints[1] = bVector4{p.x + side.x, p.y + side.y, p.z + side.z, 1.0f};
    } else {
        mPostPoints[0] = bVector4{p.x, p.y, p.z, 1.0f};
    }
    for (int i = 0; i < 2; ++i) {
        if (mPostPoints[i].w == 0.0f)
            continue;
        const bVector3 at{mPostPoints[i].x, mPostPoints[i].y, mPostPoints[i].z};
        if (effectName[0] != '\0') {
            mEffects[i] = Seam<IRenderer>::Get().CreateParticleEffect(UCrc32::HashString(effectName), kEffectFlags);
            if (mEffects[i] != nullptr) {
                // Facing against the direction: z axis = -direction, x axis = up x z.
                bMatrix4 m{};
                m.v0 = bVector4{-mDirection.z, 0.0f, mDirection.x, 0.0f};
                m.v1 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
                m.v2 = bVector4{-mDirection.x, 0.0f, -mDirection.z, 0.0f};
                m.v3 = bVector4{at.x, at.y, at.z, 1.0f};
                mEffects[i]->Place(m, false);
                // New effects wait stopped until StartEffects(true), so building posts does not
                // show them.
                mEffects[i]->Stop();
                // The callback gets the slot's own address, which stays valid because the trigger
                // does not move.
                mEffects[i]->SetDestroyCallback(&GTrigger::OnEffectDestroyed, &mEffects[i]);
            }
        }
        if (modelName[0] != '\0')
            mModels[i] = Seam<ICarRender>::Get().CreateWorldModel(UCrc32::HashString(modelName), at);
    }
}

void GTrigger::ShowModels(bool show)
{
    for (WorldModel* model : mModels)
        if (model != nullptr)
            model->SetVisible(show);
}

void GTrigger::StartEffects(bool start)
{
    for (IParticleEffect* effect : mEffects)
        if (effect != nullptr) {
            if (start)
                effect->Start();
            else
                effect->Stop();
        }
}

void GTrigger::ShowPosts(bool show)
{
    // The wish is stored even while the posts are suppressed, so that OnTrigger and RefreshPosts
    // can restore it later.
    mVisualsShown = show ? 1 : 0;
    if (show) {
        if ((GetFlags() & kPostsSuppressed) == 0) {
            StartEffects(true);
            ShowModels(true);
        }
        // Done for suppressed posts as well, so they already stand correctly when they come back.
        PlacePostsOnGround();
        return;
    }
    // Hiding also ends the suppression, so the next ShowPosts(true) takes effect at once.
    SetSubclassFlags(kPostsSuppressed, false);
    StartEffects(false);
    ShowModels(false);
}

// Sets each used post on the ground below it and reports whether all of them found some. Without
// any post the result is false too.
bool GTrigger::PlacePostsOnGround()
{
    bool all = true;
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        if (mPostPoints[i].w <= 0.0f)
            continue;
        any = true;
        const bVector3 at{mPostPoints[i].x, mPostPoints[i].y, mPostPoints[i].z};
        float height = 0.0f;
        bVector3 normal{0.0f, 1.0f, 0.0f};
        if (!Seam<IWorld>::Get().FindGround(at, &height, &normal)) {
            // One miss fails the whole result, but the other post is still placed.
            all = false;
            continue;
        }
        // The found height is stored, so the next search starts from there and not from the
        // authored height.
        mPostPoints[i].y = height;
        bMatrix4 m{};
        m.v0 = bVector4{-mDirection.z, 0.0f, mDirection.x, 0.0f};
        m.v1 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
        m.v2 = bVector4{-mDirection.x, 0.0f, -mDirection.z, 0.0f};
        m.v3 = bVector4{at.x, height, at.z, 1.0f};
        if (mEffects[i] != nullptr)
            mEffects[i]->Place(m, false);
        if (mModels[i] != nullptr) {
            // Models stand along the world axes; only the effects turn with the trigger's
            // direction.
            m.v0 = bVector4{1.0f, 0.0f, 0.0f, 0.0f};
            m.v2 = bVector4{0.0f, 0.0f, 1.0f, 0.0f};
            mModels[i]->SetMatrix(m);
        }
    }
    return any && all;
}

void GTrigger::RefreshPosts()
{
    // The old posts go first, so a finish line that the current event does not use ends up with
    // none.
    DestroyPosts();
    if (!GTriggerFinishAllowed(*this))
        return;
    // Cleared before ShowPosts below, which would otherwise keep the rebuilt effects stopped.
    SetSubclassFlags(kPostsSuppressed, false);
    if ((GetFlags() & kBarrierPosts) == 0) {
        BuildPosts();
        ShowPosts(mVisualsShown != 0);
        return;
    }
    // Barrier posts: only where the ground lies under every post point.
    BuildPosts();
    // If the ground is missing under even one post, both are removed, so no half barrier is left
    // standing.
    if (!PlacePostsOnGround()) {
        DestroyPosts();
        return;
    }
    ShowPosts(mVisualsShown != 0);
}

// The posts of all visited triggers are rebuilt because a change of the current event can turn a
// finish line on or off; the icons follow once at the end.
void GTrigger::RefreshAll()
{
    for (GInstanceIterator<GTrigger> it; it.IsValid(); it.Advance())
        it->RefreshPosts();
    if (GManager* manager = GManager::Get())
        manager->RefreshIcons();
}

void GTrigger::OnSectionChanged(int section, bool loaded)
{
    // The mask limits the walk to triggers with barrier posts, the kind that depends on loaded
    // ground.
    for (GInstanceIterator<GTrigger> it(kBarrierPosts); it.IsValid(); it.Advance()) {
        GTrigger* trigger = it.Get();
        IconMarker* icon = trigger->mIcon;
        // The trigger's section is known only through its icon, so one without an icon is passed
        // over.
        if (icon == nullptr || (icon->visibleSection != section && icon->streamingSection != section))
            continue;
        if (!loaded) {
            icon->SetFlags(IconMarker::kVisibleBits, false);
            trigger->DestroyPosts();
            continue;
        }
        // A trigger that is switched off gets no posts when its section loads; mInWorld tells the
        // two apart.
        if (trigger->mInWorld == 0 || !GTriggerFinishAllowed(*trigger))
            continue;
        trigger->BuildPosts();
        // Icon, models and effects appear together, and only once each post has ground.
        if (trigger->PlacePostsOnGround()) {
            trigger->ShowModels(true);
            trigger->StartEffects(true);
            icon->SetFlags(IconMarker::kVisibleBits, true);
        }
    }
}

// ---- icon ----

bool GTrigger::IsShownOnHud() const
{
    // All three must hold: a visible icon of a trigger outside the world is not reported.
    return mInWorld != 0 && mIcon != nullptr && mIcon->Has(IconMarker::kVisibleBits);
}

void GTrigger::ShowIcon()
{
    if (mIcon != nullptr)
        mIcon->SetFlags(IconMarker::kVisibleBits, true);
}

void GTrigger::HideIcon()
{
    if (mIcon != nullptr)
        mIcon->SetFlags(IconMarker::kVisibleBits, false);
}

// The pointer leads into the icon itself, so it is valid only while the icon exists.
uint8_t* GTrigger::GetWorldIconRecord() { return mIcon != nullptr ? &mIcon->kind : nullptr; }

// Null covers three cases: no event, an event without attributes, and a finish key of 0.
GTrigger* GTrigger::FindRaceFinish(IEventParameters* event)
{
    const Attrib::Gen::gameplay* attributes = event != nullptr ? event->GetAttributes() : nullptr;
    if (attributes == nullptr)
        return nullptr;
    const uint32_t key = attributes->GetU32(kRaceFinishKey);
    return key != 0 ? static_cast<GTrigger*>(GRuntimeInstance::FindTrigger(key)) : nullptr;
}
