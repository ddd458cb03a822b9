/*
 * Builds a police road block across the road ahead of a pursued suspect, watches how the suspect
 * passes it, and takes it down again. BuildRoadBlock is meant to be called repeatedly: it finds a
 * site, orders cars from the supplier and returns false until enough have arrived and a layout
 * fits, and then creates the block and places the layout's pieces. The block is a simulation
 * activity tied to its pursuit and cars by attachments, so OnAttached and OnDetached keep the car
 * list in step as those objects come and go. CheckDistance and CheckDodge keep the state that
 * tells when the block has gone stale or been passed. Dissolve hands the cars to the pursuit only
 * after the block is marked done, then drops the props and releases the block.
 */
#include "game/ai/AIRoadBlock.h"

#include "game/ai/AIFramework.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitSupport.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/math/bMatrix.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/world/PropModel.h"
#include "game/world/PropPlaceable.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "game/world/public/WWorldRay.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace AIPursuitSupport;

namespace {

// Larger than a real distance, so it serves as the start value for the minima in CheckDistance. A
// caller gets it back when there is a suspect but no car counted.
constexpr float kNone = 3.4e38f;
constexpr float kSameLevel = 1.5f;         // cars this close to the suspect's height count horizontally
constexpr float kWatchedRange = 500.0f;    // the stale watch runs while a car is this near
constexpr float kSiteDistance = 250.0f;    // the site lies this far down the road
constexpr uint16_t kNoBlockFlags = 0x3u;   // segment flags that forbid a block
constexpr uint32_t kLightsAndSiren = 0xF000u;
// Cars wanted by w / 4 (capped at the last entry).
constexpr int32_t kCarsByWidth[7] = {2, 2, 3, 3, 4, 4, 5};

// Lets BuildRoadBlock make a block by class name through Sim::CreateActivity. A refusal by Create
// comes through as null.
const Sim::ActivityFactory::Prototype gRoadBlockPrototype(AIRoadBlock::kClassName, [](Sim::Param) -> Sim::IActivity* {
    AIRoadBlock* block = AIRoadBlock::Create();
    return block != nullptr ? static_cast<Sim::IActivity*>(block) : nullptr;
});

// Null without a pursuit, a target or a valid target, so callers can pass the result straight to
// RoadBlockBodyPosition, which accepts null.
ISimable* RoadBlockSuspect(const AIPursuit* pursuit)
{
    const AITarget* target = pursuit != nullptr ? pursuit->GetAITarget() : nullptr;
    return target != nullptr && target->IsValid() ? target->GetTargetVehicle() : nullptr;
}

// On failure `out` is left as it was. BuildRoadBlock relies on this: it presets the suspect's
// position to the origin and ignores the result.
bool RoadBlockBodyPosition(ISimable* simable, bVector3* out)
{
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    *out = *body->GetPosition();
    return true;
}

float RoadBlockDistance(const bVector3& a, const bVector3& b) { return Distance(a, b); }

float RoadBlockHorizontal(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// A copy of element `index` of a layout array; false past its end or for a short element.
bool RoadBlockLayoutAt(const Attrib::Attribute& array, uint32_t index, RoadBlockLayout* out)
{
    if (!array.IsValid() || index >= array.GetLength() || array.GetTypeDesc().GetSize() < sizeof(RoadBlockLayout))
        return false;
    const void* at = array.GetElementPointer(index);
    if (at == nullptr)
        return false;
    std::memcpy(out, at, sizeof(RoadBlockLayout));
    return true;
}

// The result may be invalid, for instance for a collection without the array, so callers test
// IsValid before reading it.
Attrib::Attribute RoadBlockLayouts(const Attrib::Instance& collection)
{
    return collection.Get(AIRoadBlockKeys::kLayoutArray);
}

// `v` turned about the vertical by `radians` (x' = cos x - sin z, z' = sin x + cos z).
bVector3 RoadBlockTurn(const bVector3& v, float radians)
{
    // A quarter turn takes (0, 0, 1) to (-1, 0, 0); the height component passes through unchanged.
    const float c = std::cos(radians), s = std::sin(radians);
    return bVector3{c * v.x - s * v.z, v.y, s * v.x + c * v.z};
}

// A placeable road-block prop, or null when none can be made.
IPlaceableScenery* RoadBlockMakeProp(const char* model, const char* key)
{
    return Props::CreatePlaceable(model, Props::FindSmackableCollection(Attrib::StringToKey(key)));
}

void RoadBlockSend(int32_t value, const char* port)
{
    MReqRoadBlock message;
    message.fData = value;
    Pellian::PortMessage::SendNow(&message.header, UCrc32::HashString(port));
}

} // namespace

// ---- life ----

AIRoadBlock* AIRoadBlock::Create()
{
    // The count covers the blocks now on the list: the constructor adds each one and the
    // destructor removes it. Both limits are tested before anything is allocated, so a refusal
    // leaves nothing to undo.
    if (RoadBlockList::Count(ROADBLOCK_ACTIVE) >= kMaxRoadBlocks) {
        host::DebugOutput("nightrun: AIRoadBlock refused: eight road blocks stand already\n");
        return nullptr;
    }
    if (!Sim::Activity::CanCreate()) {
        host::DebugOutput("nightrun: AIRoadBlock refused: the activity table is full\n");
        return nullptr;
    }
    return new AIRoadBlock();
}

AIRoadBlock::AIRoadBlock() : Sim::Activity(0)
{
    RoadBlockList::Add(ROADBLOCK_ACTIVE, this);
}

AIRoadBlock::~AIRoadBlock()
{
    // After Dissolve the prop list is already empty and this does nothing; it matters when a block
    // is destroyed without having been dissolved.
    RemoveProps();
    // Nothing acts on the links that go now: the pursuit and the cars are only let go.
    f.pursuit = nullptr;
    f.cars.clear();
    DeleteAttachments();
    RoadBlockList::Remove(ROADBLOCK_ACTIVE, this);
}

// ---- the activity ----

void AIRoadBlock::OnAttached(IAttachable* other)
{
    // The pursuit is attached too but is no vehicle, so it is passed over here; SetPursuit records
    // it. The search keeps a car attached twice from being listed twice.
    IVehicle* vehicle = nullptr;
    if (other == nullptr || !UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(other), &vehicle))
        return;
    if (std::find(f.cars.begin(), f.cars.end(), vehicle) == f.cars.end())
        f.cars.push_back(vehicle);
}

