/*
 * Lets the player pick one car from a list of named candidates and copies it into the career. The
 * constructor turns the names into car handles, Start loads the showroom, and a stage queued
 * behind that load pushes the screen. The movie reports each highlighted row; its figures are sent
 * at once, while the showroom car follows after a short delay. Accept copies the car, records it
 * and ends the flow, and leaving posts an autosave. Callbacks from the movie and the stage reach
 * the flow through a file-level pointer, and outside systems sit behind replaceable services.
 */
#include "game/frontend/worldmap/FEPinkSlip.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/stages/CarHeavenStages.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"

#include <cstdio>

namespace FE {

// ---- the default services ----

int32_t IPinkSlipServices::FindCandidate(const char* name)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr || name == nullptr || name[0] == '\0')
        return -1;
    const uint32_t key = Attrib::StringToKey(name);
    // A preset ride of that name first, else the stock car of that vehicle.
    FECarRecord* car = db->FindCarByKeyFlags(key);
    if (car == nullptr)
        car = db->FindCarByKey(key);
    // A record that is found but not in use counts as no match, so BuildCandidates leaves that
    // name out.
    return car != nullptr && car->InUse() ? car->handle : -1;
}

std::string IPinkSlipServices::CarDisplayName(int32_t handle)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->GetCarRecord(handle) : nullptr;
    return car != nullptr ? std::string(FELocalize(CarDisplayNameKey(*car))) : std::string();
}

int32_t IPinkSlipServices::CarTier(int32_t handle)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->GetCarRecord(handle) : nullptr;
    if (car == nullptr)
        return 0;
    // The tier is the lowest set bit of flags 0x10000, 0x20000 and 0x40000: flags holding 0x20000
    // alone give tier 2, and none of the three gives 0.
    for (int32_t tier = 1; tier <= 3; ++tier)
        if ((car->flags & (0x10000u << (tier - 1))) != 0)
            return tier;
    return 0;
}

void IPinkSlipServices::SliderStats(int32_t handle, float bars[3])
{
    DALVehicleCommands::GetSliderStats stats(handle);
    stats.Execute();
    bars[0] = stats.bar1;
    bars[1] = stats.bar2;
    bars[2] = stats.bar3;
}

int32_t IPinkSlipServices::CreatePinkSlipCar(int32_t handle)
{
    // No collection, won through a pink slip, the source's class kept.
    DALVehicleCommands::CreateCustomizableCar create(handle, 0, 1, 4);
    create.Execute();
    return create.newHandle;
}

int32_t IPinkSlipServices::NumCareerCars()
{
    DALVehicleCommands::GetNumCareerCars count;
    count.Execute();
    return count.count;
}

void IPinkSlipServices::AwardFifthCar() { Seam<IOnline>::Get().AwardAchievement("ACH_FIFTH_CAR"); }

void IPinkSlipServices::SetCurrentCar(int32_t handle) { Seam<IData>::Get().SetInt(6003, handle); }

uint32_t IPinkSlipServices::VehicleKey(int32_t handle)
{
    DALVehicleCommands::GetPVehicleKey key(handle);
    key.Execute();
    return key.vehicleKey;
}

void IPinkSlipServices::SendTelemetry(const char* text) { Seam<IOnline>::Get().SendTelemetryEvent(7, 11, text); }

void IPinkSlipServices::CountPinkSlipCar()
{
    SQLDatabase* db = SQLDatabase::Get();
    // Without a database the car simply goes uncounted.
    if (db == nullptr)
        return;
    SqlQuery query(db->GetConnection());
    query.Exec(68, {SqlArg(1), SqlArg(unsigned(bStringHash("TOTAL_PINK_SLIP_CARS")))});
}

int32_t IPinkSlipServices::UserDataInt(uint32_t key) { return SqlQuery::SelectInt("UserData", "UDKey", "UDValue", key); }

void IPinkSlipServices::SetUserDataInt(uint32_t key, int32_t value)
{
    SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", key, value);
}

bool IPinkSlipServices::ShowroomExists() { return FECarHeaven::Get() != nullptr; }

bool IPinkSlipServices::ShowroomReady()
{
    const FECarHeaven* showroom = FECarHeaven::Get();
    return showroom != nullptr && showroom->IsReady();
}

