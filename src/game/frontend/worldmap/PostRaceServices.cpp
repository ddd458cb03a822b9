#include "game/frontend/worldmap/PostRaceServices.h"

#include "game/engine/stages/EngineHooks.h"

#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/stages/CarHeavenStages.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/data/commands/ResultCommands.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/dal/DALCareer.h"
#include "game/data/dal/DALManager.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/worldmap/FEImpound.h"
#include "game/frontend/worldmap/FELevelUp.h"
#include "game/frontend/worldmap/FEPinkSlip.h"
#include "game/frontend/worldmap/FEPostRaceScreen.h"
#include "game/gameplay/public/IGameplay.h"

#include <cstdio>

namespace FE {

namespace {
// The interface class is itself the default implementation, so giving it a pure virtual method
// would stop this object from compiling.
IPostRaceServices gDefault;
IPostRaceServices* gServices = nullptr;

constexpr uint32_t kVehicleCachePort = UCrc32::Constant("VehicleCache");
constexpr uint32_t kGameplayPort = 0x20D60DBFu;
constexpr uint32_t kFlowReadyForOutro = UCrc32::Constant("MFlowReadyForOutro");
constexpr uint32_t kPostMissionFlowDone = UCrc32::Constant("MPostMissionFlowDone");
} // namespace

// Only the pointer is kept, so the caller still owns the object and must keep it alive until
// another one, or null for the default, is set.
void SetPostRaceServices(IPostRaceServices* services) { gServices = services; }
IPostRaceServices& PostRaceServices() { return gServices != nullptr ? *gServices : gDefault; }

int32_t IPostRaceServices::CurrentGameMode() { return Seam<IGameplay>::Get().GetCurrentGameMode(); }

bool IPostRaceServices::LoadingScreenOn() { return LoadingMonitor::IsOn(); }

// Executing the command fills in its `changed` field, so the answer has to be read afterwards.
bool IPostRaceServices::RunDriverSkillsCommand()
{
    DriverSkillsCommand command;
    command.Execute();
    return command.changed != 0;
}

void IPostRaceServices::PopulateResults(bool multiRoundSummary)
{
    if (PostRace* screen = PostRace::Get()) {
        // The mode is set before Populate so that it is already in place while the results are
        // filled in.
        screen->SetMultiRound(multiRoundSummary);
        screen->Populate();
    }
}

void IPostRaceServices::ShowResultPanel(int32_t panel)
{
    if (PostRace* screen = PostRace::Get())
        screen->ShowPanel(panel);
}

bool IPostRaceServices::ResultImpounded()
{
    const PostRace* screen = PostRace::Get();
    return screen != nullptr && screen->IsImpounded();
}

// 0 is also the answer when there is no result screen, so it does not prove on its own that a
// reason was recorded.
int32_t IPostRaceServices::ResultImpoundReason()
{
    const PostRace* screen = PostRace::Get();
    return screen != nullptr ? screen->Outcome().impoundReason : 0;
}

// A run counts as unattended when gameplay returns a non-empty description of the race.
bool IPostRaceServices::UnattendedRun() { return !Seam<IGameplay>::Get().DescribeRace().empty(); }

// The leading :: picks the global function; without it the method would call itself without end.
void IPostRaceServices::ServiceBlockingFrame() { ::ServiceBlockingFrame(); }

// The event type is a template argument, so each value needs its own case. A value without a case
// posts nothing.
void IPostRaceServices::PostEvent(PostRaceEvent event)
{
    switch (event) {
    case PostRaceEvent::kRestartRace: EventSys::Post<ERestartRace>(0); break;
    case PostRaceEvent::kAutoSave: EventSys::Post<EAutoSave>(0); break;
    case PostRaceEvent::kServiceTeleports: EventSys::Post<EServiceTeleports>(0); break;
    case PostRaceEvent::kMagicBlackCurtainOff: EventSys::Post<EMagicBlackCurtainOff>(0); break;
    case PostRaceEvent::kMagicBlackCurtain: EventSys::Post<EMagicBlackCurtain>(0); break;
    }
}

void IPostRaceServices::SendFlushVehicles(uint32_t flags)
{
    MFlushVehicles message(flags);
    Pellian::PortMessage::SendNow(&message, kVehicleCachePort);
}

void IPostRaceServices::SendPostMissionFlowDone(uint32_t word)
{
    struct Done {
        Pellian::Message header;
        uint32_t word;
    };
    // The message is the 16-byte header followed by one 4-byte word. The header's size field is
    // taken from the struct, and the assertion stops the build if padding or a new field changes
    // the layout.
    static_assert(sizeof(Done) == 20);
    Done message{{kPostMissionFlowDone, 0, uint32_t(sizeof(Done)), 0}, word};
    Pellian::PortMessage::SendNow(&message.header, kGameplayPort);
}

// The name buffer is left unwritten, so a caller may read it only after a true result.
bool IPostRaceServices::NextStoryMovie(char* name, size_t size)
{
    (void)name, (void)size;
    return false;
}

// The career check comes first, so the attribute is read only while a career game exists;
// otherwise the value is 0.
float IPostRaceServices::CareerLevelValue()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    return gameplay.HasCareerGame() ? gameplay.AttribFloat4() : 0.0f;
}

bool IPostRaceServices::RaceDifficulty(float* bias) { return Seam<IGameplay>::Get().RaceDifficulty(bias); }

void IPostRaceServices::RefreshCareerRewards()
{
    if (DALCareer* career = DALCareer::Find())
        career->RefreshRewards();
}