// Handles two cases: the pursuit going away, which sends all the cars home, and a single car going
// away, which only takes it off the list.
void AIRoadBlock::OnDetached(IAttachable* other)
{
    if (other == nullptr)
        return;
    if (f.pursuit != nullptr && Sim::SameObject(other, static_cast<IAttachable*>(f.pursuit))) {
        f.pursuit = nullptr;
        // Worked from a copy with the member list already empty, so calls below that come back
        // into this block cannot disturb the loop.
        const std::vector<IVehicle*> cars = f.cars;
        f.cars.clear();
        for (IVehicle* car : cars) {
            IPursuitAI* ai = PursuitAIOf(car);
            if (ai != nullptr)
                ai->StartFlee();
            car->ClearLightFlags(kLightsAndSiren);
            // Done after StartFlee, and only for cars with a pursuit interface; the lights above
            // are cleared for every car.
            if (ai != nullptr)
                ai->SetInPursuit(false);
            // The car lets go of the block too: a block without cars is dissolved and deleted.
            if (IVehicleAI* vehicleAI = car->GetVehicleAI(); vehicleAI != nullptr && vehicleAI->GetRoadBlock() == this)
                vehicleAI->SetRoadBlock(nullptr);
        }
        return;
    }
    // An object going away may have lost its interfaces: match it by its owner.
    std::erase_if(f.cars, [other](IVehicle* v) { return Sim::SameObject(v, other); });
}

// ---- building ----

