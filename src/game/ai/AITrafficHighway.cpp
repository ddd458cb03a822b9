// The traffic manager's highway spawning: highway sequences, highway patterns kept ahead of the
// player, the placeholders of their cars, and the single highway cars.
#include "game/ai/AISurvey.h"
#include "game/ai/AITrafficManager.h"
#include "game/ai/AITrafficPattern.h"
#include "game/ai/ITrafficPattern.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Distances are compared squared throughout, which saves the square roots; this one is 200 units.
constexpr float kPlaceholderNearSq = 200.0f * 200.0f;
constexpr float kPatternDropAge = 7.0f;
// Compared with the dot product of an offset and the player's velocity, so it is not a distance:
// at a speed of 25 it stands for 5 / 25 = 0.2 units along the direction of travel.
constexpr float kAheadDot = 5.0f;
// Both are squared: 100 units for a pattern behind the player and about 141 for one ahead, so a
// pattern the player may still reach is kept longer.
constexpr float kDropBehindSq = 10000.0f, kDropAheadSq = 20000.0f;
constexpr float kReverseSpawnDelay = 12.0f;
constexpr float kPatternDelay = 3.0f;
constexpr float kPatternSpeed = 25.0f;
constexpr float kSingleCarGap = 10.0f, kSingleCarSpread = 50.0f;
constexpr uint32_t kHighwayOrderFlags = 0x2000;
constexpr size_t kPlaceholderLimit = 50; // more than this many: none added
constexpr int kHighwaySpawnKindSameWay = AISurveyor::kSpawnAheadSameWay;
constexpr int kHighwaySpawnKindOncoming = AISurveyor::kSpawnAheadOncoming;
constexpr int kHighwaySpawnKindBehind = AISurveyor::kSpawnBehind;

float HighwayDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Falls back to the vehicle interface of the first local player's simable when the player vehicle
// list gives nothing; the result can still be null.
IVehicle* HighwayPlayerVehicle()
{
    if (IVehicle* v = PlayerVehicle())
        return v;
    IPlayer* player = FirstLocalPlayer();
    IVehicle* v = nullptr;
    if (player != nullptr && player->GetSimable() != nullptr)
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(player->GetSimable()), &v);
    return v;
}

IRigidBody* HighwayBodyOf(IVehicle* vehicle)
{
    ISimable* s = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    // A body without a position counts as no body, so callers dereference GetPosition() without
    // testing it again.
    return body != nullptr && body->GetPosition() != nullptr ? body : nullptr;
}

// Goes through the local player's simable and asks for no vehicle, so it can find a body where
// HighwayPlayerVehicle() finds no car.
IRigidBody* HighwayLocalBody()
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* s = player != nullptr ? player->GetSimable() : nullptr;
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    return body != nullptr && body->GetPosition() != nullptr ? body : nullptr;
}

bVector3 HighwayVelocity(const IRigidBody* body)
{
    const bVector3* v = body->GetLinearVelocity();
    // A missing velocity reads as standing still, which makes each dot product taken with it 0.
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

// A heading for placing a navigator: the vector made unit, or the fallback when it has no length.
bVector3 HighwayHeading(const bVector3& v, const bVector3& fallback)
{
    const float l = std::sqrt(HighwayDot(v, v));
    // The threshold keeps the division away from zero for a vector with next to no length.
    return l > 1e-4f ? v * (1.0f / l) : fallback;
}

// Car-data entry i of a highway_pattern collection; false when absent.
bool HighwayCarData(uint32_t collection, int index, HighwayPatternCarData* out)
{
    const Attrib::Instance pattern(Attrib::FindCollection(AITrafficKeys::kHighwayPatternClass, collection), nullptr);
    const Attrib::Attribute a = pattern.Get(AITrafficKeys::kCarData);
    // The negative test comes before the cast to unsigned, where -1 would turn into a huge index.
    // An element larger than the struct is accepted, since only its leading bytes are copied.
    if (index < 0 || !a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(HighwayPatternCarData) ||
        uint32_t(index) >= a.GetLength())
        return false;
    const void* at = a.GetElementPointer(uint32_t(index));
    if (at == nullptr)
        return false;
    std::memcpy(out, at, sizeof *out);
    return true;
}

uint32_t HighwayCarCount(uint32_t collection)
{
    const Attrib::Instance pattern(Attrib::FindCollection(AITrafficKeys::kHighwayPatternClass, collection), nullptr);
    const Attrib::Attribute a = pattern.Get(AITrafficKeys::kCarData);
    // Uses the same element size test as HighwayCarData, so an array whose records are too short
    // counts as empty.
    return a.IsValid() && a.GetTypeDesc().GetSize() >= sizeof(HighwayPatternCarData) ? a.GetLength() : 0u;
}

} // namespace

