#include "game/gameplay/career/GCareer.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/math/bRandom.h"
#include "game/camera/public/ICameras.h"
#include "game/data/public/IData.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/public/IRenderer.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/public/IWorld.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/PellianSystem.h"
#include "game/script/ScriptMessages.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/missions/GTelemetry.h"
#include "game/gameplay/progress/GPresentationQueue.h"
#include "game/gameplay/race/GRaceDatabase.h"

#include <cmath>
#include <memory>
#include <cstdio>

namespace {

GCareerServices* gInstalledCareerServices = nullptr;
std::unique_ptr<LoadingMonitor::Screen> gCareerLoadingScreen;

GCareerServices& CareerServices() { return GCareerServices::Get(); }

// The career values, in the order the record keeps them.
constexpr const char* kCareerRealNames[] = {
    "CurrentCareerXP", "LastCareerXPAwarded", "CareerCostToState", "CareerMostCostToState", "CareerStylePoints",
    "CareerMostStylePoints", "EarningsBoost", "StyleBoost", "ZoneMultiplierMax", "EngineBoost", "TransmissionBoost",
    "NOSBoost", "AirInductionBoost", "SuspensionBoost", "BrakesBoost", "TiresBoost", "PartsDiscount"};
constexpr const char* kCareerFlagNames[] = {"DoFlasher",     "LeveledUp",       "ShopDiscovered",
                                            "CareerComplete", "CareerDominated", "Career100Percent"};
constexpr const char* kCareerFlasherNames[] = {"GenericFlasherHash1", "GenericFlasherHash2", "GenericFlasherHash3",
                                               "GenericFlasherHash4", "GenericFlasherHash5", "GenericFlasherHash6"};
constexpr const char* kCareerPositionNames[] = {"CareerPositionX", "CareerPositionY", "CareerPositionZ",
                                                "CareerRotation"};
constexpr uint32_t kCareerDataResetValue = 6006;
constexpr int kQueryMoviePlayed = 30;
constexpr int kQuerySetMoviePlayed = 31;
constexpr uint32_t kCareerFlasherIcon = 0x0DE554C9u; // the career flashers' icon
constexpr uint32_t kCareerFrontendPort = UCrc32::Constant("Frontend");
constexpr float kCareerLevelUpFlashSeconds = 1.0f;
// The data layer's current car index and the car's tuning level (its kept heat).
constexpr uint32_t kCareerCurrentCarValue = 6003;
constexpr uint32_t kCareerCarTuningLevelValue = 7014;
// A career level: a gameplay collection derived from "level"; its row index, its two texts, the
// experience that reaches it and whether it starts reached.
constexpr const char* kCareerLevelTemplate = "level";
constexpr uint32_t kCareerLevelIndex = UCrc32::Constant("Level");
constexpr uint32_t kCareerLevelText1 = 0xDB4A8027u;
constexpr uint32_t kCareerLevelText2 = 0xEBF3EF65u;
constexpr uint32_t kCareerLevelRaceXP = UCrc32::Constant("RaceXP");
constexpr uint32_t kCareerLevelReached = 0xEA855EAFu;

} // namespace

// ---------------------------------------------------------------- default services

GCareerServices& GCareerServices::Get()
{
    static GCareerServices defaults;
    return gInstalledCareerServices != nullptr ? *gInstalledCareerServices : defaults;
}
void GCareerServices::Install(GCareerServices* services) { gInstalledCareerServices = services; }