namespace {
// Queued behind the showroom's load: hands over to the waiting flow.
class ShowroomLoadedStage final : public GameFlow::Stage {
public:
    explicit ShowroomLoadedStage(void (*loaded)())
        : Stage("FEImpoundStateManager_CarHeavenLoadedCallback", nullptr), mLoaded(loaded)
    {
    }
    // This runs when the stage's turn comes, which is what delays the callback until after the
    // stages queued ahead of it. A null callback is accepted.
    void Begin() override
    {
        if (mLoaded != nullptr)
            mLoaded();
    }

private:
    void (*mLoaded)();
};
} // namespace

void IPostRaceServices::LoadShowroom(void (*loaded)())
{
    // The order matters: the load has to be queued before the stage that reports it, or the
    // waiting flow would go on too early. Nothing here keeps the new stage's pointer; constructing
    // it is what hands it to the stage queue.
    GameFlow::LoadCarHeavenStage::Start(1);
    new ShowroomLoadedStage(loaded);
}

namespace {
// The cast back must name exactly the type LoadBundle cast from. There is no null check, so a
// bundle load needs a real callback, unlike the showroom load.
void BundleLoaded(QueuedFile* file, void* loaded)
{
    (void)file;
    // The callback travels as the queued file's user data.
    reinterpret_cast<void (*)()>(loaded)();
}
} // namespace

// The callback also runs when the file is missing or its load cannot be started, so the flow moves
// on but cannot take the call as proof that the bundle is in memory. In those cases it runs before
// this method returns, so the caller's state must be ready beforehand.
void IPostRaceServices::LoadBundle(const char* name, void (*loaded)())
{
    FlowHooks::IEngineCore& engine = FlowHooks::EngineCore::Get();
    if (!engine.FileExists(name) ||
        engine.StartResourceFile(name, 2, 1, 8263, "FE", &BundleLoaded, reinterpret_cast<void*>(loaded)) == nullptr)
        loaded();
}

// When no resource file of that name is found there is nothing to wait for, and the call returns
// at once.
void IPostRaceServices::WaitForBundle(const char* name)
{
    FlowHooks::IEngineCore& engine = FlowHooks::EngineCore::Get();
    if (QueuedFile* file = engine.FindResourceFile(name))
        engine.WaitForQueuedFile(file);
}

void IPostRaceServices::RemovePlayerCar(int32_t handle)
{
    DALVehicleCommands::RemoveCustomizableCar command(handle);
    command.Execute();
}

// Without a database the count is silently dropped. The query's arguments go by position: the 1
// first, then the hash of the statistic's name.
void IPostRaceServices::CountImpoundedCar()
{
    SQLDatabase* db = SQLDatabase::Get();
    if (db == nullptr)
        return;
    SqlQuery query(db->GetConnection());
    query.Exec(68, {SqlArg(1), SqlArg(unsigned(bStringHash("TOTAL_CARS_IMPOUNDED")))});
}

bool IPostRaceServices::SaveActive() { return DataInt(12014) != 0; }

void IPostRaceServices::RestartCareer() { Seam<IGameplay>::Get().EnterCareerFromFrontEnd(); }

void IPostRaceServices::SwitchToGameOverMode() { Seam<IGameplay>::Get().SwitchToGameMode(5); }

bool IPostRaceServices::StoryMoviesRemain() { return DataInt(6024) != 0; }

void IPostRaceServices::ShowMissionLoadingScreen() { FELoadingScreen::ShowMissionLoadingScreen({}); }

void IPostRaceServices::QueueFlowReadyForOutro()
{
    // A message without fields: the 16-byte header alone.
    static_assert(sizeof(Pellian::Message) == 16);
    Pellian::Message message{kFlowReadyForOutro, 0, uint32_t(sizeof(Pellian::Message)), 0};
    // This message goes out through Send with queue 0, not through SendNow like the others here,
    // so callers should not rely on it having been handled on return.
    Pellian::PortMessage::Send(&message, kGameplayPort, 0);
}

FEStateManager* IPostRaceServices::CreateChildFlow(PostRaceChild which, int32_t argument)
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    switch (which) {
    case PostRaceChild::kLevelUp: return new LevelUpStateManager;
    case PostRaceChild::kImpound: return new FEImpoundStateManager(argument);
    case PostRaceChild::kMyCars: return new FEMyCarsStateManager(2, 1);
    case PostRaceChild::kCarLot: return new FECarLotStateManager(1);
    case PostRaceChild::kSaveGame: return FECreateMemcardStateManager(1);
    case PostRaceChild::kPinkSlip: return new FEPinkSlipStateManager;
    default: break;
    }
    if (which == PostRaceChild::kDriverSkills && hooks.createDriverSkills != nullptr)
        if (FEStateManager* flow = hooks.createDriverSkills(argument))
            return flow;
    // The names are indexed by the child's number, so their order must follow PostRaceChild. Index
    // 3 with argument 2 gives "movie queue 2"; an index outside 0 to 9 gives "flow" and the
    // argument.
    static constexpr const char* kNames[] = {"driver skills", "impound", "level-up", "movie queue", "pink slip",
                                             "end movie", "presentation queue", "my cars", "car lot", "save game"};
    const int32_t index = int32_t(which);
    char what[48];
    std::snprintf(what, sizeof what, "%s %d", index >= 0 && index < 10 ? kNames[index] : "flow", int(argument));
    return FECreateStandInFlow(what);
}

} // namespace FE