// ---- highway sequences ----

void AITrafficManager::SetHighwaySequence(uint32_t key)
{
    f.sequence.clear();
    const Attrib::Instance sequence(Attrib::FindCollection(AITrafficKeys::kSequenceClass, key), nullptr);
    const Attrib::Attribute a = sequence.Get(AITrafficKeys::kSequence);
    if (a.IsValid() && a.GetTypeDesc().GetSize() >= sizeof(Attrib::RefSpec))
        for (uint32_t i = 0; i < a.GetLength(); ++i) {
            const auto* ref = static_cast<const Attrib::RefSpec*>(a.GetElementPointer(i));
            // The first unreadable element ends the load; the references before it stay in the
            // sequence.
            if (ref == nullptr)
                break;
            f.sequence.push_back(ref->GetCollectionKey());
        }
    // The key is kept even when the collection was not found or held nothing, so SelectPattern
    // does not take the same key for a new one.
    f.sequenceKey = key;
}

// Collects the sequences whose difficulty matches and draws one of them at random; when none
// matches, the default collection's sequence is loaded.
void AITrafficManager::SetHighwayDifficulty(int difficulty)
{
    std::vector<uint32_t> matching;
    Attrib::Database* db = Attrib::Database::Get();
    if (Attrib::Class* cls = db != nullptr ? db->GetClass(AITrafficKeys::kSequenceClass) : nullptr) {
        // Counting the visits ends the walk after the class's number of collections, even if the
        // chain of keys never reached 0.
        uint32_t visited = 0;
        for (uint32_t key = cls->GetFirstCollection(); key != 0 && visited < cls->GetNumCollections();
             key = cls->GetNextCollection(key), ++visited) {
            const Attrib::Instance sequence(cls->GetCollection(key), nullptr);
            // A difficulty shorter than its four bytes is none (0).
            if (sequence.ValueOr<int32_t>(AITrafficKeys::kDifficulty, 0) == difficulty)
                matching.push_back(key);
        }
    }
    uint32_t chosen = Attrib::kDefaultCollectionKey;
    if (!matching.empty())
        chosen = matching[size_t(std::clamp(bRandom(int(matching.size())), 0, int(matching.size()) - 1))];
    SetHighwaySequence(chosen);
}

uint32_t AITrafficManager::NextSequenceKey()
{
    // An empty sequence names no pattern: none is made.
    if (f.sequence.empty())
        return 0;
    // The front key moves to the back, so the sequence repeats without end: A, B, C gives A, B, C,
    // A and so on.
    const uint32_t key = f.sequence.front();
    f.sequence.pop_front();
    f.sequence.push_back(key);
    return key;
}

// ---- single highway cars ----

bool AITrafficManager::SpawnRandomHighway(int mode, float distance)
{
    // ChooseModel(false) offers just the models whose spawn timer has run out, so 0 is the usual
    // answer between two spawns.
    const uint32_t model = ChooseModel(false);
    if (model == 0)
        return false;
    IVehicle* player = HighwayPlayerVehicle();
    if (HighwayBodyOf(player) == nullptr)
        return false;
    // Oncoming is the default and mode 2 forces the player's own way. In other modes, a player
    // slower than the same-way traffic gets a car from behind in about half the cases; the random
    // draw is made only when the player is slower.
    int kind = kHighwaySpawnKindOncoming;
    if (mode == 2)
        kind = kHighwaySpawnKindSameWay;
    else if (f.sameWaySpeed > player->GetSpeed() && bRandom(2) == 0)
        kind = kHighwaySpawnKindBehind;
    AISurveyor* surveyor = Surveyor();
    WRoadNav* nav = surveyor != nullptr ? surveyor->GetSpawnNav(kind, distance) : nullptr;
    // True means that a request was queued. The car itself appears later, when ServeSpawnRequests
    // has received and placed it.
    return nav != nullptr && RequestSpawn(model, nav, nullptr, 0, kHighwayOrderFlags, 0, 0, 0.0f);
}

// ---- placeholders ----