// The gameplay collections that derive from "level", in the class table's order (the walk ends
// after as many keys as the table holds).
std::vector<GCareerLevelRecord> GCareerServices::LevelRecords()
{
    std::vector<GCareerLevelRecord> records;
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
    if (cls == nullptr)
        return records;
    const uint32_t levelKey = UCrc32::HashString(kCareerLevelTemplate);
    uint32_t left = cls->GetNumCollections();
    for (uint32_t k = cls->GetFirstCollection(); k != 0 && left != 0; k = cls->GetNextCollection(k), --left) {
        const Attrib::Collection* c = cls->GetCollection(k);
        if (c == nullptr || !GRuntimeInstance::DerivesFrom(c, levelKey))
            continue;
        const Attrib::Gen::gameplay level(k);
        GCareerLevelRecord record;
        record.collectionName = level.GetRecordName();
        record.level = level.GetInt(kCareerLevelIndex);
        const char* text1 = level.GetText(kCareerLevelText1);
        const char* text2 = level.GetText(kCareerLevelText2);
        record.text1 = text1 != nullptr ? text1 : "";
        record.text2 = text2 != nullptr ? text2 : "";
        record.raceXP = level.GetFloat(kCareerLevelRaceXP);
        record.reached = level.GetBool(kCareerLevelReached);
        records.push_back(std::move(record));
    }
    return records;
}
bool GCareerServices::InFrontEnd() { return GameFlowState::GetPhase() == GameFlowState::kFrontEnd; }
bool GCareerServices::PresentationFlag(int flag)
{
    const GCareerPresentationQ* queue = GCareerPresentationQ::Get();
    return queue != nullptr && queue->GetFlag(flag);
}
void GCareerServices::PresentationStep(float dt)
{
    (void)dt;
    if (GCareerPresentationQ* queue = GCareerPresentationQ::Get())
        queue->Update();
}
bool GCareerServices::PresentationAllowed()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->IsPresentationAllowed();
}
bool GCareerServices::SpeechHeld()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->IsSpeechHeld();
}
// A full-screen movie of the front end, a cinematic of the cameras.
bool GCareerServices::MoviePlaying() { return Seam<IFrontEnd>::Get().IsFullScreenMoviePlaying(); }
bool GCareerServices::CinematicRunning() { return Seam<ICameras>::Get().CinematicIsPlaying(); }
// The teleport's loading request lives while the warp runs.
void GCareerServices::OpenLoadingScreen(uint32_t type, const char* name, uint32_t argument1, uint32_t argument2)
{
    (void)argument1, (void)argument2;
    gCareerLoadingScreen = std::make_unique<LoadingMonitor::Screen>(type, name);
}
void GCareerServices::CloseLoadingScreen() { gCareerLoadingScreen.reset(); }
bool GCareerServices::HasLocalPlayer() { return FirstLocalPlayer() != nullptr; }
// Player one's view drives again (a scene or an orbit camera may hold it).
void GCareerServices::SetDriveCamera() { Seam<ICameras>::Get().SetDirectorAction(1, "CDActionDrive"); }
// Props, breakables and the render connections go back to their start.
void GCareerServices::ResetWorldState()
{
    Seam<IRenderWorld>::Get().ResetWorldState();
    Seam<IWorld>::Get().ResetProps();
}
// The first local player's car is placed at the position, facing the orientation's rotation about
// the vertical axis: the world there is streamed first, the car put on the ground, given the speed
// when above 0, and its follow camera reset.
bool GCareerServices::WarpPlayer(const bVector3& position, const GCareerOrientation& orientation, float speed)
{
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return false;
    // The rotation of +z by the quaternion (0, y, 0, w).
    const float y = orientation.y, w = orientation.w;
    const bVector3 direction{2.0f * w * y, 0.0f, 1.0f - 2.0f * y * y};
    return Sim::TeleportPlayer(position, direction, speed, player->GetPlayerIndex());
}
bool GCareerServices::WorldReady()
{
    const GManager* manager = GManager::Get();
    return manager == nullptr || manager->IsWorldReady();
}
void GCareerServices::SetWorldReady(bool ready)
{
    if (GManager* manager = GManager::Get())
        manager->SetWorldReady(ready);
}
// The warp has reset the placed car's follow camera already (Sim::TeleportPlayer).
void GCareerServices::SnapCamera() {}
// Where the first local player's car is and which way it points.
bool GCareerServices::PlayerCarPose(bVector3* position, bVector3* forward)
{
    IRigidBody* body = FirstLocalPlayerBody();
    const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
    if (at == nullptr)
        return false;
    *position = *at;
    body->GetForwardVector(forward);
    return true;
}
// The middle of the road segment nearest the position, on the lane the navigator snaps to there,
// and the road's direction at that point.
bool GCareerServices::SnapToRoad(const bVector3& position, bVector3* roadPosition, bVector3* roadForward)
{
    if (!WRoadNetwork::IsValid())
        return false;
    WRoadNav nav;
    nav.SetNavMode(1);
    nav.SetBranchMode(8);
    const bVector3 facing{0.0f, 0.0f, 1.0f};
    nav.PlaceAtPoint(position, facing, false, 1.0f);
    if (!nav.IsValid())
        return false;
    nav.SnapToLane();
    const int segment = nav.GetSegment();
    if (WRoadNetwork::GetSegment(segment) == nullptr)
        return false;
    // How far across the road the navigator's lane lies, on the horizontal axis to the right of
    // its travel.
    const bool along = nav.GetDirection() == 1;
    const auto acrossAxis = [along](const bVector3& tangent) {
        const float sign = along ? 1.0f : -1.0f;
        const float x = tangent.x * sign, z = tangent.z * sign;
        const float h = std::sqrt(x * x + z * z);
        return h > 0.0f ? bVector3{z / h, 0.0f, -x / h} : bVector3{0.0f, 0.0f, 0.0f};
    };
    bVector3 centre{0.0f, 0.0f, 0.0f}, tangent{0.0f, 0.0f, 0.0f};
    WRoadNetwork::GetSegmentPointAndTangent(segment, along ? nav.GetT() : 1.0f - nav.GetT(), &centre, &tangent);
    const bVector3 axis = acrossAxis(tangent);
    const bVector3 lane = nav.GetPosition();
    const float across = (lane.x - centre.x) * axis.x + (lane.z - centre.z) * axis.z;
    // The road's point and direction at the segment's middle, moved onto that lane.
    bVector3 middle{0.0f, 0.0f, 0.0f};
    WRoadNetwork::GetSegmentPointAndTangent(segment, 0.5f, &middle, &tangent);
    const bVector3 middleAxis = acrossAxis(tangent);
    *roadPosition = bVector3{middle.x + middleAxis.x * across, middle.y, middle.z + middleAxis.z * across};
    *roadForward = tangent;
    return true;
}
// A car whose heat stays with it keeps it in the current car's tuning record (the record clamps it
// to its levels).
void GCareerServices::StoreTuningLevel()
{
    ISimable* car = FirstLocalPlayerCar();
    IPerpetrator* perpetrator = nullptr;
    if (car == nullptr || !UCOM::QueryInterface(car, &perpetrator) || perpetrator == nullptr ||
        !perpetrator->IsHeatPersistent())
        return;
    IData& data = Seam<IData>::Get();
    int32_t index = -1;
    if (data.GetInt(int32_t(kCareerCurrentCarValue), &index) && index != -1)
        data.SetFloat(int32_t(kCareerCarTuningLevelValue), index, perpetrator->GetHeat());
}
// The first local player (the first of player list 1) and its HUD.
bool GCareerServices::HasPlayerHud()
{
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr && player->GetHud() != nullptr;
}
// The first visual treatment flashes the screen for a second.
void GCareerServices::StartLevelUpFlash() { Seam<IRenderer>::Get().StartFlash(1, kCareerLevelUpFlashSeconds); }
// The phone call goes to the front end as MCellPhoneCall {caller, content}, queued.
void GCareerServices::PostPhoneCall(uint32_t locationTag, uint32_t subtitleTag)
{
    GameCore::Lua::Messages::MCellPhoneCall message;
    message.fCallerNameHash = locationTag;
    message.fVoContentHash = subtitleTag;
    Pellian::PortMessage::Send(&message.header, kCareerFrontendPort, 0);
}
std::string GCareerServices::LocalizedText(uint32_t key) { return FELocalize(key); }
// A two-line career flasher on the first local player's HUD (style 0, its icon, shown once from
// the first list, priority 3).
void GCareerServices::PostFlasher(const char* text)
{
    if (IPlayer* player = FirstLocalPlayer())
        EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), text, 0u, kCareerFlasherIcon, 1u, 1u, 3u);
}
void GCareerServices::PostAutoSave() { EventSys::Post<EAutoSave>(0); }
void GCareerServices::PostServiceTeleports() { EventSys::Post<EServiceTeleports>(0); }
void GCareerServices::SetDataInt(uint32_t id, int32_t value) { Seam<IData>::Get().SetInt(int32_t(id), value); }
void GCareerServices::SendCareerProgress(float completion, int completed, uint32_t careerId)
{
    GTeleSendCareerProg(completion, float(completed), careerId);
}
// The first local player's car, when it is a perpetrator, takes the heat.
void GCareerServices::SetPlayerHeat(float heat)
{
    ISimable* car = FirstLocalPlayerCar();
    IPerpetrator* perpetrator = nullptr;
    if (car != nullptr && UCOM::QueryInterface(car, &perpetrator) && perpetrator != nullptr)
        perpetrator->SetHeat(heat);
}
void GCareerServices::NotifyHubCareerLoaded()
{
    if (GHub* hub = GHub::Current())
        hub->OnCareerLoaded();
}