void AIRoadBlock::AddCar(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return;
    // Attaching is what puts the car into f.cars, by way of OnAttached. The car's link back to the
    // block, set below, must be cleared again when the two part, as OnDetached and Dissolve do.
    Attach(vehicle);
    if (IPursuitAI* ai = PursuitAIOf(vehicle))
        ai->StartRoadBlock();
    if (IVehicleAI* ai = vehicle->GetVehicleAI())
        ai->SetRoadBlock(this);
}

void AIRoadBlock::SetPursuit(AIPursuit* pursuit)
{
    if (pursuit == f.pursuit)
        return;
    AIPursuit* old = f.pursuit;
    // Cleared first: letting the old pursuit go does not send the cars away.
    f.pursuit = nullptr;
    if (old != nullptr)
        Detach(static_cast<IAttachable*>(old));
    if (pursuit != nullptr)
        Attach(static_cast<IAttachable*>(pursuit));
    // Set only after the attachment is made. With the same pursuit given twice the method returns
    // early, so the link is not torn down and rebuilt.
    f.pursuit = pursuit;
}

void AIRoadBlock::AddProp(IPlaceableScenery* prop, bool isSpikeStrip)
{
    if (prop == nullptr)
        return;
    // The block holds the prop from here on: RemoveProps unplaces and releases it. The strip count
    // feeds the dodge tallies in CheckDodge.
    f.props.push_back(prop);
    if (isSpikeStrip)
        ++f.spikeStrips;
}

void AIRoadBlock::SetPlace(const bVector3& centre, const bVector3& direction)
{
    f.centre = centre;
    f.direction = direction;
}

// ---- what the pursuit asks ----

IVehicle* AIRoadBlock::FindCar(const UCOM::IUnknown* object) const
{
    if (object == nullptr)
        return nullptr;
    // Compares by owning object rather than by pointer, so any interface of the car's simable
    // finds it. Holds, in contrast, compares plain vehicle pointers.
    for (IVehicle* car : f.cars) {
        ISimable* simable = car != nullptr ? car->GetSimable() : nullptr;
        if (simable != nullptr && Sim::SameObject(simable, object))
            return car;
    }
    return nullptr;
}

// Returns the straight distance from the suspect to the nearest usable car, and also updates the
// stale watch when dt is above 0. Results are kNoSuspectDistance without a pursuit or suspect
// position, and kNone when there is a suspect but every car was skipped. Destroyed and inactive
// cars do not count, nor do cars already in the pursuit `passOver`.
float AIRoadBlock::CheckDistance(float dt, float* nearestHorizontal, IVehicle** nearestCar, const IPursuit* passOver)
{
    float horizontal = kNone;
    IVehicle* nearest = nullptr;
    float result = kNoSuspectDistance;
    bVector3 suspect{0.0f, 0.0f, 0.0f};
    if (f.pursuit != nullptr && RoadBlockBodyPosition(RoadBlockSuspect(f.pursuit), &suspect)) {
        result = kNone;
        for (IVehicle* car : f.cars) {
            bVector3 p;
            if (car == nullptr || !car->IsActive() || IsDestroyed(car) || !PositionOf(car, &p))
                continue;
            if (passOver != nullptr) {
                IVehicleAI* ai = car->GetVehicleAI();
                if (ai != nullptr && ai->GetPursuit() == passOver)
                    continue;
            }
            const float d = RoadBlockDistance(p, suspect);
            if (d < result) {
                result = d;
                nearest = car;
            }
            // The horizontal minimum is kept apart from the straight one and may come from another
            // car. With the suspect at height 10, a car at 11.5 counts and one at 12 does not, so
            // a car on a bridge above does not start the watch.
            if (std::fabs(p.y - suspect.y) <= kSameLevel)
                horizontal = std::min(horizontal, RoadBlockHorizontal(p, suspect));
            // Every counted car within range is told, not just the nearest, and this happens even
            // when dt is 0.
            if (d < kFarDistance)
                if (IPursuitAI* ai = PursuitAIOf(car))
                    ai->SetNearTarget();
        }
        // A call with dt 0 is a pure distance query for the watch: neither the timer nor the stale
        // flag changes.
        if (dt > 0.0f) {
            // Cleared on each timed call and set again below while the condition lasts, so the
            // flag drops as soon as the suspect is out of the watched range, although nearTime
            // keeps its value there.
            f.stale = false;
            if (horizontal < kWatchedRange) {
                if (RoadBlockDistance(suspect, f.centre) < kFarDistance) {
                    f.nearTime += dt;
                    // A pursuit in cooldown makes the block stale at once, without waiting for the
                    // timer.
                    if (f.nearTime > kStaleTime || f.pursuit->GetState() == IPursuit::Cooldown)
                        f.stale = true;
                } else {
                    // Moving away from the centre while still in the watched range restarts the
                    // timer, so only an unbroken stay near the block adds up to kStaleTime.
                    f.lastFarPosition = suspect;
                    f.nearTime = 0.0f;
                }
            }
        }
    }
    if (nearestHorizontal != nullptr)
        *nearestHorizontal = horizontal;
    if (nearestCar != nullptr)
        *nearestCar = nearest;
    return result;
}

