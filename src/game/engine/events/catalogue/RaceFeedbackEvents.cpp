/*
 * Does the work of the race feedback events on the HUD, cameras, car rendering, audio, online
 * statistics and gameplay. An event keeps its values from posting until it is destroyed, and the
 * destructors here then act on them. Services and players are looked up at that moment, and a
 * missing one means that its step is skipped. The Create functions post the same events from data
 * records, reading any fields in the order of the descriptor tables near the end. Some destructors
 * post further events: ECellCall leads to EShowSMS, while EPerfectLaunch and EGPSLost lead to
 * EFlasherGeneric.
 */
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"

#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/ICarRender.h"
#include "game/speech/public/ISpeech.h"

using namespace Catalogue;

namespace {
constexpr uint32_t kRacerFlagsCrashed = 42;
constexpr uint32_t kFlasherTextKey = 0x881F8EFA; // the perfect-launch and blown-engine flashers
constexpr uint32_t kPerfectLaunchIcon = 0x8AB83EDB;
constexpr uint32_t kGpsLostIcon = 0x5230FAF6;
constexpr uint32_t kEngineBlownIcon = 0xA2B7D07C;
constexpr uint32_t kChallengeStatEntry = 34;

// The render connection of a car driven by a player, or null.
VehicleRenderConn* PlayerRenderConn(ISimable* car)
{
    // A null car is accepted, so a caller can pass the result of Resolve straight in, as
    // EPlayerShift does.
    if (car == nullptr || !car->IsPlayer())
        return nullptr;
    return Seam<ICarRender>::Get().FindVehicleRenderConn(car->GetWorldID());
}
} // namespace

EShowRaceCountdown::~EShowRaceCountdown()
{
    // Every local player's HUD is tried; one without a countdown element is skipped and the loop
    // goes on to the next player.
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i)
        if (ICountdown* countdown = OnHud<ICountdown>(PlayerList::At(PLAYER_LOCAL, i)))
            countdown->Start(int(fCountdownValue));
}

Event* EShowRaceCountdown::Create(const void* record, const DynamicData*)
{
    return Post<EShowRaceCountdown>(kQueue, RecordReader(record).U32());
}

EShowRaceOverMessage::~EShowRaceOverMessage()
{
    // The simulation is tested before fPlayer is used, because the steps below reach through that
    // raw pointer to the car and the HUD.
    if (!Sim::Exists() || fPlayer == nullptr)
        return;
    // The camera part is optional: with no race, no racer entry or no matching flags, the message
    // below is still shown.
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus()) {
        IRacerInfo* racer = race->GetRacerInfo(fPlayer->GetSimable());
        if (racer != nullptr && racer->HasFlags(kRacerFlagsCrashed))
            Seam<ICameras>::Get().StartCrashCamera(fPlayer, 2.0f);
    }
    if (IRaceOverMessage* message = OnHud<IRaceOverMessage>(fPlayer))
        message->Show(fPlayer, fResult);
}

EShowTimeExtension::~EShowTimeExtension()
{
    if (ITimeExtension* extension = OnHud<ITimeExtension>(fPlayer))
        extension->Show(fPlayer, fSeconds);
    // The checkpoint sound is sent even if the player has no time extension element on the HUD.
    MMiscSound sound;
    sound.fValue = 1;
    SendNow(sound, PortKey("TimeCheckpoint"));
}

EPerfectLaunch::~EPerfectLaunch()
{
    ISimable* car = Resolve(fTarget);
    if (car == nullptr || !car->IsPlayer())
        return;
    VehicleRenderConn* conn = PlayerRenderConn(car);
    // A connection that is missing or not ready only loses the drive event; the flasher below is
    // posted all the same.
    if (conn != nullptr && conn->IsReady())
        conn->OnDriveEvent(2);
    if (IPlayer* player = car->GetPlayer())
        Post<EFlasherGeneric>(kQueue, player->GetPlayerIndex(), FELocalize(kFlasherTextKey), 1u, kPerfectLaunchIcon,
                              1u, 1u, 3u);
}

EPlayerShift::~EPlayerShift()
{
    VehicleRenderConn* conn = PlayerRenderConn(Resolve(fTarget));
    // A shift into gear 1 reports nothing, whichever gear it came from.
    if (conn == nullptr || fNewGear == 1)
        return;
    // Going from gear 2 to 3 sends drive event 3, and from 3 to 2 sends 4. Equal gears would also
    // send 4, since the test is strictly less.
    conn->OnDriveEvent(fPreviousGear < fNewGear ? 3 : 4);
}