// ---------------------------------------------------------------- the object

GRK3Game* GRK3Game::Create()
{
    Destroy();
    sInstance = new GRK3Game();
    GCareerPresentationQ::Create();
    return sInstance;
}

void GRK3Game::Destroy()
{
    if (sInstance != nullptr)
        GCareerPresentationQ::Destroy();
    delete sInstance;
    sInstance = nullptr;
}

GRK3Game::GRK3Game()
{
    GLogic::SetCache(this);
    // The race database records the events it unlocks at start-up in the career's table.
    GRaceDatabase::SetCareerUnlocks(&mUnlocks);
    BuildLevelRows();
}

GRK3Game::~GRK3Game()
{
    if (GLogic::GetCache() == this)
        GLogic::SetCache(nullptr);
    GRaceDatabase::SetCareerUnlocks(nullptr);
}

void GRK3Game::BuildLevelRows()
{
    const std::vector<GCareerLevelRecord> records = CareerServices().LevelRecords();
    std::vector<GCareerLevelRow>& rows = mLevels.Rows();
    rows.assign(records.size(), GCareerLevelRow{});
    for (const GCareerLevelRecord& record : records) {
        // A Level value outside the rows names no row: the record is skipped.
        GCareerLevelRow* row = mLevels.Row(record.level);
        if (row == nullptr)
            continue;
        row->collectionName = record.collectionName;
        row->level = record.level;
        row->text1 = record.text1;
        row->text2 = record.text2;
        row->threshold = record.raceXP;
        row->reached = record.reached;
    }
}