// For callers that do not need the horizontal distance; the watch and the near-target marks are
// updated just the same.
float AIRoadBlock::CheckDistance(float dt, IVehicle** nearest, const IPursuit* passOver)
{
    float horizontal = kNone;
    return CheckDistance(dt, &horizontal, nearest, passOver);
}

bool AIRoadBlock::Holds(const IVehicle* vehicle) const
{
    return vehicle != nullptr && std::find(f.cars.begin(), f.cars.end(), vehicle) != f.cars.end();
}

void AIRoadBlock::CountDamaged()
{
    // Stops at 65535 instead of wrapping to 0; CountDestroyed does the same.
    if (f.damagedCops < UINT16_MAX)
        ++f.damagedCops;
}

void AIRoadBlock::CountDestroyed()
{
    if (f.destroyedCops < UINT16_MAX)
        ++f.destroyedCops;
}

// ---- the dodge check and dissolving ----

bool AIRoadBlock::CheckDodge()
{
    // Returns true once at most: f.done is set on success and blocks later calls. A block built
    // with SetDone(true) therefore never reports a dodge.
    bVector3 suspect;
    if (f.done || f.pursuit == nullptr || !RoadBlockBodyPosition(RoadBlockSuspect(f.pursuit), &suspect))
        return false;
    const bVector3 d = bUnitOrZero(f.centre - suspect);
    // f.direction is the road's forward direction along the suspect's route. Before the block, the
    // vector to the centre points the same way and the product is positive; once the suspect is
    // past, it turns negative. The distance test keeps a suspect who has barely crossed the centre
    // from counting yet.
    if (!(bDot(d, f.direction) < 0.0f && RoadBlockDistance(suspect, f.centre) > kDodgeDistance))
        return false;
    f.done = true;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // The four arguments are, in order, blocks built, props placed, blocks dodged and spike strips
    // dodged, as the other calls here show.
    f.pursuit->AddRoadBlockTallies(0, 0, 1, 0);
    gameplay.IncrementStat(AIRoadBlockKeys::kStatDodged);
    RoadBlockSend(0, AIRoadBlockKeys::kPortDodged);
    if (f.spikeStrips > 0) {
        const float s = std::max(0.0f, gameplay.GetStat(AIRoadBlockKeys::kStatSpikesDodged));
        // The stat is reported as a new total, old value plus strips, when no race is running or
        // the event lets police take part.
        if (gameplay.RaceStatus() == nullptr || EventAllowsPolice())
            gameplay.ReportStat(AIRoadBlockKeys::kStatSpikesDodged, s + float(f.spikeStrips));
        if (!f.pursuit->Data().suspectSpiked)
            f.pursuit->AddRoadBlockTallies(0, 0, 0, f.spikeStrips);
    }
    return true;
}

