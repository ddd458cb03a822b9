/*
 * Picks the career event or shop to highlight on the map, and turns a request for a key into an
 * event start or an exit to the front end. Game data comes through a services object, whose
 * default methods look up the career, race database, hub and gameplay manager on each call and
 * treat a missing one as having nothing to offer. RefreshIcons fills the event list that
 * SearchNearest measures, so events can win the search only after it has run. The activity's task
 * drives Step, which either searches or consumes a reminder; both share the highlighted key and
 * the search timer.
 */
#include "game/gameplay/progress/GRaceNow.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/data/save/MemcardFlowGlue.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/map/IconMarker.h"
#include "game/gameplay/missions/GTelemetry.h"
#include "game/gameplay/progress/GPresentationQueue.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>
#include <cmath>

namespace {

// Not owned: an installed object has to outlive its installation, until Install is given null or
// another object.
GRaceNowServices* gInstalledRaceNowServices = nullptr;

constexpr uint32_t kRaceNowShowroomsKey = UCrc32::Constant("rk3_career/showrooms");
constexpr uint32_t kRaceNowShopNameKey = UCrc32::Constant("ShopName");
constexpr uint32_t kRaceNowPositionKey = UCrc32::Constant("Position");
constexpr uint32_t kRaceNowIsCarShopKey = 0x705de45du;
constexpr uint32_t kRaceNowFrontendPort = UCrc32::Constant("Frontend");
constexpr uint32_t kRaceNowMaxShowrooms = 4096;
constexpr uint32_t kRaceNowStoryColour = 0xFFFA480Au;
constexpr uint32_t kRaceNowEventColour = 0xFFF29010u;
// Starting value for the nearest search; a candidate has to be strictly closer than this to be
// taken.
constexpr float kRaceNowNoDistance = 2147483648.0f;
// Map and world coordinates: 3072 map units span 11660 world units, offset by the track origin.
constexpr float kRaceNowMapUnits = 3072.0f;
constexpr float kRaceNowWorldUnits = 11660.0f;
constexpr float kRaceNowOriginX = 6700.0f;
constexpr float kRaceNowOriginZ = 7450.0f;

GRaceNowServices& RaceNowServices() { return GRaceNowServices::Get(); }

// The pointer is fetched anew on each call and not kept, so a career object that comes or goes
// between calls is noticed. Callers have to handle null.
GCareerUnlocks* RaceNowUnlocks()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr ? &game->Unlocks() : nullptr;
}

float RaceNowDistance(const bVector3& a, const bVector3& b)
{
    // Summing the squares in double keeps precision for large coordinates; only the result is
    // narrowed to float.
    const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y), dz = double(a.z) - double(b.z);
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// A new icon's model and effect, when they exist already, are placed and shown; then it shows.
void RaceNowFinishIcon(IconMarker* marker)
{
    if (marker->Has(IconMarker::kModelsCreated)) {
        marker->UpdateTransform();
        marker->ShowModels(true);
    }
    marker->SetFlags(IconMarker::kShown | IconMarker::kShown2, true);
}

} // namespace

// The axes swap as well as scale: the world origin maps to x = 7450 * 3072 / 11660, about 1962.8,
// and y = 6700 * 3072 / 11660, about 1765.2. Height is dropped, so distances between converted
// points are flat.
bVector3 GRaceNowWorldToMap(const bVector3& world)
{
    return bVector3{(world.z + kRaceNowOriginZ) * kRaceNowMapUnits / kRaceNowWorldUnits,
                    (world.x + kRaceNowOriginX) * kRaceNowMapUnits / kRaceNowWorldUnits, 0.0f};
}

// Exact inverse of the x and z conversion above, apart from float rounding. One map unit is about
// 3.8 world units, so 100 map units are roughly 380 world units.
bVector3 GRaceNowMapToWorld(const bVector3& map)
{
    return bVector3{map.y * kRaceNowWorldUnits / kRaceNowMapUnits - kRaceNowOriginX, 0.0f,
                    map.x * kRaceNowWorldUnits / kRaceNowMapUnits - kRaceNowOriginZ};
}