void IPinkSlipServices::ShowroomSelectDefaultCamera()
{
    if (FECarHeaven* showroom = FECarHeaven::Get())
        showroom->SelectDefaultCamera();
}

void IPinkSlipServices::ShowroomShowCar(int32_t handle)
{
    if (FECarHeaven* showroom = FECarHeaven::Get())
        showroom->ShowCar(handle);
}

namespace {
// Queued behind the showroom's load: pushes the pink-slip screen.
class PinkSlipOverlayStage final : public GameFlow::Stage {
public:
    explicit PinkSlipOverlayStage(void (*loaded)())
        : Stage("FEPinkSlipStateManager_PushOverlayScreen", nullptr), mLoaded(loaded)
    {
    }
    void Begin() override
    {
        if (mLoaded != nullptr)
            mLoaded();
    }

private:
    void (*mLoaded)();
};
} // namespace

void IPinkSlipServices::LoadShowroom(void (*loaded)())
{
    // An existing showroom is kept and nothing is flushed. Otherwise both flushes and the clearing
    // of the used-vehicle list come before the load stage is started.
    if (FECarHeaven::Get() == nullptr) {
        // The race's cars give way to the showroom's.
        for (uint32_t flags : {16u, 1288u}) {
            MFlushVehicles message(flags);
            Pellian::PortMessage::SendNow(&message, UCrc32::Constant("VehicleCache"));
        }
        if (IGameStatus* status = Seam<IGameplay>::Get().GameStatus())
            status->ClearUsedVehicleList();
        GameFlow::LoadCarHeavenStage::Start(1);
    }
    // Created after the load stage so that its callback runs once the showroom is there. With the
    // showroom already present the callback still goes through a stage, so callers see one path.
    new PinkSlipOverlayStage(loaded);
}

void IPinkSlipServices::PostAutoSave() { EventSys::Post<EAutoSave>(0); }

namespace {
IPinkSlipServices gDefaultPinkSlipServices;
IPinkSlipServices* gPinkSlipServices = nullptr;
FEPinkSlip* gPinkSlipScreen = nullptr;
FEPinkSlipStateManager* gPinkSlipFlow = nullptr;

MoxValue* OptionSelected(MoxValue*, int32_t)
{
    int32_t index = 0;
    // A missing or non-integer argument is ignored; the range of the index is checked in
    // HighlightCandidate.
    if (gPinkSlipFlow != nullptr && MoxGetArgInt(0, &index))
        gPinkSlipFlow->HighlightCandidate(index);
    return MoxValue::GetUndefined();
}

class PinkSlipCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEPinkSlip::kCommandName; }
    void RegisterCommands() override { SetMember("OptionSelected", MoxNativeFunction::Create(&OptionSelected)); }
};

MoxMenuScreen* MakePinkSlip(int32_t screenId, const char* movieName)
{
    if (gPinkSlipScreen != nullptr)
        return nullptr;
    return new FEPinkSlip(screenId, movieName);
}

void PushOverlayOfLiveFlow()
{
    // The callback carries no flow, and the flow may have ended before the stage begins, so the
    // live one is looked up here.
    if (gPinkSlipFlow != nullptr)
        gPinkSlipFlow->PushOverlayScreen();
}

// Calls a function of screen 66 when it is on the stack.
void CallPinkSlip(const char* function, int32_t count, const char* const* args)
{
    // Both checks are needed: the manager must find the screen, and the object to call must still
    // exist.
    if (FEScreenManager::Get().FindScreen(FEPinkSlip::kScreenId) == nullptr || gPinkSlipScreen == nullptr)
        return;
    gPinkSlipScreen->CallScreenFunctionV(function, nullptr, 0, count, args);
}
} // namespace

void SetPinkSlipServices(IPinkSlipServices* services) { gPinkSlipServices = services; }
IPinkSlipServices& PinkSlipServices()
{
    return gPinkSlipServices != nullptr ? *gPinkSlipServices : gDefaultPinkSlipServices;
}

// Splits at every comma without trimming spaces or dropping empty pieces: "A,,B" gives "A", "" and
// "B", and an empty text gives one empty name. FindCandidate turns empty names into -1, so they
// never become candidates.
std::vector<std::string> SplitPinkSlipNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            names.push_back(text.substr(start));
            return names;
        }
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// ---- the screen ----