void AIRoadBlock::Dissolve()
{
    if (f.done && f.pursuit != nullptr) {
        AIPursuit* pursuit = f.pursuit;
        // A copy, because detaching a car makes OnDetached erase it from f.cars during the loop.
        const std::vector<IVehicle*> cars = f.cars;
        for (IVehicle* car : cars) {
            IVehicleAI* ai = car != nullptr ? car->GetVehicleAI() : nullptr;
            if (ai == nullptr)
                continue;
            // Every car lets go of the block, which is deleted once released: a car already in
            // the pursuit keeps chasing, the others join it.
            const bool chasing = ai->GetPursuit() == static_cast<IPursuit*>(pursuit);
            if (ai->GetRoadBlock() == this)
                ai->SetRoadBlock(nullptr);
            Detach(car);
            if (!chasing)
                pursuit->AddCop(car);
        }
    }
    RemoveProps();
    // Must stay last: this may destroy the block, so no member may be touched afterwards.
    Release();
}

void AIRoadBlock::RemoveProps()
{
    for (IPlaceableScenery* prop : f.props) {
        // Taken out of the world before the reference is given up. Clearing the list afterwards
        // makes a second call, such as the destructor's, harmless.
        prop->Unplace();
        prop->Release();
    }
    f.props.clear();
    f.spikeStrips = 0;
}

// ---- the builder ----

int32_t AIRoadBlock::CarsWanted(float w)
{
    // One table step per 4 units of width: below 8 gives 2 cars, 8 to under 16 gives 3, 16 to
    // under 24 gives 4, and 24 or more gives 5. A w of 13 gives floor(3.25) = 3 and so 3 cars.
    const float quarter = std::floor(w * 0.25f);
    const int32_t index = quarter <= 0.0f ? 0 : quarter >= 6.0f ? 6 : int32_t(quarter);
    return kCarsByWidth[index];
}

// Follows the road from the suspect's position and heading to a point kSiteDistance ahead and
// checks that a block may stand there. `site` is written only on success.
bool AIRoadBlock::FindRoadBlockSite(const AIPursuit& pursuit, RoadBlockSite* site)
{
    ISimable* suspect = RoadBlockSuspect(&pursuit);
    IRigidBody* body = suspect != nullptr ? suspect->GetRigidBody() : nullptr;
    if (body == nullptr || body->GetPosition() == nullptr || site == nullptr || !WRoadNetwork::IsValid())
        return false;
    bVector3 heading;
    body->GetForwardVector(&heading);
    WRoadNav nav;
    nav.SetCookieTrail(true);
    nav.SetBranchMode(0);
    nav.SetNavMode(kNavHeading);
    nav.PlaceAtPoint(*body->GetPosition(), heading, false, 1.0f);
    if (!nav.IsValid())
        return false;
    // Navigation can become invalid on the way, so it is tested again before its segment is used.
    nav.Advance(kSiteDistance, bVector3{0.0f, 0.0f, 0.0f});
    if (!nav.IsValid())
        return false;
    const RoadSegment* segment = WRoadNetwork::GetSegment(nav.GetSegment());
    if (segment == nullptr || (segment->flags & kNoBlockFlags) != 0)
        return false;
    // A segment may belong to no road, marked by a negative index, which must not reach GetRoad.
    const RoadRecord* road = segment->road >= 0 ? WRoadNetwork::GetRoad(segment->road) : nullptr;
    if (road == nullptr || road->distanceWeight == 0)
        return false;
    if (AIFramework::IsInWorldZone(nav.GetPosition(), AIFramework::kZoneNoSpawn))
        return false;
    site->left = nav.GetLeftEdge();
    site->right = nav.GetRightEdge();
    site->direction = nav.GetForward();
    return true;
}

