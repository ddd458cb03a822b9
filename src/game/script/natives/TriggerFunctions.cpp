// Script functions about the open world's triggers, markers, activities and characters: engaging
// events and menu zones, trigger state and icons, warps, what the gameplay manager allows, where
// free roaming starts, running and suspending activities, spawning characters and scene markers.
#include "game/camera/public/ICameras.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/SimServices.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderWorld.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/script/natives/NativeSupport.h"

namespace GameCore::Lua::Natives {

namespace {

// Kinds of runtime instance. HasPlace accepts this one and the marker kind below, while TriggerOf
// looks up this one alone.
constexpr int kTrigger = 4;
constexpr int kMarker = 5;
// The attribute holds the key of an event. EnterEngagableTrigger takes 0 as no event.
constexpr uint32_t kTargetEvent = 0x277566F3;
constexpr uint32_t kZoneEventName = 0x2241F4CD;
constexpr uint32_t kMarkerMode = 0x6A8B0E4F;
constexpr uint32_t kMarkerKeys = 0xFCA0555F;
// One of the three bits is enough for IsActiveMenuGate to go on to its second test.
constexpr uint32_t kMenuGateFlags = 0x8000 | 0x2000 | 0x4000;
constexpr uint8_t kEngageIcon = 8;
// Two bits of the icon record's second byte, set and cleared together. The byte's other bits
// belong to other uses and must be kept.
constexpr uint8_t kIconShown = 1 | 2;
constexpr uint32_t kWorldModelFlags = 0x10;
constexpr uint32_t kWarpLoadingScreen = 0xE469857C;
// For example, 60 mph becomes 60 * 0.44703 = 26.8 metres per second.
constexpr float kMphToMetresPerSecond = 0.44703f;
constexpr int kSplitScreenStart = 1;

// Accepts null and answers false for it, so SpawnCharacter can test its place in one step.
bool HasPlace(GRuntimeInstance* instance)
{
    return instance != nullptr && (instance->GetType() == kTrigger || instance->GetType() == kMarker);
}

// Looks for a trigger under the instance's key instead of using the instance itself, so one whose
// key names no trigger gives null.
GRuntimeInstance* TriggerOf(GRuntimeInstance* instance)
{
    return instance != nullptr ? Seam<IGameplay>::Get().FindRuntimeInstanceOfKind(instance->GetKey(), kTrigger)
                               : nullptr;
}

// The menu zones of the first local player's HUD, or null.
IMenuZoneTrigger* PlayerMenuZones()
{
    IPlayer* player = FirstLocalPlayer();
    UCOM::Object* hud = player != nullptr ? player->GetHud() : nullptr;
    return hud != nullptr ? FindOn<IMenuZoneTrigger>(hud) : nullptr;
}

// Moves the world streamer to the instance, waits until it has loaded, and only then puts the cars
// on the ground. Placing them earlier would set them down in a region that may not be loaded yet.
void Warp(GRuntimeInstance* instance)
{
    if (instance == nullptr)
        return;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    instance->GetPosition(&position);
    instance->GetDirection(&direction);
    IRenderWorld& world = Seam<IRenderWorld>::Get();
    world.ClearStreamerMemoryBorrower();
    Sim::SetStream(position, false);
    // When the destination is already loaded, no loading screen is requested and the cars are
    // placed at once.
    if (world.IsStreamerLoading()) {
        // The loading screen stays requested while the blocking frames load the destination.
        LoadingMonitor::Screen screen(kWarpLoadingScreen, "Game_WarpPlayerToMarker");
        // Nothing but the streamer's answer ends this loop, so the blocking frames must keep the
        // loading going. The function does not return before that.
        while (world.IsStreamerLoading())
            ServiceBlockingFrame();
    }
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRaceStatus* race = gameplay.RaceStatus();
    if (Sim::GetStartMode() == kSplitScreenStart) {
        // At most two racers are placed, each at its own start derived from the instance. Without
        // a race the loop makes no pass, and the return below still keeps the single-player
        // placement from running.
        for (int i = 0; race != nullptr && i < 2 && i < race->GetRacerCount(); ++i) {
            IRacerInfo* racer = race->GetRacer(i);
            ISimable* object = racer != nullptr ? racer->GetSimable() : nullptr;
            bVector3 start{0.0f, 0.0f, 0.0f};
            bVector3 heading{0.0f, 0.0f, 0.0f};
            gameplay.GetSplitScreenStart(instance, i, &start, &heading);
            if (IVehicle* vehicle = object != nullptr ? FindSibling<IVehicle>(object) : nullptr)
                vehicle->PlaceOnGround(start, heading, true);
            // The start is recorded even for a racer that has no vehicle to place.
            if (racer != nullptr)
                racer->SetStartPosition(start, heading);
        }
        return;
    }
    // Outside split screen only the first local player's car moves, to the instance's own position
    // and direction. No start position is recorded here.
    IPlayer* player = FirstLocalPlayer();
    ISimable* object = player != nullptr ? player->GetSimable() : nullptr;
    if (IVehicle* vehicle = object != nullptr ? FindSibling<IVehicle>(object) : nullptr)
        vehicle->PlaceOnGround(position, direction, true);
}

} // namespace

// Starts an activity from the beginning, whether or not it is running already. Event parameters
// are found by the activity's key, and an activity that has none skips their preparation.
void ActivityRun(GRuntimeInstance* activity)
{
    if (activity == nullptr)
        return;
    if (GRaceParameters* parameters = Seam<IGameplay>::Get().FindEventParameters(activity->GetKey()))
        parameters->PrepareForStart();
    // The order matters: the activity is stopped before its script table is reset, so it does not
    // run on a table that is being replaced, and it starts again with the fresh one.
    activity->StopActivity();
    activity->ResetScriptTable();
    activity->StartActivity(Sim::GetTime());
}

// Makes only the stop call. The script table is not reset here but by the next ActivityRun.
void ActivitySuspend(GRuntimeInstance* activity)
{
    if (activity != nullptr)
        activity->StopActivity();
}

// Follows a chain from instance to trigger, to the event key in its attribute, to the event's
// parameters, and posts that event's key. If a link is missing, nothing is posted.
void EnterEngagableTrigger(GRuntimeInstance* instance)
{
    GRuntimeInstance* trigger = TriggerOf(instance);
    const uint32_t target = trigger != nullptr ? uint32_t(trigger->GetIntAttribute(kTargetEvent)) : 0u;
    GRaceParameters* event = target != 0 ? Seam<IGameplay>::Get().FindEventParameters(target) : nullptr;
    if (event != nullptr)
        EventSys::Post<EEnterEngagableTrigger>(0, event->GetEventKey());
}

// The instance plays no part: the zone left is whichever one the first local player's HUD is in.
void ExitMenuZone(GRuntimeInstance* ignored)
{
    (void)ignored;
    if (IMenuZoneTrigger* zones = PlayerMenuZones())
        zones->ExitZone();
}

void ExitGateZone(GRuntimeInstance* ignored, const char* a, const char* b)
{
    (void)a, (void)b;
    ExitMenuZone(ignored);
}

void EnterGateZone(GRuntimeInstance* ignored, const char* a, const char* b)
{
    (void)ignored;
    // Null texts become empty ones here, so the HUD receives two valid strings.
    if (IMenuZoneTrigger* zones = PlayerMenuZones())
        zones->EnterZone(a != nullptr ? a : "", b != nullptr ? b : "");
}

// Records the zone's event name and then takes one of two routes. With menu zones on the HUD, the
// HUD decides whether the event is engagable, and a selection event is posted. Without them, the
// instance's icon decides and nothing is posted.
void DoZoneMenuAction(GRuntimeInstance* instance)
{
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr || instance == nullptr)
        return;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const char* name = instance->GetTextAttribute(kZoneEventName);
    if (name == nullptr)
        name = "";
    // Stored before the selection event is posted, so the name is in place when that event is
    // handled.
    gameplay.SetChosenZoneEvent(name);
    if (IMenuZoneTrigger* zones = PlayerMenuZones()) {
        if (zones->IsEngageZone())
            gameplay.SetSelectedEngagableEvent(name);
        EventSys::Post<ESelectEngagableTrigger>(0);
        return;
    }
    // Reached only when the player's HUD offers no menu zones. The first byte of the icon record
    // then tells whether this is an engage icon.
    const uint8_t* icon = instance->GetWorldIconRecord();
    if (icon != nullptr && icon[0] == kEngageIcon)
        gameplay.SetSelectedEngagableEvent(name);
}