EPlayerTriggeredNOS::~EPlayerTriggeredNOS()
{
    ISimable* car = Resolve(fTarget);
    if (car == nullptr || car->GetPlayer() == nullptr)
        return;
    IEngine* engine = FindSibling<IEngine>(car);
    // Only an engine that has nitrous fitted but none left gets past this test: a level of 0.2
    // returns here, while 0.0 goes on to the empty sound.
    if (engine == nullptr || !engine->HasNitrous() || engine->GetNitrousLevel() > 0.0f)
        return;
    if (ICarSound* carSound = Seam<IAudio>::Get().FindCarSound(car->GetWorldID()))
        carSound->SetEmptyNitrous();
}

EPlayerAirborne::~EPlayerAirborne()
{
    ISimable* car = Resolve(fTarget);
    if (car != nullptr && car->IsPlayer())
        Seam<ICameras>::Get().TryJumpCamera(car);
}

ESetNOSModifers::~ESetNOSModifers()
{
    // Only the first local player is changed, even if several are playing. With no local player
    // the three values are dropped.
    if (IPlayer* player = FirstLocalPlayer()) {
        player->SetNosRechargeModifier(fRechargeModifier);
        player->SetNosTorqueModifier(fTorqueModifier);
        player->SetNosThirdModifier(fThirdModifier);
    }
}

Event* ESetNOSModifers::Create(const void* record, const DynamicData*)
{
    // The reader moves forward with each read, so the values are taken in separate statements.
    // Reads written as call arguments would have no fixed order in C++ and could swap the
    // modifiers.
    RecordReader r(record);
    float recharge = r.F32();
    float torque = r.F32();
    float third = r.F32();
    return Post<ESetNOSModifers>(kQueue, recharge, torque, third);
}

ESetNoBrakesModifier::~ESetNoBrakesModifier()
{
    // Any nonzero byte is reduced to 1, so a record value of 5 has the same effect as 1.
    if (IPlayer* player = FirstLocalPlayer())
        player->SetNoBrakes(fNoBrakes != 0 ? 1 : 0);
}

Event* ESetNoBrakesModifier::Create(const void* record, const DynamicData*)
{
    return Post<ESetNoBrakesModifier>(kQueue, RecordReader(record).U8());
}

EEngineBlown::~EEngineBlown()
{
    ISimable* car = Resolve(fTarget);
    if (car == nullptr)
        return;
    // The race may be null when an engine blows outside a race. The pointer is kept because the
    // bonus call at the end needs it again.
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race != nullptr)
        if (IRacerInfo* racer = race->GetRacerInfo(car))
            racer->NotifyEngineBlown();
    // Sent with or without a race, and it carries the handle rather than the resolved pointer.
    MNotifyEngineBlown message;
    message.fVehicle = fTarget;
    Send(message, PortKey("Gameplay"));
    IPlayer* player = car->GetPlayer();
    ShowPlayerFlasher(kFlasherTextKey, kEngineBlownIcon, 3, player, 0);
    // The call is a toggle, so it is made only while the speed breaker is on; without the test it
    // would switch it on instead.
    if (player != nullptr && player->IsSpeedBreakerOn())
        player->ToggleSpeedBreaker();
    if (IInputPlayer* input = FindSibling<IInputPlayer>(car))
        input->BlockInput(true);
    if (race != nullptr)
        race->NotifyRaceBonus(0, car);
}

namespace {
// Gate for ECellCall: a language code outside these five suppresses the phone message.
bool CellCallLanguage(int language)
{
    return language == 5 || language == 6 || language == 7 || language == 17 || language == 18;
}
} // namespace

ECellCall::~ECellCall()
{
    IPlayer* player = FirstLocalPlayer();
    // Message number 0 is valid; only negative numbers are dropped.
    if (!CellCallLanguage(Seam<IFrontEnd>::Get().GetCurrentLanguage()) || fID < 0 || player == nullptr)
        return;
    // The message is shown by way of a second event, which the HUD reads while it waits in the
    // queue.
    Post<EShowSMS>(kQueue, int32_t(player->GetPlayerIndex()), fID, 0u);
}

Event* ECellCall::Create(const void* record, const DynamicData*)
{
    return Post<ECellCall>(kQueue, RecordReader(record).I32());
}