// Picks the layout that fills the width most closely among those that fit the heat and the cars at
// hand. `out` may be null to ask only whether one exists.
bool AIRoadBlock::ChooseLayout(const AIPursuit& pursuit, float width, int32_t carsAvailable, bool spikes,
                               RoadBlockLayout* out)
{
    const char* name = spikes ? AIRoadBlockKeys::kSpikesCollection : AIRoadBlockKeys::kCollection;
    Attrib::Instance collection;
    collection.SetCollection(Attrib::FindCollection(AIRoadBlockKeys::kLayoutClass, Attrib::StringToKey(name)));
    const Attrib::Attribute layouts = RoadBlockLayouts(collection);
    if (!layouts.IsValid())
        return false;
    // The layouts' heat limits are compared with the heat plus one: a pursuit heat of 2 matches a
    // layout whose range includes 3. Both limits are inclusive.
    const float heat = pursuit.GetHeat() + 1.0f;
    bool found = false;
    float bestSurplus = 0.0f;
    RoadBlockLayout layout;
    for (uint32_t i = 0; i < layouts.GetLength() && RoadBlockLayoutAt(layouts, i, &layout); ++i) {
        // A layout that begins with an End piece closes the list; entries after it are not looked
        // at.
        if (layout.pieces[0].type == RoadBlockPiece::End)
            break;
        const float surplus = width - layout.width;
        // The layout must be strictly narrower than the width. At width 13, layouts of 9, 12 and
        // 13 leave 4, 1 and 0: the last is refused and the 12 wins. On a tie the earlier one
        // stays.
        if (!(surplus > 0.0f) || carsAvailable < layout.cars || heat < layout.minHeat || heat > layout.maxHeat)
            continue;
        if (!found || surplus < bestSurplus) {
            found = true;
            bestSurplus = surplus;
            if (out != nullptr)
                *out = layout;
        }
    }
    return found;
}