void ResetTrigger(GRuntimeInstance* trigger)
{
    if (trigger != nullptr)
        trigger->ResetActivation();
}

void ShowTriggerIcon(GRuntimeInstance* trigger)
{
    // Only the two shown bits change: 0x84 becomes 0x87, and HideTriggerIcon turns it back into
    // 0x84. Repeating either call changes nothing more.
    if (uint8_t* icon = trigger != nullptr ? trigger->GetWorldIconRecord() : nullptr)
        icon[1] = uint8_t(icon[1] | kIconShown);
}

void HideTriggerIcon(GRuntimeInstance* trigger)
{
    if (uint8_t* icon = trigger != nullptr ? trigger->GetWorldIconRecord() : nullptr)
        icon[1] = uint8_t(icon[1] & ~kIconShown);
}

// Goes through TriggerOf, so an instance that leads to no trigger is ignored. The icon functions
// above work on the given instance directly.
void EnableTrigger(GRuntimeInstance* instance, bool on)
{
    if (GRuntimeInstance* trigger = TriggerOf(instance))
        trigger->SetTriggerEnabled(on);
}

// Two conditions must hold: the trigger carries a menu gate flag, and the gameplay manager reports
// its icon record as active.
bool IsActiveMenuGate(GRuntimeInstance* trigger)
{
    if (trigger == nullptr || (trigger->GetTriggerFlags() & kMenuGateFlags) == 0)
        return false;
    const uint8_t* icon = trigger->GetWorldIconRecord();
    return icon != nullptr && Seam<IGameplay>::Get().IsActiveGateRecord(icon);
}