FEPinkSlip::FEPinkSlip(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gPinkSlipScreen = this;
}

FEPinkSlip::~FEPinkSlip()
{
    if (gPinkSlipScreen == this)
        gPinkSlipScreen = nullptr;
}

FEPinkSlip* FEPinkSlip::Get() { return gPinkSlipScreen; }

void FEPinkSlip::RegisterScreen() { FEScreenTable::Register(kScreenId, kMovie, &MakePinkSlip); }

void FEPinkSlip::RegisterScreenCommands()
{
    RegisterScreenCommandObject(
        kCommandName, []() -> MoxExtObject* { return new PinkSlipCommands(); });
}

// ---- the flow ----

FEPinkSlipStateManager::FEPinkSlipStateManager()
{
    gPinkSlipFlow = this;
    // The names are looked up during construction, so replacement services must be set before the
    // flow is created.
    BuildCandidates();
}

FEPinkSlipStateManager::~FEPinkSlipStateManager()
{
    if (gPinkSlipFlow == this)
        gPinkSlipFlow = nullptr;
}

FEPinkSlipStateManager* FEPinkSlipStateManager::Current() { return gPinkSlipFlow; }

void FEPinkSlipStateManager::BuildCandidates()
{
    IPinkSlipServices& services = PinkSlipServices();
    std::string text = services.PinkSlipText();
    // The cut comes before the split, so a name that crosses the 128th character is shortened and
    // may then match no car.
    if (text.size() > 128)
        text.resize(128);
    // Every name is kept, however many the text holds.
    mNames = SplitPinkSlipNames(text);
    mCandidates.clear();
    for (const std::string& name : mNames) {
        const int32_t handle = services.FindCandidate(name.c_str());
        // Unmatched names are skipped, so positions here can differ from those in mNames. With
        // three names and the second unknown, index 1 is the third name's car. The movie's indices
        // refer to this list.
        if (handle != -1)
            mCandidates.push_back(handle);
    }
}

void FEPinkSlipStateManager::Start()
{
    IPinkSlipServices& services = PinkSlipServices();
    // Only a showroom that is already there has a camera to reset; a missing one is loaded below.
    if (services.ShowroomExists())
        services.ShowroomSelectDefaultCamera();
    services.LoadShowroom(&PushOverlayOfLiveFlow);
}

void FEPinkSlipStateManager::PushOverlayScreen() { PushScreenWithState(FEPinkSlip::kScreenId, kScreenUp, -1); }

void FEPinkSlipStateManager::OnEnterComplete()
{
    if (GetState() == kScreenUp)
        ShowCandidates();
}

void FEPinkSlipStateManager::ShowCandidates()
{
    IPinkSlipServices& services = PinkSlipServices();
    for (size_t i = 0; i < mCandidates.size(); ++i) {
        char text[258];
        // The buffer fits exactly: the "^", at most 256 characters of name and the terminating
        // zero make 258.
        std::snprintf(text, sizeof text, "^%.256s", services.CarDisplayName(mCandidates[i]).c_str());
        char index[16];
        std::snprintf(index, sizeof index, "%d", int(i));
        const char* args[2] = {text, index};
        CallPinkSlip("SetCarText", 2, args);
    }
    CallPinkSlip("HighlightCurrentItem", 0, nullptr);
    // Accept is ignored until this is set, so no car can be taken before the list is up. It is set
    // for an empty list too, which lets accept end the flow through TakeCar.
    mCandidatesShown = true;
}

void FEPinkSlipStateManager::HighlightCandidate(int32_t index)
{
    // Only an index of the list counts; the highlight stays where it was otherwise.
    if (index >= 0 && size_t(index) < mCandidates.size())
        mHighlighted = index;
    // Each highlight restarts the delay, so moving quickly through the list loads only the car the
    // player stops on. The bars and tier do not wait for it.
    mLoadPending = true;
    mLoadTimer = 0.0f;
    ShowCandidateStats();
}