// Returns true only when a block now stands. False often means "not yet", and the caller can try
// again. With `supportCars` the given cars are used; otherwise they come from the supplier's
// road-block list.
bool AIRoadBlock::BuildRoadBlock(AIPursuit* pursuit, const std::vector<IVehicle*>* supportCars,
                                 IRoadBlockSupplier& supplier)
{
    if (pursuit == nullptr || pursuit->GetLevel().GetCollection() == nullptr)
        return false;
    RoadBlockSite site;
    if (!FindRoadBlockSite(*pursuit, &site))
        return false;
    const float roadWidth = RoadBlockDistance(site.left, site.right);
    // The extra unit lets a layout as wide as the road itself pass the strict test in
    // ChooseLayout: road 12, w 13, layout 12 leaves 1.
    const float w = roadWidth + 1.0f;
    const int32_t carsWanted = CarsWanted(w);
    // Uniform stays below 100, so a chance of 100 always succeeds and 0 never does. The draw is
    // made before the cooldown test and so uses up a random number either way.
    const bool spikeDraw = pursuit->GetLevel().SpikeStripChance() > Uniform(100.0f);
    const bool spikes = spikeDraw && pursuit->GetState() != IPursuit::Cooldown;

    RoadBlockLayout layout;
    std::vector<IVehicle*> chosen;
    std::vector<IVehicle*> spare;
    if (supportCars != nullptr) {
        // Support cars are not topped up from the supplier; too few of them simply means no block.
        if (int32_t(supportCars->size()) < carsWanted)
            return false;
        if (!ChooseLayout(*pursuit, w, int32_t(supportCars->size()), spikes, &layout))
            return false;
        chosen = *supportCars;
    } else {
        const std::vector<IVehicle*>& cops = supplier.GetRoadBlockCops();
        // The first attempt only places the order and marks it, so later attempts do not order the
        // whole set again.
        if (!supplier.AreRoadBlockCarsOrdered()) {
            for (int32_t i = 0; i < carsWanted; ++i)
                supplier.QueueRoadBlockCop();
            supplier.SetRoadBlockCarsOrdered(true);
            return false;
        }
        if (int32_t(cops.size()) < carsWanted) {
            // Replaces cars that did not come or were lost, one at a time: a new one is queued
            // only when none is pending. The site is found anew on each attempt, so a wider road
            // can also raise the number wanted.
            if (!supplier.HasPendingRoadBlockCop())
                supplier.QueueRoadBlockCop();
            return false;
        }
        bool haveLayout = false;
        const uint32_t named = supplier.GetRoadBlockCollection();
        Attrib::Instance script;
        if (named != 0)
            script.SetCollection(Attrib::FindCollection(AIRoadBlockKeys::kLayoutClass, named));
        const Attrib::Attribute scripted = RoadBlockLayouts(script);
        // A named layout is used without the heat or car-count tests of ChooseLayout, and only
        // when its collection holds exactly one.
        if (named != 0 && scripted.IsValid() && scripted.GetLength() == 1 && RoadBlockLayoutAt(scripted, 0, &layout)) {
            // The script's one layout: too wide now, so its name waits for the next attempt.
            if (layout.width > w)
                return false;
            haveLayout = true;
        }
        // Reached once the name has been used or found unusable, so a later attempt falls back on
        // the normal choice.
        supplier.DropRoadBlockCollection();
        if (!haveLayout && !ChooseLayout(*pursuit, w, int32_t(cops.size()), spikes, &layout))
            return false;
        // With 4 cars at hand and a layout for 3, the first 3 are chosen and 1 is spare. Both
        // lists are copies, because `cops` refers to the supplier's own list, which is cleared
        // below.
        const size_t use = size_t(std::clamp(layout.cars, 0, int32_t(cops.size())));
        chosen.assign(cops.begin(), cops.begin() + std::ptrdiff_t(use));
        spare.assign(cops.begin() + std::ptrdiff_t(use), cops.end());
    }

    // The block first: when none can be made the cars stay where they are for the next attempt.
    Sim::Param param;
    param.typeKey = UCrc32::HashString(kClassName);
    Sim::IActivity* activity = Sim::CreateActivity(param.typeKey, param);
    // The factory hands back a general activity; one of another type is released rather than
    // leaked.
    AIRoadBlock* block = dynamic_cast<AIRoadBlock*>(activity);
    if (block == nullptr) {
        if (activity != nullptr)
            activity->Release();
        return false;
    }
    if (!supplier.AdoptRoadBlock(block)) {
        block->Release();
        return false;
    }
    if (supportCars != nullptr) {
        // The cars stop counting as support, which IsSupport reads from this goal, so the pursuit
        // no longer sends them home with its support request.
        for (IVehicle* car : chosen)
            if (IPursuitAI* ai = PursuitAIOf(car))
                ai->SetSupportGoal(0);
    } else {
        for (IVehicle* car : spare)
            supplier.ReturnRoadBlockCop(car);
        supplier.ClearRoadBlockCops();
        // Ends this order, so the next road block starts again by queueing its own cars.
        supplier.SetRoadBlockCarsOrdered(false);
    }
    // Marking it done in advance turns off the dodge check and lets Dissolve hand the cars to the
    // pursuit without one.
    if (supplier.TakeRoadBlockFlag())
        block->SetDone(true);

    // Across the road from the edge nearer to the suspect.
    bVector3 suspect{0.0f, 0.0f, 0.0f};
    RoadBlockBodyPosition(RoadBlockSuspect(pursuit), &suspect);
    const bool leftNearer = RoadBlockDistance(site.left, suspect) <= RoadBlockDistance(site.right, suspect);
    const bVector3 origin = leftNearer ? site.left : site.right;
    const bVector3 axis = (leftNearer ? site.right : site.left) - origin;
    // Half the layout's width from the near edge, scaled by w. With road 12, w 13 and layout 10
    // that is 5 / 13 of the way, about 4.6 units. As the layout is no wider than w, the centre
    // never passes the middle of the road, and any gap is left at the far side.
    const bVector3 centre = origin + axis * (layout.width * 0.5f / w);

    // Both links are made before any piece is placed, so the cars and props below join a block
    // that already knows its pursuit.
    pursuit->SetRoadBlock(block);
    block->SetPursuit(pursuit);
    block->SetPlace(centre, site.direction);
    bMatrix4 frame;
    Sim::BuildOrientedFrame(&frame, site.direction, nullptr);

    size_t nextCar = 0;
    for (int32_t i = 0; i < RoadBlockLayout::kMaxPieces && layout.pieces[i].type != RoadBlockPiece::End; ++i) {
        const RoadBlockPiece& piece = layout.pieces[i];
        const bVector3 local{piece.x, 0.0f, piece.z};
        bVector3 offset;
        bRotateVector(&local, &frame, &offset);
        // Piece coordinates are relative to the block's centre and turned to the road's direction.
        // Pieces carry no height, so the local one is 0.
        const bVector3 position = centre + offset;
        const bVector3 heading = RoadBlockTurn(site.direction, piece.heading * 2.0f * std::numbers::pi_v<float> / 360.0f);
        if (piece.type == RoadBlockPiece::PoliceCar) {
            // Without cars left, further car pieces are skipped, but the loop goes on so that the
            // props are still placed.
            if (nextCar >= chosen.size())
                continue;
            IVehicle* car = chosen[nextCar++];
            IVehicleAI* ai = car != nullptr ? car->GetVehicleAI() : nullptr;
            if (ai == nullptr)
                continue;
            // Read before the car is moved and activated, so only a car that was inactive until
            // now is counted as spawned.
            const bool wasActive = car->IsActive();
            const bool warped = ai->WarpTo(position, heading);
            if (!warped && Sim::IsTrackLoadedAt(position)) {
                chosen[nextCar - 1] = nullptr;
                continue;
            }
            if (!wasActive)
                supplier.CountSpawned(car);
            ai->Activate(!warped);
            block->AddCar(car);
            // An emptied slot means the car belongs to the block; the closing loop would otherwise
            // hand it back to the supplier.
            chosen[nextCar - 1] = nullptr;
            continue;
        }
        IPlaceableScenery* prop = nullptr;
        if (piece.type == RoadBlockPiece::Sawhorse) {
            prop = RoadBlockMakeProp(AIRoadBlockKeys::kSawhorseModel, AIRoadBlockKeys::kSawhorseKey);
        } else if (piece.type == RoadBlockPiece::SpikeStrip) {
            prop = RoadBlockMakeProp(AIRoadBlockKeys::kSpikeStripModel, AIRoadBlockKeys::kSpikeStripKey);
            // Sends the strip's sideways offset with its fraction cut off toward zero: 2.7 is sent
            // as 2 and -2.7 as -2.
            RoadBlockSend(int32_t(piece.x), AIRoadBlockKeys::kPortPosition);
        }
        if (prop == nullptr)
            continue;
        float height = 0.0f;
        bVector3 normal{0.0f, 1.0f, 0.0f};
        const bool ground = WWorldRay::GroundHeightNear(position, &height, &normal);
        // The ground normal may point down; it is flipped so that the prop stands upright on the
        // slope.
        if (ground && normal.y < 0.0f)
            normal = normal * -1.0f;
        bMatrix4 propFrame;
        // Without ground found, the frame is built from the heading alone, and Place is told so by
        // its second argument.
        Sim::BuildOrientedFrame(&propFrame, heading, ground ? &normal : nullptr);
        propFrame.v3 = bVector4{position.x, position.y, position.z, 1.0f};
        block->AddProp(prop, piece.type == RoadBlockPiece::SpikeStrip);
        pursuit->AddRoadBlockTallies(0, 1, 0, 0);
        prop->Place(propFrame, ground);
    }
    // Cars no piece took (or that could not be put there) are not kept standing unplaced.
    for (IVehicle* car : chosen)
        if (car != nullptr)
            supplier.ReturnRoadBlockCop(car);
    // Counted once per block, after its pieces; the props were counted one by one above.
    pursuit->AddRoadBlockTallies(1, 0, 0, 0);
    return true;
}