void GRK3Game::UpdateLevelProgress()
{
    // Row i is level i + 1; the progress is the level reached plus the share of the way to the
    // next threshold.
    const std::vector<GCareerLevelRow>& rows = mLevels.Rows();
    if (rows.empty()) {
        mLevels.SetProgress(0.0f);
        return;
    }
    size_t reached = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (mExperience >= rows[i].threshold)
            reached = i;
    float progress = float(reached + 1);
    if (reached + 1 < rows.size()) {
        const float span = rows[reached + 1].threshold - rows[reached].threshold;
        if (span > 0.0f && mExperience > rows[reached].threshold)
            progress += std::fmin((mExperience - rows[reached].threshold) / span, 1.0f);
    }
    mLevels.SetCurrentLevel(int(reached));
    mLevels.SetProgress(progress);
}

void GRK3Game::BeginPass()
{
    mEvents.BuildCaches();
    mUnlocks.SetCachedAvailableCount(mUnlocks.QueryAvailableCareerEvents());
}

void GRK3Game::EndPass()
{
    mEvents.ClearCaches();
    mUnlocks.ClearCachedAvailableCount();
}

void GRK3Game::OnBeforeSave()
{
    if (!CareerServices().InFrontEnd())
        SaveCareerPosition();
    mSaving = true;
    if (GLogic::IsSerializing())
        GLogic::FinishPendingPass();
}