// ---------------------------------------------------------------- default services

GRaceNowServices& GRaceNowServices::Get()
{
    // A function-local static is built on first use, so Get also works when called during static
    // initialisation.
    static GRaceNowServices defaults;
    return gInstalledRaceNowServices != nullptr ? *gInstalledRaceNowServices : defaults;
}
void GRaceNowServices::Install(GRaceNowServices* services) { gInstalledRaceNowServices = services; }

void GRaceNowServices::GetAvailableCareerEvents(std::list<uint32_t>& out)
{
    // Cleared before the lookup, so that without a career the caller gets an empty list and not
    // its previous contents.
    out.clear();
    if (GCareerUnlocks* unlocks = RaceNowUnlocks())
        unlocks->GetAvailableCareerEvents(out);
}
void GRaceNowServices::GetUnlockedShops(std::list<uint32_t>& out)
{
    out.clear();
    if (GCareerUnlocks* unlocks = RaceNowUnlocks())
        unlocks->GetUnlockedShops(out);
}
std::optional<std::string> GRaceNowServices::FindShowroom(uint32_t shopKey)
{
    GCareerUnlocks* unlocks = RaceNowUnlocks();
    return unlocks != nullptr ? unlocks->FindShowroom(shopKey) : std::nullopt;
}
bool GRaceNowServices::IsCareerEventUnlocked(uint32_t eventKey)
{
    GCareerUnlocks* unlocks = RaceNowUnlocks();
    return unlocks != nullptr && unlocks->IsCareerEventUnlocked(eventKey);
}
bool GRaceNowServices::IsCareerEventCompleted(uint32_t eventKey)
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr && game->Events().IsCompleted(eventKey);
}
bool GRaceNowServices::IsShopUnlocked(uint32_t shopKey)
{
    GCareerUnlocks* unlocks = RaceNowUnlocks();
    return unlocks != nullptr && unlocks->IsShopUnlocked(shopKey);
}
std::vector<std::string> GRaceNowServices::Showrooms()
{
    std::vector<std::string> names;
    const Attrib::Gen::gameplay showrooms(kRaceNowShowroomsKey);
    // The cap bounds the loop whatever length the data reports.
    const uint32_t count = std::min(showrooms.GetLength(GameplayKeys::kChildren), kRaceNowMaxShowrooms);
    for (uint32_t i = 0; i < count; ++i) {
        const Attrib::Gen::gameplay child(showrooms.GetU32(GameplayKeys::kChildren, i));
        if (const char* name = child.GetRecordName(); name != nullptr && name[0] != '\0')
            names.emplace_back(name);
    }
    return names;
}
bool GRaceNowServices::GetShowroomPosition(const char* name, bVector3* out)
{
    GCareerUnlocks* unlocks = RaceNowUnlocks();
    return unlocks != nullptr && unlocks->GetShowroomPosition(name, out);
}
// Two hashes are involved: the collection name is hashed with UCrc32 to find the record, and the
// record's shop name text goes through Attrib::StringToKey to give the shop key. The two kinds of
// key are not interchangeable.
uint32_t GRaceNowServices::GetShowroomShopKey(const char* name)
{
    const Attrib::Gen::gameplay showroom(UCrc32::HashString(name != nullptr ? name : ""));
    return Attrib::StringToKey(showroom.GetText(kRaceNowShopNameKey));
}
bool GRaceNowServices::IsCarShop(const char* name)
{
    const Attrib::Gen::gameplay showroom(UCrc32::HashString(name != nullptr ? name : ""));
    return showroom.GetBool(kRaceNowIsCarShopKey);
}
bool GRaceNowServices::HasEvent(uint32_t eventKey)
{
    GRaceDatabase* races = GRaceDatabase::Get();
    return races != nullptr && races->GetEventParameters(eventKey) != nullptr;
}
// The output is written whenever the event exists, even if the result is false, so callers must go
// by the return value.
bool GRaceNowServices::GetEventMapPosition(uint32_t eventKey, bVector3* out)
{
    GRaceDatabase* races = GRaceDatabase::Get();
    IEventParameters* event = races != nullptr ? races->GetEventParameters(eventKey) : nullptr;
    if (event == nullptr)
        return false;
    const bVector3 p = event->GetTrackPosition();
    *out = bVector3{p.x, p.y, 0.0f};
    // Only a position with both coordinates zero counts as unset; (0, 500) is still accepted.
    return p.x != 0.0f || p.y != 0.0f;
}
bool GRaceNowServices::HasHub() { return GHub::Current() != nullptr; }
bool GRaceNowServices::HubCanPresent()
{
    GHub* hub = GHub::Current();
    return hub != nullptr && hub->CanPresent();
}
// The index refers to the hub's list as it stands now. It should be used at once, because a
// rebuilt list may order its events differently.
int GRaceNowServices::HubIndexOfEvent(uint32_t eventKey)
{
    GHub* hub = GHub::Current();
    if (hub == nullptr)
        return -1;
    const std::vector<uint32_t>& events = hub->Events();
    const auto it = std::find(events.begin(), events.end(), eventKey);
    return it != events.end() ? int(it - events.begin()) : -1;
}
void GRaceNowServices::AddEventIcons(const std::list<uint32_t>& eventKeys)
{
    GManager* manager = GManager::Get();
    GRaceDatabase* races = GRaceDatabase::Get();
    if (manager == nullptr)
        return;
    // The old event icons go first, so repeated calls do not pile up duplicates. This happens even
    // when no race database exists, which leaves the map without event icons.
    manager->RemoveIconsOfKind(IconMarker::kEventP2P);
    for (uint32_t key : eventKeys) {
        IEventParameters* event = races != nullptr ? races->GetEventParameters(key) : nullptr;
        if (event == nullptr)
            continue;
        const bVector3 track = event->GetTrackPosition();
        // The track position is in map units, so it is converted to world space before its axes
        // are reordered for the marker. A world point with x = 100 and z = 200 is passed on as
        // (200, -100, 0).
        const bVector3 world = GRaceNowMapToWorld(bVector3{track.x, track.y, 0.0f});
        // The markers keep the gameplay data's axis order.
        IconMarker* marker =
            manager->AddIconMarker(IconMarker::kEventP2P, bVector3{world.z, -world.x, world.y}, 0.0f, true);
        if (marker == nullptr)
            continue;
        marker->colour = event->IsStoryCritical() ? kRaceNowStoryColour : kRaceNowEventColour;
        marker->iconName = bStringHash("MINIMAP_ICON_EVENT");
        // Ties the icon to its event key.
        marker->userWord = key;
        RaceNowFinishIcon(marker);
    }
}
void GRaceNowServices::AddShopIcons(const std::vector<uint32_t>& showroomKeys)
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return;
    manager->RemoveIconsOfKind(IconMarker::kChopShop);
    for (uint32_t key : showroomKeys) {
        // A key without a live instance in the gameplay manager gets no icon, even when its data
        // record exists.
        if (manager->FindInstance(key) == nullptr)
            continue;
        const Attrib::Gen::gameplay showroom(key);
        // Read straight from the record without a map conversion, as the data is already in the
        // axis order the markers use.
        const bVector3 position{showroom.GetFloat(kRaceNowPositionKey, 0), showroom.GetFloat(kRaceNowPositionKey, 1),
                                showroom.GetFloat(kRaceNowPositionKey, 2)};
        IconMarker* marker = manager->AddIconMarker(IconMarker::kChopShop, position, 0.0f, true);
        if (marker == nullptr)
            continue;
        marker->colour = kRaceNowEventColour;
        marker->iconName = bStringHash("MINIMAP_ICON_CHOP_SHOP");
        RaceNowFinishIcon(marker);
    }
}
void GRaceNowServices::HighlightIcon(uint32_t newKey, uint32_t oldKey)
{
    if (GManager* manager = GManager::Get())
        manager->HighlightIcon(newKey, oldKey);
}
bool GRaceNowServices::MemcardBusy() { return GPresentationServices::Get().MemcardBusy(); }
// Scans the queue's flags as one contiguous range, so their numbering must stay unbroken from the
// direct-movie flag to the career-complete flag. Without a queue nothing waits.
bool GRaceNowServices::PresentationWaits(bool withoutCareerComplete)
{
    const GCareerPresentationQ* queue = GCareerPresentationQ::Get();
    if (queue == nullptr)
        return false;
    for (int flag = GCareerPresentationQ::kFlagDirectMovie; flag <= GCareerPresentationQ::kFlagCareerComplete; ++flag)
        if (queue->GetFlag(flag) && !(withoutCareerComplete && flag == GCareerPresentationQ::kFlagCareerComplete))
            return true;
    return false;
}
bool GRaceNowServices::CareerCompleteWaits()
{
    const GCareerPresentationQ* queue = GCareerPresentationQ::Get();
    return queue != nullptr && queue->GetFlag(GCareerPresentationQ::kFlagCareerComplete);
}
bool GRaceNowServices::CareerAnnouncing()
{
    GRK3Game* game = GRK3Game::Get();
    return game != nullptr && game->IsAnnouncing();
}
bool GRaceNowServices::LogicPassPending() { return GLogic::IsSerializing(); }
bool GRaceNowServices::IsPlayerInPursuit()
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return false;
    const GManagerWorld::PlayerVehicle v = manager->World().GetPlayerVehicle();
    // The pursuit counts only while the vehicle is under normal control: one that is animating,
    // held or loading gives false even if its AI reports a pursuit.
    return v.exists && !v.animating && !v.held && !v.loading && v.hasAI && v.aiInPursuit;
}
bool GRaceNowServices::GetPlayerPosition(bVector3* out)
{
    IRigidBody* body = FirstLocalPlayerBody();
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    if (position == nullptr)
        return false;
    *out = *position;
    return true;
}
void GRaceNowServices::PostHubEventStart(int index)
{
    // The record is laid out by the data layer's typed event record set-up.
    using Start = GameCore::Lua::Messages::MHubEventStart;
    // The fields are copied over from a record laid out elsewhere, so the build stops if the
    // message's type hash or size no longer agrees with it.
    static_assert(Start::kType == Qv::Memcard::kTypedEventRecordHash &&
                  sizeof(Start) == sizeof(Qv::Memcard::TypedEventRecord));
    Qv::Memcard::TypedEventRecord record;
    Qv::Memcard::SetUpTypedEventRecord(record, uint32_t(index));
    Start message;
    message.header = Pellian::Message{record.typeHash, record.reserved0, record.size, record.reserved1};
    // The index travels as the record's unsigned argument, so a caller has to rule out -1 first,
    // as RaceNow does.
    message.fEventIndex = record.argument;
    Pellian::PortMessage::Post(&message.header, kRaceNowFrontendPort);
    GTele::SetRaceNowFlag(true);
}
void GRaceNowServices::QuitToFrontEnd(uint32_t reason) { EventSys::Post<EQuitToFE>(0, reason, 0u); }