Event* EAddSMS::Create(const void* record, const DynamicData*)
{
    return Post<EAddSMS>(kQueue, RecordReader(record).U32());
}

EGPSLost::~EGPSLost()
{
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return;
    // Both cases use the same icon and timing arguments; only the text differs.
    const char* text = fReconnecting != 0 ? "HUD_GPS_CONNECTION_LOST_RECONNECTING" : "HUD_GPS_CONNECTION_LOST";
    Post<EFlasherGeneric>(kQueue, player->GetPlayerIndex(), text, 1u, kGpsLostIcon, 1u, 1u, 2u);
}

EJumpToStrategyFlow::~EJumpToStrategyFlow()
{
    Seam<ISpeech>::Get().SetRequestedFlow(2);
}

Event* EJumpToStrategyFlow::Create(const void*, const DynamicData*)
{
    return Post<EJumpToStrategyFlow>(kQueue);
}

EZudoChallengeTrigger::~EZudoChallengeTrigger()
{
    IOnline& online = Seam<IOnline>::Get();
    // Nothing is stored for later: a trigger that fires while the player is logged out is lost.
    if (!online.IsOnlineLoggedIn())
        return;
    // The stat has to be recorded before SubmitStats, or the submission would go out without it.
    online.RecordStat(kChallengeStatEntry, fID, 3, 1.0f, 1);
    online.SubmitStats();
}

Event* EZudoChallengeTrigger::Create(const void* record, const DynamicData*)
{
    return Post<EZudoChallengeTrigger>(kQueue, RecordReader(record).U32());
}

namespace Catalogue {
namespace {
// Each table lists its fields in the order in which the matching Create reads them. A change to
// one needs the same change in the other, for instance recharge, torque and third in kNosFields.
constexpr EventFieldDescriptor kCountdownFields[] = {Field(kFieldUInt32, "fCountdownValue")};
constexpr EventFieldDescriptor kNosFields[] = {Field(kFieldFloat, "fRechargeModifier"),
                                               Field(kFieldFloat, "fTorqueModifier"),
                                               Field(kFieldFloat, "fThirdModifier")};
constexpr EventFieldDescriptor kNoBrakesFields[] = {Field(kFieldUInt8, "fNoBrakes")};
constexpr EventFieldDescriptor kCellCallFields[] = {Field(kFieldInt32, "fID")};
constexpr EventFieldDescriptor kAddSMSFields[] = {Field(kFieldUInt32, "fNumber")};
constexpr EventFieldDescriptor kChallengeFields[] = {Field(kFieldUInt32, "fID")};

} // namespace

// The extern declaration in the header gives this const array external linkage; without it, a
// namespace-scope const would be private to this source file.
const EventSys::EventTypeDescriptor kRaceFeedbackEventTypes[] = {
    NIGHTRUN_DATA_EVENT(EShowRaceCountdown, kCountdownFields),
    NIGHTRUN_CODE_EVENT(EShowRaceOverMessage),
    NIGHTRUN_CODE_EVENT(EShowTimeExtension),
    NIGHTRUN_CODE_EVENT(EPerfectLaunch),
    NIGHTRUN_CODE_EVENT(EPlayerShift),
    NIGHTRUN_CODE_EVENT(EPlayerTriggeredNOS),
    NIGHTRUN_CODE_EVENT(EPlayerAirborne),
    NIGHTRUN_DATA_EVENT(ESetNOSModifers, kNosFields),
    NIGHTRUN_DATA_EVENT(ESetNoBrakesModifier, kNoBrakesFields),
    NIGHTRUN_CODE_EVENT(EEngineBlown),
    NIGHTRUN_DATA_EVENT(ECellCall, kCellCallFields),
    NIGHTRUN_CODE_EVENT(EShowSMS),
    NIGHTRUN_DATA_EVENT(EAddSMS, kAddSMSFields),
    NIGHTRUN_CODE_EVENT(EGPSLost),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EJumpToStrategyFlow),
    NIGHTRUN_DATA_EVENT(EZudoChallengeTrigger, kChallengeFields),
};
// Counted here because the header declares the array without a size, so std::size cannot be used
// on it elsewhere.
const uint32_t kRaceFeedbackEventTypeCount = uint32_t(std::size(kRaceFeedbackEventTypes));

} // namespace Catalogue
