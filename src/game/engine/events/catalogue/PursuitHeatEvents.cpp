/*
 * Carries out pursuit, heat, bounty and speed breaker effects. Firing destroys the event, so most
 * of the work sits in destructors, which look up the player, car or target at that moment and skip
 * the step when it cannot be found. ESpeedBreaker differs: it does nearly all its work in the
 * constructor and keeps its on/off state and saved mix mode in two file-wide variables. Create
 * functions turn a record and context into a queued event, and the table at the end lists the
 * fields they read.
 */
#include "game/engine/events/catalogue/PursuitHeatEvents.h"

#include "game/core/format/bPrintf.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/EventAttributes.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Catalogue;

namespace {
constexpr float kDefaultBreakerIconRadius = 20.0f;

// A float truncated to an integer; NaN gives 0 and values beyond the 32-bit range the nearest end.
int32_t TruncateToInt(float value)
{
    // Only NaN differs from itself. It has to be caught first, because both range tests are false
    // for it and the cast below would then be undefined.
    if (!(value == value))
        return 0;
    // 2147483648.0f is 2^31, which a float holds exactly; INT32_MAX itself has no float value.
    // With both ends handled the cast is defined and cuts towards zero: 7.9 gives 7 and -7.9 gives
    // -7.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
} // namespace

// ---- EBreakerStopCops ----

EBreakerStopCops::~EBreakerStopCops()
{
    MBreakerStopCops message;
    message.fVehicle = fActivator;
    message.fX = fPosition.x;
    message.fY = fPosition.y;
    message.fZ = fPosition.z;
    message.fDuration = fDuration;
    message.fRadius = fEventRadius;
    message.fOffset = fOffset;
    Send(message, PortKey("AICopManager"));
    // The message has gone out in any case. When the activator has an IVehicle the event ends
    // here; otherwise, also when the handle resolves to null, nearby spawners are disabled too.
    ISimable* activator = Resolve(fActivator);
    if (activator != nullptr && FindSibling<IVehicle>(activator) != nullptr)
        return;
    // A radius of exactly 0 in the data means the default of 20.
    const float radius = fBreakerIconRadius == 0.0f ? kDefaultBreakerIconRadius : fBreakerIconRadius;
    Seam<IGameplay>::Get().DisableNearbySpawners(bVector3{fPosition.x, fPosition.y, fPosition.z}, radius);
}

Event* EBreakerStopCops::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    float radius = r.F32();
    float duration = r.F32();
    float offset = r.F32();
    float icon = r.F32();
    return Post<EBreakerStopCops>(kQueue, radius, duration, offset, icon, context->position, context->activator);
}

// ---- EDisablePursuitVehicle ----

EDisablePursuitVehicle::~EDisablePursuitVehicle()
{
    if (IPursuitAI* pursuit = ResolveAs<IPursuitAI>(fTarget))
        pursuit->StartRoadBlock();
}

Event* EDisablePursuitVehicle::Create(const void*, const DynamicData* context)
{
    return Post<EDisablePursuitVehicle>(kQueue, context->activator);
}

// ---- heat and threat ----

ESetMissionHeat::~ESetMissionHeat()
{
    if (IPerpetrator* perpetrator = OnPlayerCar<IPerpetrator>(FirstLocalPlayer()))
        perpetrator->SetHeat(fHeat);
}

Event* ESetMissionHeat::Create(const void* record, const DynamicData*)
{
    return Post<ESetMissionHeat>(kQueue, RecordReader(record).F32());
}

ELockMissionHeat::~ELockMissionHeat()
{
    if (IPerpetrator* perpetrator = OnPlayerCar<IPerpetrator>(FirstLocalPlayer()))
        perpetrator->LockHeat(fLock != 0);
}

Event* ELockMissionHeat::Create(const void* record, const DynamicData*)
{
    return Post<ELockMissionHeat>(kQueue, RecordReader(record).U8());
}