// ---------------------------------------------------------------- the manager

IRaceNowManager::IRaceNowManager()
{
    if (sInstance == nullptr)
        sInstance = this;
}

IRaceNowManager::~IRaceNowManager()
{
    // The check keeps an unpublished instance from clearing the pointer to the published one.
    if (sInstance == this)
        sInstance = nullptr;
}

// Rebuilds the available list and both sets of icons together, so the search and the map agree on
// the events on offer. The search timer and a pending reminder are left as they are.
void IRaceNowManager::RefreshIcons()
{
    GRaceNowServices& services = RaceNowServices();
    services.GetAvailableCareerEvents(mAvailable);
    services.AddEventIcons(mAvailable);
    std::list<uint32_t> shops;
    services.GetUnlockedShops(shops);
    std::vector<uint32_t> showrooms;
    // Shops without a showroom are skipped. The icon list needs record keys, hence the hash of the
    // showroom's name and not the shop key itself.
    for (uint32_t shop : shops)
        if (const std::optional<std::string> name = services.FindShowroom(shop))
            showrooms.push_back(UCrc32::HashString(name->c_str()));
    services.AddShopIcons(showrooms);
    // The new icons carry no highlight yet. With the key at zero, the next search sees its winner
    // as a change and highlights it, even if it is the same one as before.
    mHighlighted = 0;
}