void GRK3Game::OnAfterLoad()
{
    LoadCareerValues();
    GCareerServices& services = CareerServices();
    const bool hasPosition = mCareerPosition.x != 0.0f || mCareerPosition.y != 0.0f || mCareerPosition.z != 0.0f;
    if (!services.InFrontEnd() && hasPosition) {
        mTeleportSpeed = 0.0f;
        mLoadingArguments[0] = mLoadingArguments[1] = 0;
        mTeleportPending = true;
        mResetWorld = 1;
        Teleport();
    }
    if (GCareerPresentationQ* queue = GCareerPresentationQ::Get())
        queue->ReloadFlags();
    services.NotifyHubCareerLoaded();
}

bool GRK3Game::LoadCareerValues()
{
    for (uint32_t& award : mLastAwards)
        award = 0;
    float* reals[] = {&mExperience,      &mLastExperienceAward, &mCostToState,    &mMostCostToState,
                      &mStylePoints,     &mStyleValues[0],      &mStyleValues[1], &mStyleValues[2],
                      &mStyleValues[3],  &mStyleValues[4],      &mStyleValues[5], &mStyleValues[6],
                      &mPartBoosts[0],   &mPartBoosts[1],       &mPartBoosts[2],  &mPartBoosts[3],
                      &mPartBoosts[4]};
    static_assert(sizeof(reals) / sizeof(reals[0]) == sizeof(kCareerRealNames) / sizeof(kCareerRealNames[0]));
    for (size_t i = 0; i < sizeof(reals) / sizeof(reals[0]); ++i)
        GCareerData::GetReal(kCareerRealNames[i], reals[i]);
    bool* flags[] = {&mDoFlasher, &mLeveledUp, &mFlags3[0], &mFlags3[1], &mFlags3[2], &mComplete};
    for (size_t i = 0; i < 6; ++i) {
        int32_t value = *flags[i] ? 1 : 0;
        GCareerData::GetInt(kCareerFlagNames[i], &value);
        *flags[i] = value != 0;
    }
    int32_t id = int32_t(mCareerId);
    GCareerData::GetInt("CareerID", &id);
    mCareerId = uint32_t(id);
    for (size_t i = 0; i < 6; ++i) {
        int32_t key = int32_t(mFlasherTexts[i / 2][i % 2]);
        GCareerData::GetInt(kCareerFlasherNames[i], &key);
        mFlasherTexts[i / 2][i % 2] = uint32_t(key);
    }
    int32_t pursuits = int32_t(mPursuitEndCount);
    GCareerData::GetInt("PursuitEndCount", &pursuits);
    mPursuitEndCount = uint32_t(pursuits);
    float* place[] = {&mCareerPosition.x, &mCareerPosition.y, &mCareerPosition.z, &mCareerRotation};
    for (size_t i = 0; i < 4; ++i)
        GCareerData::GetReal(kCareerPositionNames[i], place[i]);
    // The levels reached by the unlock table, their progress, and the completion of the career.
    mLevels.Refresh();
    UpdateCompletion();
    return true;
}

bool GRK3Game::SaveCareerValues()
{
    const float reals[] = {mExperience,     mLastExperienceAward, mCostToState,    mMostCostToState, mStylePoints,
                           mStyleValues[0], mStyleValues[1],      mStyleValues[2], mStyleValues[3],  mStyleValues[4],
                           mStyleValues[5], mStyleValues[6],      mPartBoosts[0],  mPartBoosts[1],   mPartBoosts[2],
                           mPartBoosts[3],  mPartBoosts[4]};
    bool ok = true;
    for (size_t i = 0; i < sizeof(reals) / sizeof(reals[0]); ++i)
        ok = GCareerData::SetReal(kCareerRealNames[i], double(reals[i])) && ok;
    const bool flags[] = {mDoFlasher, mLeveledUp, mFlags3[0], mFlags3[1], mFlags3[2], mComplete};
    for (size_t i = 0; i < 6; ++i)
        ok = GCareerData::SetInt(kCareerFlagNames[i], flags[i] ? 1 : 0) && ok;
    ok = GCareerData::SetInt("CareerID", int32_t(mCareerId)) && ok;
    for (size_t i = 0; i < 6; ++i)
        ok = GCareerData::SetInt(kCareerFlasherNames[i], int32_t(mFlasherTexts[i / 2][i % 2])) && ok;
    ok = GCareerData::SetInt("PursuitEndCount", int32_t(mPursuitEndCount)) && ok;
    return ok;
}