void FEPinkSlipStateManager::ShowCandidateStats()
{
    // An empty list has no valid index, so this must come before mHighlighted is used.
    if (mCandidates.empty())
        return;
    IPinkSlipServices& services = PinkSlipServices();
    const int32_t handle = mCandidates[size_t(mHighlighted)];
    float bars[3] = {};
    services.SliderStats(handle, bars);
    char b[3][32];
    for (int i = 0; i < 3; ++i)
        std::snprintf(b[i], sizeof b[i], "%f", double(bars[i]));
    const char* args[3] = {b[0], b[1], b[2]};
    CallPinkSlip("UpdatePerformanceBars", 3, args);
    const std::string tier = std::to_string(services.CarTier(handle));
    const char* tierArg = tier.c_str();
    CallPinkSlip("SetCarTier", 1, &tierArg);
}

// Each call counts as a sixtieth of a second, whatever time has really passed.
void FEPinkSlipStateManager::Update() { AdvanceLoadTimer(1.0f / 60.0f); }

void FEPinkSlipStateManager::AdvanceLoadTimer(float seconds)
{
    mLoadTimer += seconds;
    if (mLoadTimer <= kLoadDelay || !mLoadPending)
        return;
    IPinkSlipServices& services = PinkSlipServices();
    // The request stays pending and the timer keeps its value, so the next update tries again
    // until the showroom is ready.
    if (!services.ShowroomReady())
        return;
    // Cleared before the car is shown, so one highlight leads to one load.
    mLoadTimer = 0.0f;
    mLoadPending = false;
    if (!mCandidates.empty())
        services.ShowroomShowCar(mCandidates[size_t(mHighlighted)]);
}

void FEPinkSlipStateManager::OnPadAccept()
{
    if (mCandidatesShown)
        TakeCar();
}

// Copies the highlighted car and then does everything that depends on the copy. The steps after
// the two early exits assume a valid new handle, so new bookkeeping belongs below them.
void FEPinkSlipStateManager::TakeCar()
{
    IPinkSlipServices& services = PinkSlipServices();
    // With no car to take (no name matched a car) the reward cannot be given: the flow ends.
    if (mCandidates.empty()) {
        SetState(kCarTaken);
        ExitToParent();
        return;
    }
    const int32_t source = mCandidates[size_t(mHighlighted)];
    // Read before the copy is made; the 1 added below stands for the new car.
    const int32_t careerCars = services.NumCareerCars();
    const int32_t car = services.CreatePinkSlipCar(source);
    // A copy that could not be made (the garage is full) is not counted, awarded or made current.
    if (car == 0) {
        SetState(kCarTaken);
        ExitToParent();
        return;
    }
    if (careerCars + 1 > 5)
        services.AwardFifthCar();
    services.SetCurrentCar(car);
    char telemetry[32];
    // The key is padded to eight hex digits: 0x1A2B gives "00001A2B~0~1".
    std::snprintf(telemetry, sizeof telemetry, "%08X~%d~%d", unsigned(services.VehicleKey(car)), 0, 1);
    services.SendTelemetry(telemetry);
    services.CountPinkSlipCar();
    // Looks for the first slot that still holds -1 and stores the source car's handle there, not
    // the handle of the copy. The break keeps one win from filling several slots. With slot 1
    // taken and slot 2 at -1, only PINK_SLIP_CAR_2 is written; when no slot is free, nothing is
    // recorded.
    for (int32_t n = 1; n <= kCarSlots; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "PINK_SLIP_CAR_%d", int(n));
        const uint32_t key = bStringHash(name);
        if (services.UserDataInt(key) == -1) {
            services.SetUserDataInt(key, source);
            break;
        }
    }
    services.SetPlayerHeat(1.0f);
    SetState(kCarTaken);
    // Comes last, since OnExited posts the autosave and the car, slot and heat changes should be
    // made by then.
    ExitToParent();
}

void FEPinkSlipStateManager::OnExited()
{
    // Locks accept again, so a late press after the exit cannot take a second car.
    mCandidatesShown = false;
    PinkSlipServices().PostAutoSave();
}

bool FEPinkSlipStateManager::HandleMessage(int32_t message)
{
    // Message 11 is answered with true only while a showroom exists; every other message gets
    // false.
    return message == 11 && PinkSlipServices().ShowroomExists();
}

} // namespace FE