ESetMissionThreat::~ESetMissionThreat()
{
    // The vehicle, its AI or the tracker can be missing; the chain then yields null and the threat
    // is left alone.
    IVehicle* vehicle = PlayerVehicle();
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    IThreatTracker* threat = ai != nullptr ? ai->GetThreatTracker() : nullptr;
    if (threat != nullptr)
        threat->SetFixedThreat(float(fThreatLevel));
}

Event* ESetMissionThreat::Create(const void* record, const DynamicData*)
{
    return Post<ESetMissionThreat>(kQueue, RecordReader(record).U32());
}

// ---- EBountyPointsGained ----

EBountyPointsGained::~EBountyPointsGained()
{
    // The counter is optional and lives outside the event, so it must still exist when the event
    // fires. The sum is made in 64 bits and clamped: 2147483000 plus 1000 is stored as 2147483647
    // instead of overflowing.
    if (fCounter != nullptr) {
        const int64_t total = int64_t(*fCounter) + TruncateToInt(fPoints);
        *fCounter = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    }
    MBountyPointUp adapters;
    adapters.fAmount = fAmount;
    Send(adapters, kGameplayAdapterPort);
    MBountyPointUp gameplay;
    gameplay.fAmount = fAmount;
    Send(gameplay, PortKey("Gameplay"));

    IPerpetrator* perpetrator = OnPlayerCar<IPerpetrator>(FirstLocalPlayer());
    if (perpetrator == nullptr)
        return;
    const float heat = perpetrator->GetHeat();
    // The small addition lifts a heat that rounding left just under a whole level: 2.9999995
    // counts as level 3, not 2.
    const int level = int(heat + 0.000001f);
    // Level 0 (a heat below 1) has no entry in the per-level array, a level beyond the heat class's
    // count none either, and a level without bounty would divide by zero: the heat stays.
    float perLevel = 0.0f;
    if (level < 1 || !EventAttributes::HeatBountyPerLevel(uint32_t(level), &perLevel) || perLevel == 0.0f)
        return;
    // One level's bounty is worth 1.0 of heat. At heat 2.5 with 1000 per level, an amount of 250
    // gives 2.75. The old level's rate applies to the whole amount, even when the result passes
    // the next level.
    perpetrator->SetHeat(heat + fAmount / perLevel);
}

// ---- EReportInfraction ----

uint32_t EReportInfraction::TextKey(uint32_t type)
{
    // Types are single bits but compared as whole values, so a combination such as 3 reaches the
    // default and gives 0, as does an unknown type.
    switch (type) {
    case 1: return 0xEE780B95;
    case 2: return 0x4EA1129A;
    case 4: return 0x40EC7D74;
    case 8: return 0x313F7C23;
    case 16: return 0x209B0CB1;
    case 32: return 0x2DFE32A5;
    case 64: return 0xDFA1ABEE;
    case 128: return 0x47B9B767;
    default: return 0;
    }
}

bool EReportInfraction::HiddenInSpecialModes(uint32_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 64:
    case 128: return true;
    default: return false;
    }
}

EReportInfraction::~EReportInfraction()
{
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return;
    bool show = true;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const MissionHudState* hudState = Seam<IHudSystem>::Get().GetMissionHudState();
    // A race status takes precedence: the mission branch is reached only without one. In a race it
    // is race type 7 that can hide the text, in a mission a non-zero statusTarget.
    if (IRaceStatus* race = gameplay.RaceStatus()) {
        if (race->GetRaceType() == 7)
            show = !HiddenInSpecialModes(fType);
    } else if (gameplay.MissionStatus() != nullptr && hudState != nullptr && hudState->statusTarget != 0) {
        show = !HiddenInSpecialModes(fType);
    }
    if (show) {
        // The localised text takes the value as its one number. It is a text from data: it serves as
        // the format only when it asks for exactly what is passed (no '%n', one integer at most);
        // any other text is shown as it is.
        const char* text = FELocalize(TextKey(fType));
        char message[128];
        if (bDataFormatMatches(text, "%d"))
            bSNPrintfData(message, sizeof message, text, "%d", int(TruncateToInt(fValue)));
        else
            bSNPrintf(message, sizeof message, "%s", text);
        if (IInfractions* infractions = OnHud<IInfractions>(player))
            infractions->Show(message);
    }
    // Sent even when the text was held back; only a missing local player, checked at the top,
    // suppresses it.
    MMiscSound sound;
    sound.fValue = fType;
    SendNow(sound, PortKey("Infraction"));
}