bool AITrafficManager::SpawnPlaceholder()
{
    IRigidBody* body = HighwayBodyOf(HighwayPlayerVehicle());
    if (body == nullptr)
        return false;
    const bVector3 p = *body->GetPosition();
    // Takes the first placeholder whose slot is nearer than 200 units and leaves the others for
    // later ticks, so at most one pattern car is asked for per call.
    for (auto it = f.placeholders.begin(); it != f.placeholders.end(); ++it) {
        const bVector3 d = it->pattern->GetSlotPosition(it->lane, it->slotIndex) - p;
        if (HighwayDot(d, d) >= kPlaceholderNearSq)
            continue;
        // These are the values of kFlagLane2 and kFlagLane1 in AITrafficManager.cpp;
        // ServeSpawnRequests turns them back into pattern lane 2 or 1, so the two places must
        // change together.
        const uint32_t flags = it->laneRequest == 2 ? 8u : it->laneRequest == 1 ? 4u : 0u;
        RequestSpawn(it->model, nullptr, it->pattern, flags, kHighwayOrderFlags, it->lane, it->slotIndex, it->speed);
        f.placeholders.erase(it);
        // The erase has made the iterator invalid, so the loop must end here.
        return true;
    }
    return false;
}

void AITrafficManager::AddPlaceholder(ITrafficPattern* pattern, uint32_t collection, int index)
{
    HighwayPatternCarData car{};
    if (pattern == nullptr || !HighwayCarData(collection, index, &car))
        return;
    // Tested before the push and with a strict comparison, so the list stops growing at 51
    // entries.
    if (f.placeholders.size() > kPlaceholderLimit)
        return;
    // A slot the pattern's trail does not offer would wait for good: no placeholder.
    if (car.slot < 0 || car.slot >= pattern->GetSlotTotal())
        return;
    const int lanes = pattern->GetLaneCountAt(car.slot);
    int lane = car.lane;
    // On a road with fewer than four lanes the data's lane number moves down by one. With three
    // lanes, lanes 1 to 3 become 0 to 2, while lane 0 becomes -1 and the car is left out.
    if (lanes < 4)
        --lane;
    if (lane < 0 || lane >= lanes)
        return;
    AIVehiclePlaceholder placeholder;
    placeholder.pattern = pattern;
    placeholder.slotIndex = car.slot;
    placeholder.lane = lane;
    placeholder.model = car.model;
    // Values other than 1 and 2 become 0, which SpawnPlaceholder passes on as no lane flag.
    placeholder.laneRequest = car.laneRequest == 1 || car.laneRequest == 2 ? car.laneRequest : 0;
    placeholder.speed = std::isfinite(car.speed) ? car.speed : 0.0f;
    f.placeholders.push_back(placeholder);
}

// ---- highway patterns ----

void AITrafficManager::DropPattern(std::list<ITrafficPattern*>::iterator it)
{
    // The pointer is copied out because the iterator dies with the erase. Placeholders hold the
    // bare pattern pointer, so they must go before the release. Requests are not touched here: the
    // caller has to make sure that none names this pattern.
    ITrafficPattern* pattern = *it;
    f.placeholders.remove_if([pattern](const AIVehiclePlaceholder& p) { return p.pattern == pattern; });
    f.patterns.erase(it);
    pattern->Release();
}

bool AITrafficManager::CreateHighwayPattern(uint32_t key)
{
    if (key == 0)
        return false;
    IRigidBody* body = HighwayLocalBody();
    // Without a local body nothing is made, yet the answer is true, so Update skips the single
    // random car for this tick.
    if (body == nullptr)
        return true;
    const bVector3 position = *body->GetPosition();
    bVector3 heading{0.0f, 0.0f, 1.0f};
    body->GetForwardVector(&heading);
    ITrafficPattern* pattern = nullptr;
    if (fHooks.makePattern) {
        pattern = fHooks.makePattern(position, heading);
    } else {
        auto nav = std::make_unique<WRoadNav>();
        nav->SetNavMode(kNavMainRoadWide);
        nav->SetBranchMode(8);
        if (WRoadNetwork::IsValid())
            nav->PlaceAtPoint(position, heading, false, 1.0f);
        if (!nav->IsValid())
            return false;
        // The navigator's ownership moves into the pattern; on the early return above, the
        // unique_ptr frees it.
        pattern = new AITrafficPattern(std::move(nav), kPatternSpeed);
    }
    if (pattern == nullptr)
        return false;
    const uint32_t cars = HighwayCarCount(key);
    // Cars that do not fit the road are left out one by one by AddPlaceholder. The pattern is kept
    // even if no car remains, and then still counts towards the limit on live patterns.
    for (uint32_t i = 0; i < cars; ++i)
        AddPlaceholder(pattern, key, int(i));
    f.patterns.push_back(pattern);
    return true;
}