// Reports zero while reminders are not allowed, although the stored key survives; HighlightedKey
// gives the stored value without this filter.
uint32_t IRaceNowManager::GetHighlightedKey() { return CanRemind() ? mHighlighted : 0u; }

// Needs a hub that may present and no presentation, announcement or logic pass in the way. The
// career-complete flag is left out of the first queue test and checked separately, so together the
// two cover the whole range of flags.
bool IRaceNowManager::CanRemind()
{
    GRaceNowServices& services = RaceNowServices();
    if (!services.HasHub() || !services.HubCanPresent())
        return false;
    if (services.PresentationWaits(true))
        return false;
    return !services.CareerCompleteWaits() && !services.CareerAnnouncing() && !services.LogicPassPending();
}

void IRaceNowManager::RemindRace(float delay, uint32_t eventKey)
{
    (void)delay;
    // The first reminder wins: further ones are dropped until Step has consumed it or Reset has
    // cleared it. The delay argument has no influence on the hold.
    if (mReminderPending)
        return;
    mReminderPending = true;
    mReminderKey = eventKey;
    mReminderHold = kReminderHold;
}

// Returns to the searching state. The available events are kept, so the next step can search
// without another RefreshIcons.
void IRaceNowManager::Reset()
{
    mHighlighted = 0;
    mSearchTimer = 0.0f;
    mReminderPending = false;
    mReminderKey = 0;
    mReminderHold = 0.0f;
}