// ---- EReportMilestoneAtStake ----

EReportMilestoneAtStake::~EReportMilestoneAtStake()
{
    if (fMilestone == nullptr)
        return;
    char name[64];
    // Milestone 7 gives PURSUIT_MILESTONE_07_HUD, and the hash of that name selects the second
    // line of the message.
    bSNPrintf(name, sizeof name, "PURSUIT_MILESTONE_%02d_HUD", fMilestone->GetNumber());
    const uint32_t key = Seam<IHudSystem>::Get().HashName(name);
    char message[64];
    bSNPrintf(message, sizeof message, "%s\n%s", FELocalize(0x071879A2), FELocalize(key));
    if (IPlayer* player = FirstLocalPlayer())
        Post<EFlasherGeneric>(kQueue, player->GetPlayerIndex(), message, 1u, 0x775E35E4u, 1u, 1u, 3u);
}

// ---- ESpeedBreaker ----

namespace {
// Shared by all ESpeedBreaker events. gSavedMixMode has a meaning only while gSpeedBreakerOn is
// true.
bool gSpeedBreakerOn = false;
int gSavedMixMode = 0;
} // namespace

bool ESpeedBreaker::IsStateOn() { return gSpeedBreakerOn; }
void ESpeedBreaker::ResetState()
{
    gSpeedBreakerOn = false;
    gSavedMixMode = 0;
}

// Everything here happens on creation, before the event fires.
ESpeedBreaker::ESpeedBreaker(uint32_t on, float meter) : Event(sizeof(ESpeedBreaker)), fOn(on), fMeter(meter)
{
    const bool nowOn = on != 0;
    // Only a change of state goes on. A second "on" would otherwise save mode 10 as the mode to
    // return to.
    if (nowOn == gSpeedBreakerOn)
        return;
    gSpeedBreakerOn = nowOn;
    IAudio& sound = Seam<IAudio>::Get();
    if (nowOn) {
        // Starting from mode 4, "on" saves 4, records it as the previous mode and sets 10; "off"
        // records 10 as previous and sets 4 again.
        gSavedMixMode = sound.GetMixMode();
        sound.SetPreviousMixMode(gSavedMixMode);
        sound.SetMixMode(10);
    } else {
        // The current mode must be read before SetMixMode replaces it.
        sound.SetPreviousMixMode(sound.GetMixMode());
        sound.SetMixMode(gSavedMixMode);
    }
    MMiscSound snd;
    snd.fValue = nowOn ? 3u : 4u;
    SendNow(snd, PortKey("Snd"));
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return;
    // Without an IHud for the player, the flag in the mission HUD state is set instead and no
    // MLastSpeedBreaker goes out.
    if (IHud* hud = OnHud<IHud>(player)) {
        hud->SetSpeedBreakerDisplay(!nowOn);
        MLastSpeedBreaker last;
        last.fMeter = meter;
        Send(last, kGameplayAdapterPort);
    } else if (MissionHudState* state = Seam<IHudSystem>::Get().GetMissionHudState()) {
        state->speedBreakerActive = nowOn ? 1u : 0u;
    }
    ISimable* car = player->GetSimable();
    IRBVehicle* rb = OnPlayerCar<IRBVehicle>(player);
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    // A body of mass 1400 gives 2800 while on. When off, or without a body, 0 is passed.
    if (rb != nullptr)
        rb->SetSpeedBreakerMass(nowOn && body != nullptr ? 2.0f * body->GetMass() : 0.0f);
}