bool GRK3Game::SaveCareer()
{
    const bool ok = SaveCareerValues();
    SaveCareerPosition();
    // The logic graph's rows follow in budgeted steps; the autosave, when one was asked for,
    // is posted only once every row was written.
    const bool started = GLogic::BeginCareerSave([this] { OnLogicSaved(); });
    return ok && started;
}

void GRK3Game::Update(float dt)
{
    GCareerServices& services = CareerServices();
    services.PresentationStep(dt);
    if (!services.PresentationFlag(1) && !services.PresentationFlag(3) && !services.PresentationFlag(4)) {
        const bool allowed = services.PresentationAllowed();
        if (allowed)
            Teleport();
        if (mDoFlasher) {
            if (allowed && mAnnouncementTimer <= 0.0f)
                PlayAnnouncements();
            else if (!allowed && services.SpeechHeld())
                mAnnouncementTimer = 2.0f;
        }
    }
    if (mAnnouncementTimer > 0.0f && services.PresentationAllowed())
        mAnnouncementTimer -= dt;
}

void GRK3Game::PlayAnnouncements()
{
    GCareerServices& services = CareerServices();
    if (services.HasPlayerHud()) {
        if (mLevelUpFlash) {
            services.StartLevelUpFlash();
            mLevelUpFlash = false;
            mAnnouncementTimer = 0.5f;
            return;
        }
        if (mLastExperienceAward > 0.0f)
            mLastExperienceAward = 0.0f;
        mLeveledUp = false;
        if (mLocationTag != 0 || mSubtitleTag != 0) {
            services.PostPhoneCall(mLocationTag, mSubtitleTag);
            mLocationTag = mSubtitleTag = 0;
            mAnnouncementTimer = 0.5f;
            return;
        }
        for (auto& pair : mFlasherTexts) {
            if ((pair[0] == 0 && pair[1] == 0) || services.PresentationFlag(2) || services.PresentationFlag(5))
                continue;
            const std::string line1 = pair[0] != 0 ? services.LocalizedText(pair[0]) : std::string();
            const std::string line2 = pair[1] != 0 ? services.LocalizedText(pair[1]) : std::string();
            if (line1.size() + line2.size() + 2 < 256) {
                char text[256];
                std::snprintf(text, sizeof(text), "%s\n%s", line1.c_str(), line2.c_str());
                services.PostFlasher(text);
            }
            pair[0] = pair[1] = 0;
        }
    }
    mDoFlasher = false;
    mAnnouncementTimer = 0.0f;
}

void GRK3Game::SetFlasher(int pair, uint32_t line1, uint32_t line2)
{
    if (pair < 0 || pair >= 3)
        return;
    mFlasherTexts[pair][0] = line1;
    mFlasherTexts[pair][1] = line2;
    mDoFlasher = true;
}

void GRK3Game::Teleport()
{
    GCareerServices& services = CareerServices();
    if (services.PresentationFlag(1) || services.PresentationFlag(3) || services.PresentationFlag(4) ||
        services.MoviePlaying() || services.CinematicRunning() || !mTeleportPending)
        return;
    services.OpenLoadingScreen(kWarpScreen, "GRK3Game::Update-Teleport", mLoadingArguments[0], mLoadingArguments[1]);
    if (services.HasLocalPlayer())
        services.SetDriveCamera();
    // A rotation of `turns` about the vertical axis.
    const double turns = double(mCareerRotation) * double(kDegreesToTurns);
    const double half = turns * 3.141592653589793;
    GCareerOrientation orientation;
    orientation.y = float(std::sin(half));
    orientation.w = float(std::cos(half));
    if (mResetWorld == 1) {
        services.ResetWorldState();
        mResetWorld = 0;
    }
    // The world is not ready while the car warps; a failed warp leaves the flag cleared until a
    // later try succeeds.
    const bool worldReady = services.WorldReady();
    services.SetWorldReady(false);
    if (services.WarpPlayer(mCareerPosition, orientation, mTeleportSpeed)) {
        services.SetWorldReady(worldReady);
        services.SnapCamera();
        mTeleportPending = false;
    }
    services.CloseLoadingScreen();
}