void IRaceNowManager::Step(float dt)
{
    GRaceNowServices& services = RaceNowServices();
    // While blocked, nothing advances: the timer stands still and a pending reminder waits, so a
    // 30 second hold counts only unblocked time.
    if (services.MemcardBusy() || services.PresentationWaits(false) || services.CareerAnnouncing())
        return;
    if (!mReminderPending) {
        // SearchNearest does not set the timer, so once it has run out the search repeats on each
        // unblocked step until a reminder starts a new hold.
        if (mSearchTimer <= 0.0f)
            SearchNearest();
        else
            mSearchTimer -= dt;
        return;
    }
    const uint32_t key = mReminderKey;
    // These checks apply only to keys found in the race database; any other key goes straight to
    // the highlight. An event that is locked, completed or absent from the hub's list drops the
    // reminder and leaves the current highlight and timer alone.
    if (services.HasEvent(key) &&
        (!services.IsCareerEventUnlocked(key) || services.IsCareerEventCompleted(key) ||
         services.HubIndexOfEvent(key) == -1)) {
        mReminderPending = false;
        mReminderKey = 0;
        return;
    }
    services.HighlightIcon(key, mHighlighted);
    mHighlighted = key;
    // Keeps SearchNearest from replacing the reminded key until the hold has run down. With steps
    // of 0.05 seconds, 30 seconds take about 600 steps.
    mSearchTimer = mReminderHold;
    mReminderPending = false;
    mReminderKey = 0;
}