void WarpPlayerToMarker(GRuntimeInstance* instance) { Warp(instance); }

void SpawnIcons()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // While a scene is playing the icons are left as they are, but the world models are refreshed
    // in either case.
    if (Seam<ICameras>::Get().PlayingScene() == nullptr)
        gameplay.RefreshWorldIcons();
    gameplay.RefreshWorldModels(kWorldModelFlags);
}

// Sends a character's car from the place towards the destination. The place must be a trigger or a
// marker, whereas the destination may be of another kind. The speed is converted from mph to
// metres per second.
void SpawnCharacter(GRuntimeInstance* character, GRuntimeInstance* place, GRuntimeInstance* destination, float mph)
{
    // Without a destination there is nowhere to send the car: a spawn would drive it to the
    // world's origin.
    if (character == nullptr || !HasPlace(place) || destination == nullptr)
        return;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    bVector3 target{0.0f, 0.0f, 0.0f};
    bVector3 targetDirection{0.0f, 0.0f, 0.0f};
    place->GetPosition(&position);
    place->GetDirection(&direction);
    destination->GetPosition(&target);
    destination->GetDirection(&targetDirection);
    character->SpawnCharacter(position, direction, mph * kMphToMetresPerSecond, target, targetDirection);
}

void UnspawnCharacter(GRuntimeInstance* character)
{
    if (character != nullptr)
        character->UnspawnCharacter();
}

void SendCharacterStimulus(GRuntimeInstance* character, const char* name)
{
    ISimable* object = character != nullptr ? character->GetCharacterVehicle() : nullptr;
    if (object == nullptr || name == nullptr)
        return;
    // For an articulated vehicle the tractor receives the stimulus. It may be missing, so the
    // object is tested again before its sequencer is fetched.
    if (IArticulatedVehicle* articulated = FindSibling<IArticulatedVehicle>(object))
        object = articulated->GetTractor();
    EventSequencer::IEngine* engine = object != nullptr ? object->GetSequencerEngine() : nullptr;
    if (engine != nullptr)
        engine->Input(Pellian::HashedName(name).key, Sim::GetTime(), 0, 2);
}

// Chooses the marker at which a scene plays. Unless the scene's mode is 3, the second argument is
// the answer. Otherwise one of two markers is chosen by the local human opponent's slot.
GRuntimeInstance* NISGetMarker(GRuntimeInstance* scene, GRuntimeInstance* second)
{
    if (scene == nullptr || scene->GetIntAttribute(kMarkerMode) != 3)
        return second;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const int slot = gameplay.LocalHumanOpponentSlot();
    if (slot < 0)
        return nullptr;
    GEvent* event = gameplay.CurrentHubEvent();
    const int eventSlot = event != nullptr ? event->GetSlotValue() : 0;
    // With event slot 0, opponent slot 1 takes key 0 of the list, and slots 0 or 2 take key 1.
    // Without a current event the slot counts as 0.
    const uint32_t key = scene->GetKeyListElement(kMarkerKeys, slot == eventSlot + 1 ? 0u : 1u);
    return key != 0 ? gameplay.FindMarker(key) : nullptr;
}

void NotifyActivityFinished(GRuntimeInstance* activity)
{
    if (activity == nullptr)
        return;
    Messages::MNotifyFinished message;
    // The key tells the receiver which activity has finished, as the message carries no pointer.
    message.fSender = activity->GetKey();
    Pellian::PortMessage::Send(&message.header, PostOffice::kGameplayPort, 0);
}

bool AllowEngageEvents() { return Seam<IGameplay>::Get().AllowEngageEvents(); }
bool AllowMenuGates() { return Seam<IGameplay>::Get().AllowMenuGates(); }
bool AllowEngageSafehouse() { return Seam<IGameplay>::Get().AllowEngageSafehouse(); }

void SetFreeRoamStartMarker(GRuntimeInstance* marker)
{
    if (marker != nullptr)
        Seam<IGameplay>::Get().SetFreeRoamStartMarker(marker->GetKey());
}

// Only leaves the marker's key as a pending teleport, while WarpPlayerToMarker moves the car
// during the call. Without a game status the request is dropped.
void WarpToMarkerWhenRoaming(GRuntimeInstance* marker)
{
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (marker != nullptr && game != nullptr)
        game->SetPendingTeleport(marker->GetKey());
}

void ResetMilestoneTrackingInfo() { Seam<IGameplay>::Get().ResetMilestoneTracking(); }

} // namespace GameCore::Lua::Natives