// Does at most one thing per call: a car for a reversing player, a pattern dropped, a single car,
// or a new pattern. True tells Update to skip its own random car this tick.
bool AITrafficManager::UpdateHighwayPatterns(float dt)
{
    // 1.
    f.patternDelay -= dt;
    // Both delays run down before the test for a body, so they go on without a player car. They
    // stand still on ticks when Update does not get this far, such as off the highway.
    f.reverseSpawnDelay -= dt;
    IVehicle* player = HighwayPlayerVehicle();
    IRigidBody* body = HighwayBodyOf(player);
    if (body == nullptr)
        return false;
    // 2.
    const float v = player->GetSpeed();
    // A negative speed is a player driving backwards. With same-way traffic at 25, a speed of -26
    // asks for a car, and after a success the next one waits 12 seconds.
    if (v < -f.sameWaySpeed && f.reverseSpawnDelay < 0.0f) {
        const bool r = SpawnRandomHighway(2, 0.0f);
        if (r)
            f.reverseSpawnDelay = kReverseSpawnDelay;
        return r;
    }
    // 3, 4.
    const bVector3 p = *body->GetPosition();
    const bVector3 velocity = HighwayVelocity(body);
    bool mayAdd = true;
    float far = 0.0f;
    for (auto it = f.patterns.begin(); it != f.patterns.end(); ++it) {
        ITrafficPattern* pattern = *it;
        const bVector3 dH = pattern->GetHeadPosition() - p, dT = pattern->GetTailPosition() - p;
        // The sign tells where an end of the pattern lies: positive is the way the player moves,
        // negative is behind.
        const float a = HighwayDot(dH, velocity), b = HighwayDot(dT, velocity);
        const float h2 = HighwayDot(dH, dH), t2 = HighwayDot(dT, dT);
        far = std::max(far, h2);
        // Both ends must pass, so a long pattern stays while one end is near. For a player
        // standing still both dots are 0, both tests pass on direction, and the shorter limit of
        // 100 units decides.
        const bool behind = a <= kAheadDot && b <= kAheadDot && h2 > kDropBehindSq && t2 > kDropBehindSq;
        const bool ahead = a >= -kAheadDot && b >= -kAheadDot && h2 > kDropAheadSq && t2 > kDropAheadSq;
        if (pattern->GetAge() > kPatternDropAge && (behind || ahead)) {
            // A queued request still uses this pattern to find its car's slot, so the drop waits
            // until that request has been served.
            const bool queued = std::any_of(f.requests.begin(), f.requests.end(),
                                            [pattern](const auto& r) { return r->source == pattern; });
            if (queued)
                return false;
            // DropPattern invalidates the iterator, so the method returns at once and drops one
            // pattern per call.
            DropPattern(it);
            return true;
        }
        // A pattern that lies wholly ahead and heads the player's way is enough; a new one is made
        // only when there is none.
        if (a > 0.0f && b > 0.0f && HighwayDot(pattern->GetHeadHeading(), velocity) >= 0.0f)
            mayAdd = false;
    }
    // 5.
    if (v < f.sameWaySpeed || f.patternDelay >= 0.0f || f.patterns.size() > 2)
        return false;
    // 6.
    HighwayRoad road;
    if (fHooks.probeRoad) {
        road = fHooks.probeRoad(p, velocity);
    } else {
        bVector3 forward{0.0f, 0.0f, 1.0f};
        body->GetForwardVector(&forward);
        WRoadNav nav;
        // The road is looked up along the motion, not along the car's nose; the nose counts only
        // when the car hardly moves.
        MakeSpawnNav(nav, kNavMainRoadWide, p, HighwayHeading(velocity, forward));
        road.valid = nav.IsValid();
        if (road.valid) {
            road.lanes = LanesInMotion(nav.GetSegment(), nav.GetDirection(), velocity);
            const RoadSegment* s = WRoadNetwork::GetSegment(nav.GetSegment());
            road.singleCarSegment = s != nullptr && s->Has(kSegJunctionLink);
        }
    }
    if (!road.valid || road.lanes < 1) {
        mayAdd = false;
    } else if (mayAdd && road.singleCarSegment) {
        // The single car goes beyond the farthest pattern head: with that head 300 units away, the
        // distance asked for is 310 plus a random part of up to 50.
        if (SpawnRandomHighway(2, std::sqrt(far) + kSingleCarGap + bRandomFloat(kSingleCarSpread)))
            return true;
        // If that car could not be queued, no pattern takes its place on such a segment.
        mayAdd = false;
    }
    // 7.
    if (!mayAdd)
        return false;
    // Set before the attempt, so a creation that fails also waits 3 seconds before the next try.
    f.patternDelay = kPatternDelay;
    return CreateHighwayPattern(NextSequenceKey());
}