// Starts with no highlight, so a pursuit, a missing player position or the lack of a candidate
// leaves the key at zero.
void IRaceNowManager::SearchNearest()
{
    GRaceNowServices& services = RaceNowServices();
    const uint32_t previous = mHighlighted;
    mHighlighted = 0;
    if (services.IsPlayerInPursuit())
        return;
    bVector3 world{0.0f, 0.0f, 0.0f};
    if (!services.GetPlayerPosition(&world))
        return;
    // Candidates are compared in map units, the unit of the event positions and of the shop
    // radius.
    const bVector3 player = GRaceNowWorldToMap(world);
    float best = kRaceNowNoDistance;
    for (uint32_t key : mAvailable) {
        bVector3 position;
        if (!services.HasEvent(key) || !services.GetEventMapPosition(key, &position))
            continue;
        const float d = RaceNowDistance(position, player);
        // The strict comparison lets the earlier entry win a tie, and events are measured before
        // shops.
        if (d < best) {
            best = d;
            mHighlighted = key;
        }
    }
    for (const std::string& name : services.Showrooms()) {
        bVector3 position;
        if (!services.GetShowroomPosition(name.c_str(), &position))
            continue;
        const float d = RaceNowDistance(position, player);
        // With an event at 80 units, a shop at 60 wins. With the event at 500 and a shop at 120
        // the event stays, because the shop is outside its radius of 100.
        if (d < kShopRadius && d < best) {
            const uint32_t shop = services.GetShowroomShopKey(name.c_str());
            // The unlock test comes last, only for a shop that would win. A locked shop leaves the
            // best distance alone, so it cannot shut out a candidate further away.
            if (services.IsShopUnlocked(shop)) {
                best = d;
                mHighlighted = shop;
            }
        }
    }
    // The icon is told only of a change to a new key, not on each search that finds the same one.
    if (mHighlighted != 0 && mHighlighted != previous)
        services.HighlightIcon(mHighlighted, previous);
}

// A key is tried as an event first and as a shop second; one that is neither has no effect. An
// event missing from the hub's list is refused and does not fall through to the shop branch.
void IRaceNowManager::RaceNow(uint32_t key)
{
    GRaceNowServices& services = RaceNowServices();
    if (services.PresentationWaits(false) || services.CareerAnnouncing())
        return;
    if (services.HasEvent(key)) {
        if (!services.HasHub())
            return;
        const int index = services.HubIndexOfEvent(key);
        if (index == -1)
            return;
        // The state is cleared before the request goes out, so anything that reacts to the request
        // finds no highlight and no running hold.
        mSearchTimer = 0.0f;
        mHighlighted = 0;
        services.PostHubEventStart(index);
        return;
    }
    if (const std::optional<std::string> showroom = services.FindShowroom(key)) {
        mSearchTimer = 0.0f;
        mHighlighted = 0;
        services.QuitToFrontEnd(services.IsCarShop(showroom->c_str()) ? kQuitToCarShop : kQuitToShop);
    }
}

// ---------------------------------------------------------------- the activity

namespace {
// Links the class name to its creator, so the activity can be made by name. The result is
// converted to the activity interface because the class has two bases, and their addresses may
// differ.
const Sim::ActivityFactory::Prototype gRaceNowPrototype(GRaceNowManager::kClassName,
                                                        [](Sim::Param) -> Sim::IActivity* {
                                                            GRaceNowManager* manager = GRaceNowManager::Create();
                                                            return manager != nullptr
                                                                       ? static_cast<Sim::IActivity*>(manager)
                                                                       : nullptr;
                                                        });
} // namespace

// The only way to make the manager, as its constructor is private. Testing the singleton first
// prevents a second instance, which would step its own state without being published.
GRaceNowManager* GRaceNowManager::Create()
{
    if (IRaceNowManager::Get() != nullptr || !Sim::Activity::CanCreate())
        return nullptr;
    return new GRaceNowManager();
}

GRaceNowManager::GRaceNowManager() : Sim::Activity(1)
{
    mTask = AddTask(kTaskPhase, kTaskRate, 0.0f, Sim::TASK_PER_TICK);
}

// The task is removed before the base destructors run, so it is gone by the time the singleton
// pointer is cleared.
GRaceNowManager::~GRaceNowManager()
{
    RemoveTask(mTask);
    mTask = 0;
}

bool GRaceNowManager::OnTask(int32_t task, float dt)
{
    // Zero means no task, so a zero id is refused even when mTask is zero as well.
    if (task == 0 || task != mTask)
        return false;
    Step(dt);
    return true;
}