// Runs for on and off alike, and also for an event that merely repeated the current state.
ESpeedBreaker::~ESpeedBreaker()
{
    if (IVehicle* vehicle = PlayerVehicle())
        Seam<ICameras>::Get().SetMoverValue(vehicle, 5.0f);
}

// ---- EEndSpeedBreaker / EToggleSpeedbreakerImmunity ----

EEndSpeedBreaker::~EEndSpeedBreaker()
{
    // The player is switched by a toggle, so the check keeps this event from turning the speed
    // breaker on.
    IPlayer* player = FirstLocalPlayer();
    if (player != nullptr && player->IsSpeedBreakerOn())
        player->ToggleSpeedBreaker();
}

Event* EEndSpeedBreaker::Create(const void*, const DynamicData*)
{
    return Post<EEndSpeedBreaker>(kQueue);
}

EToggleSpeedbreakerImmunity::EToggleSpeedbreakerImmunity(const char* opponentName, uint8_t enable)
    : Event(sizeof(EToggleSpeedbreakerImmunity)), fAIOpponentName(CopyEventText(this, opponentName)),
      fEnableImmunity(enable)
{
}

EToggleSpeedbreakerImmunity::~EToggleSpeedbreakerImmunity()
{
    if (IsEmptyText(fAIOpponentName))
        return;
    IVehicle* vehicle = Seam<IAISystem>::Get().FindRacer(UCrc32::HashString(fAIOpponentName));
    if (IRBVehicle* rb = FindSibling<IRBVehicle>(vehicle))
        rb->SetSpeedBreakerImmunity(fEnableImmunity != 0);
}

Event* EToggleSpeedbreakerImmunity::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    const char* name = r.Text();
    uint8_t enable = r.U8();
    return Post<EToggleSpeedbreakerImmunity>(kQueue, name, enable);
}

// ---- descriptors ----

namespace Catalogue {
namespace {
constexpr EventFieldDescriptor kBreakerStopCopsFields[] = {
    Field(kFieldFloat, "fEventRadius"), Field(kFieldFloat, "fDuration"), Field(kFieldFloat, "fOffset"),
    Field(kFieldFloat, "fBreakerIconRadius")};
constexpr EventFieldDescriptor kSetMissionHeatFields[] = {Field(kFieldFloat, "fHeat")};
constexpr EventFieldDescriptor kLockMissionHeatFields[] = {Field(kFieldUInt8, "fLock")};
constexpr EventFieldDescriptor kSetMissionThreatFields[] = {Field(kFieldUInt32, "fThreatLevel")};
constexpr EventFieldDescriptor kImmunityFields[] = {CopiedText("fAIOpponentName"), Field(kFieldUInt8, "fEnableImmunity")};

} // namespace

// The four code rows are types without a Create, so they have no field list.
const EventSys::EventTypeDescriptor kPursuitHeatEventTypes[] = {
    NIGHTRUN_DATA_EVENT(EBreakerStopCops, kBreakerStopCopsFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EDisablePursuitVehicle),
    NIGHTRUN_DATA_EVENT(ESetMissionHeat, kSetMissionHeatFields),
    NIGHTRUN_DATA_EVENT(ELockMissionHeat, kLockMissionHeatFields),
    NIGHTRUN_DATA_EVENT(ESetMissionThreat, kSetMissionThreatFields),
    NIGHTRUN_CODE_EVENT(EBountyPointsGained),
    NIGHTRUN_CODE_EVENT(EReportInfraction),
    NIGHTRUN_CODE_EVENT(EReportMilestoneAtStake),
    NIGHTRUN_CODE_EVENT(ESpeedBreaker),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EEndSpeedBreaker),
    NIGHTRUN_DATA_EVENT(EToggleSpeedbreakerImmunity, kImmunityFields),
};
const uint32_t kPursuitHeatEventTypeCount = uint32_t(std::size(kPursuitHeatEventTypes));

} // namespace Catalogue