void GRK3Game::SaveCareerPosition()
{
    GCareerServices& services = CareerServices();
    services.StoreTuningLevel();
    if (!mTeleportPending) {
        bVector3 position{0.0f, 0.0f, 0.0f};
        bVector3 forward{0.0f, 0.0f, 1.0f};
        if (services.PlayerCarPose(&position, &forward)) {
            bVector3 roadPosition = position;
            bVector3 roadForward = forward;
            if (services.SnapToRoad(position, &roadPosition, &roadForward)) {
                position = roadPosition;
                forward = roadForward;
            }
            forward.y = 0.0f;
            const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
            if (length > 0.0f)
                forward.x /= length, forward.z /= length;
            mCareerPosition = position;
            mCareerRotation = float(std::atan2(double(forward.x), double(forward.z)) * 0.15915494 * 360.0);
        }
    }
    const float values[] = {mCareerPosition.x, mCareerPosition.y, mCareerPosition.z, mCareerRotation};
    for (size_t i = 0; i < 4; ++i)
        GCareerData::SetReal(kCareerPositionNames[i], double(values[i]));
}

void GRK3Game::ResetCareer()
{
    GCareerServices& services = CareerServices();
    services.SetDataInt(kCareerDataResetValue, 0);
    // A new career: a fresh identifier and every value back to its start, then loaded.
    mCareerId = uint32_t(bRandom(0x7fffffff)) & 0xFFFFu;
    for (size_t i = 0; i < sizeof(kCareerRealNames) / sizeof(kCareerRealNames[0]); ++i) {
        const char* name = kCareerRealNames[i];
        if (i == 3 || i == 5) // the "most" records keep their rows
            continue;
        GCareerData::SetReal(name, i == 8 ? 5.0 : 0.0);
    }
    for (const char* name : kCareerFlagNames)
        GCareerData::SetInt(name, 0);
    for (const char* name : kCareerFlasherNames)
        GCareerData::SetInt(name, 0);
    GCareerData::SetInt("PursuitEndCount", 0);
    for (const char* name : kCareerPositionNames)
        GCareerData::SetReal(name, 0.0);
    GCareerData::SetInt("CareerID", int32_t(mCareerId));
    mUnlocks.ResetAllUnlocks();
    mEvents.ResetAll();
    GCareerResetPresentationQueue();
    mCareerPosition = bVector3{0.0f, 0.0f, 0.0f};
    mCareerRotation = 0.0f;
    LoadCareerValues();
    if (GLogic::IsSerializing())
        GLogic::FinishPendingPass();
    if (GLogic::IO::IStore* store = GLogic::GetStore()) {
        GLogic::Destroy();
        GLogic::Build(store);
    }
    for (float& value : mZeroFloats)
        value = 0.0f;
    services.SendCareerProgress(0.0f, 0, mCareerId);
    services.SetPlayerHeat(1.0f);
}

bool GRK3Game::HasMoviePlayed(uint32_t movieKey)
{
    GCareerQuery query(kQueryMoviePlayed, {GCareerValue::Key(movieKey)});
    return query.Step() == GCareerQuery::kRow;
}

void GRK3Game::SetMoviePlayed(uint32_t movieKey)
{
    GCareerQuery query;
    query.Exec(kQuerySetMoviePlayed, {GCareerValue::Int(1), GCareerValue::Key(movieKey)});
    CareerServices().PostServiceTeleports();
}

void GRK3Game::OnLogicSaved()
{
    if (mAutoSaveRequested) {
        CareerServices().PostAutoSave();
        mAutoSaveRequested = false;
    }
}
