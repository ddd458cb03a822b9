/*
 * Keeps a list of map icons and decides which have their models and effects created and shown. Add
 * appends a marker; Refresh and OnSectionLoaded create its models once a section of it is in state
 * 4; UpdateVisibility then shows or hides them and gathers the visible markers at the front of the
 * array. IsVisible and GetNearby read that front part, so a change of flags moves a marker into or
 * out of it only at the next UpdateVisibility. Outside state is asked through GIconWorld, which
 * SetWorld can replace.
 */
#include "game/gameplay/map/IconMarker.h"

#include "game/camera/public/ICameras.h"
#include "game/engine/Seam.h"
#include "game/gameplay/manager/GManager.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The world as the game's seams give it: the track's visible sections and the streamer's section
// states, the ground under a point, and whether a cinematic plays. Models and effects have no
// library to make them yet; the race status's kind is not known here.
class GIconGameWorld : public GIconWorld {
public:
    bool IsSectionMapLoaded() override { return true; }
    int FindVisibleSection(float x, float y, float height) override
    {
        (void)height;
        return Seam<IRenderWorld>::Get().FindVisibleSection(x, y);
    }
    // With this world a marker's two section numbers are therefore equal.
    int GetStreamingSection(int visibleSection) override { return visibleSection; }
    int GetSectionState(int section) override
    {
        // An unknown section reports 0, which RefreshOne does not take as ready.
        int32_t state = 0;
        return Seam<IRenderWorld>::Get().FindStreamingSection(section, &state) ? state : 0;
    }
    bool IsWorldLoaded() override { return Seam<IWorld>::Get().IsRoadNetworkLoaded(); }
    bool CastDown(const bVector3& position, float* height) override
    {
        bVector3 normal{0.0f, 0.0f, 0.0f};
        return Seam<IWorld>::Get().FindGround(position, height, &normal);
    }
    bool IsCinematicPlaying() override { return Seam<ICameras>::Get().PlayingScene() != nullptr; }
    // An event and the player's pursuit as the gameplay manager's world sees them.
    bool IsEventRunning() override
    {
        GManager* manager = GManager::Get();
        return manager != nullptr && manager->World().IsEventRunning();
    }
    bool IsPlayerInPursuit() override
    {
        GManager* manager = GManager::Get();
        return manager != nullptr && manager->World().GetPursuit().hasPursuit;
    }
};

GIconGameWorld sGameIconWorld;
GIconWorld* sIconWorld = &sGameIconWorld;
// Number of markers that carry kModelsCreated, including those whose kind has neither model nor
// effect.
int sIconModelCount = 0;

// The kind table: {model key, effect key}. No kind has a world model; kinds 6 and 13 share an
// effect.
struct IconKindRow {
    uint32_t model;
    uint32_t effect;
};
// Indexed by kind. A key of 0 means nothing is created, as for kinds 0, 12 and 15 to 18.
constexpr IconKindRow kIconKinds[IconMarker::kKindCount] = {
    {0, 0},          {0, 0xE1EB3B0Fu}, {0, 0x3CCB52C5u}, {0, 0xC0087531u}, {0, 0xB8E326BFu},
    {0, 0x5A4699BFu}, {0, 0x60BB33ECu}, {0, 0x8A2709BEu}, {0, 0x6D018122u}, {0, 0xBE1EF064u},
    {0, 0x6699D23Du}, {0, 0xF9F71422u}, {0, 0},          {0, 0x60BB33ECu}, {0, 0x2AD31B80u},
    {0, 0},          {0, 0},          {0, 0},          {0, 0},
};

bVector3 PositionOf(const IconMarker& marker)
{
    return bVector3{marker.position[0], marker.position[1], marker.position[2]};
}

} // namespace

// ---------------------------------------------------------------- one marker

uint16_t IconMarker::HeadingFromDegrees(float degrees)
{
    // 65536 / 360 as a single-precision constant, the product in double precision.
    constexpr float kUnitsPerDegree = 182.04444885253906f;
    double units = static_cast<double>(degrees) * static_cast<double>(kUnitsPerDegree);
    // A heading beyond what a 64-bit integer holds (or not a number) has no meaningful angle.
    if (!std::isfinite(units) || std::fabs(units) >= 9.0e18)
        units = 0.0;
    // The low 16 bits wrap the angle into one turn: 90 degrees gives 16384, and -90 gives -16384,
    // which becomes 49152, the same as 270.
    return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(units)) & 0xFFFFu);
}

uint32_t IconMarker::ModelKeyOf(int kind) { return kind >= 0 && kind < kKindCount ? kIconKinds[kind].model : 0; }
uint32_t IconMarker::EffectKeyOf(int kind) { return kind >= 0 && kind < kKindCount ? kIconKinds[kind].effect : 0; }

int IconMarker::GetModelCount() { return sIconModelCount; }

// Looks up only what is still unknown, so repeated calls are cheap and a section once found is
// kept. The result speaks for the visible section alone; the streaming section may still be
// missing.
bool IconMarker::FindSections()
{
    GIconWorld& world = GIconMarkers::World();
    if (visibleSection < 0 && world.IsSectionMapLoaded()) {
        const int section = world.FindVisibleSection(position[0], position[1], -999.0f);
        // The fields are 16-bit signed: a larger number could turn negative and read as not found.
        if (section >= 0 && section <= 0x7FFF)
            visibleSection = static_cast<int16_t>(section);
    }
    if (visibleSection >= 0 && streamingSection < 0) {
        const int section = world.GetStreamingSection(visibleSection);
        if (section >= 0 && section <= 0x7FFF)
            streamingSection = static_cast<int16_t>(section);
    }
    return visibleSection >= 0;
}

// Can be called repeatedly: existing objects are kept and the marker is counted once.
// kModelsCreated records that creation was attempted, not that a model or effect exists.
void IconMarker::CreateModels()
{
    GIconWorld& world = GIconMarkers::World();
    if (kind == kHidingSpot)
        PlaceOnGround();
    if (model == nullptr && ModelKeyOf(kind) != 0)
        model = world.CreateModel(ModelKeyOf(kind));
    if (effect == nullptr && EffectKeyOf(kind) != 0)
        effect = world.CreateEffect(EffectKeyOf(kind));
    if ((flags & kModelsCreated) == 0)
        ++sIconModelCount;
    flags |= kModelsCreated;
    // The request is used up here and becomes kShown, which ReleaseModels leaves alone, so the
    // marker can reappear after its section returns.
    if ((flags & kShowOnCreate) != 0) {
        flags = static_cast<uint8_t>((flags & ~kShowOnCreate) | kShown);
    }
}

// Also works on a marker that was never created: the flag test keeps it from lowering the count.
// Objects are hidden or stopped before they are given back, and the null pointers let CreateModels
// make them anew.
void IconMarker::ReleaseModels()
{
    GIconWorld& world = GIconMarkers::World();
    if (model != nullptr)
        world.ShowModel(model, false);
    if (effect != nullptr)
        world.StartEffect(effect, false);
    SetFlags(kModelsShown, false);
    if (model != nullptr)
        world.DeleteModel(model);
    if (effect != nullptr)
        world.ReleaseEffect(effect);
    model = nullptr;
    effect = nullptr;
    if ((flags & kModelsCreated) != 0 && sIconModelCount > 0)
        --sIconModelCount;
    SetFlags(kModelsCreated, false);
}

void IconMarker::UpdateTransform()
{
    GIconWorld& world = GIconMarkers::World();
    if (model == nullptr && effect == nullptr)
        return;
    world.SetTransform(model, effect, heading, PositionOf(*this));
    if (model != nullptr && (flags & kModelsShown) == 0)
        world.ShowModel(model, false);
}

// A height of exactly 0 stands for "not given"; any other height is kept. kGrounded is needed as
// well because the ground may itself lie at 0, which would otherwise repeat the cast on every
// call.
void IconMarker::PlaceOnGround()
{
    GIconWorld& world = GIconMarkers::World();
    if (!world.IsWorldLoaded() || (flags & kGrounded) != 0 || position[2] != 0.0f)
        return;
    float height = 0.0f;
    // A failed cast leaves the flag clear, so the next CreateModels tries again.
    if (!world.CastDown(PositionOf(*this), &height))
        return;
    position[2] = height;
    flags |= kGrounded;
    UpdateTransform();
}

void IconMarker::ShowModels(bool on)
{
    GIconWorld& world = GIconMarkers::World();
    if (model != nullptr)
        world.ShowModel(model, on);
    if (effect != nullptr)
        world.StartEffect(effect, on);
    SetFlags(kModelsShown, on);
}

// ---------------------------------------------------------------- the list

void GIconMarkers::SetWorld(GIconWorld* world) { sIconWorld = world != nullptr ? world : &sGameIconWorld; }
GIconWorld& GIconMarkers::World() { return *sIconWorld; }

GIconMarkers::~GIconMarkers() { Clear(); }

bool GIconMarkers::EnsureStorage()
{
    // Allocated on first use, and again after Clear, which sets the pointer to null.
    if (mMarkers == nullptr)
        mMarkers = new IconMarker*[kCapacity]();
    return mMarkers != nullptr;
}

void GIconMarkers::Clear()
{
    for (uint32_t i = 0; i < mCount; ++i) {
        if ((mMarkers[i]->flags & IconMarker::kModelsCreated) != 0 || mMarkers[i]->model || mMarkers[i]->effect)
            mMarkers[i]->ReleaseModels();
        delete mMarkers[i];
    }
    delete[] mMarkers;
    mMarkers = nullptr;
    mCount = 0;
    mVisibleCount = 0;
}

// The marker goes to the end of the list, behind the visible part, and without kShown: it is not
// visible until its flags are set and UpdateVisibility runs. Returns null when the list is full.
IconMarker* GIconMarkers::Add(int kind, const bVector3& position, float headingDegrees, bool removable)
{
    if (!EnsureStorage() || mCount >= kCapacity)
        return nullptr;
    auto* marker = new IconMarker();
    marker->kind = static_cast<uint8_t>(kind);
    marker->flags = removable ? IconMarker::kRemovable : 0;
    marker->heading = IconMarker::HeadingFromDegrees(headingDegrees);
    marker->position[0] = position.x;
    marker->position[1] = position.y;
    marker->position[2] = position.z;
    if (World().IsSectionMapLoaded())
        marker->FindSections();
    mMarkers[mCount++] = marker;
    return marker;
}

int GIconMarkers::IndexOf(const IconMarker* marker) const
{
    for (uint32_t i = 0; i < mCount; ++i)
        if (mMarkers[i] == marker)
            return int(i);
    return -1;
}

bool GIconMarkers::IsVisible(const IconMarker* marker) const
{
    const int index = marker != nullptr ? IndexOf(marker) : -1;
    return index >= 0 && uint32_t(index) < mVisibleCount;
}

// Keeps the visible markers in front without shifting the list, so order and indexes change.
// Removing A from A B C | D E, with three visible, gives C B | E D.
void GIconMarkers::Remove(uint32_t index)
{
    if (index >= mCount)
        return;
    IconMarker* gone = mMarkers[index];
    gone->ReleaseModels();
    delete gone;
    const uint32_t last = mCount - 1;
    if (index < mVisibleCount) {
        // The hole takes the last visible marker, whose place takes the last marker of the list.
        const uint32_t lastVisible = mVisibleCount - 1;
        mMarkers[index] = mMarkers[lastVisible];
        mMarkers[lastVisible] = mMarkers[last];
        --mVisibleCount;
    } else {
        // A hidden marker's hole takes the last marker: the visible ones stay where they are.
        mMarkers[index] = mMarkers[last];
    }
    mMarkers[last] = nullptr;
    mCount = last;
}

// Compares addresses only, so a marker that is not in the list is ignored.
void GIconMarkers::Remove(const IconMarker* marker)
{
    const int index = marker != nullptr ? IndexOf(marker) : -1;
    if (index >= 0)
        Remove(uint32_t(index));
}

void GIconMarkers::RemoveOfKind(int kind)
{
    // From the end: whatever a removal moves into the hole comes from a place already looked at.
    for (uint32_t i = mCount; i-- > 0;) {
        const IconMarker* m = mMarkers[i];
        if (m->kind == kind && (m->flags & IconMarker::kRemovable) != 0)
            Remove(i);
    }
}

void GIconMarkers::RefreshOne(IconMarker* marker)
{
    GIconWorld& world = World();
    if (!marker->FindSections())
        return;
    // Comes before CreateModels, which may set kShown again from kShowOnCreate.
    if (marker->kind == IconMarker::kCheckpoint && (marker->flags & IconMarker::kShown) != 0 &&
        (world.IsCheckpointRace() || world.IsCopsAndRobbers()))
        marker->SetFlags(IconMarker::kVisibleBits, false);
    if (world.GetSectionState(marker->visibleSection) == 4 ||
        (marker->streamingSection >= 0 && world.GetSectionState(marker->streamingSection) == 4))
        marker->CreateModels();
}

void GIconMarkers::Refresh()
{
    // Only this full pass waits for the cinematic to end; OnSectionLoaded has no such test.
    if (World().IsCinematicPlaying())
        return;
    for (uint32_t i = 0; i < mCount; ++i)
        RefreshOne(mMarkers[i]);
}

void GIconMarkers::OnSectionLoaded(int section)
{
    for (uint32_t i = 0; i < mCount; ++i) {
        IconMarker* m = mMarkers[i];
        // The section may have been unknown when the marker was added, and the comparison below
        // needs it.
        m->FindSections();
        if (m->visibleSection == section || m->streamingSection == section)
            RefreshOne(m);
    }
}

void GIconMarkers::OnSectionUnloaded(int section)
{
    for (uint32_t i = 0; i < mCount; ++i) {
        IconMarker* m = mMarkers[i];
        m->FindSections();
        // The first test keeps a marker without a section from matching a negative section number.
        if (m->visibleSection >= 0 && (m->visibleSection == section || m->streamingSection == section))
            m->ReleaseModels();
    }
}

void GIconMarkers::ReleaseModels()
{
    for (uint32_t i = 0; i < mCount; ++i)
        mMarkers[i]->ReleaseModels();
}

void GIconMarkers::UpdateVisibility(const GIconSituation& situation)
{
    GIconWorld& world = World();
    const bool a = situation.allowEngageEvents;
    const bool b = situation.allowMenuGates;
    const bool c = false;
    const bool d = world.IsCheckpointRace();
    const bool e = world.IsCopsAndRobbers();
    bool* v = mKindVisible;
    // One switch per kind, rebuilt on every call from the situation and the race type.
    v[0] = v[15] = false;
    for (int k = 1; k <= 7; ++k)
        v[k] = a;
    v[8] = situation.allowEngageSafehouse;
    v[9] = v[10] = b;
    v[11] = situation.evading;
    v[12] = situation.chased;
    v[13] = a;
    v[14] = c;
    v[16] = d;
    v[17] = e;
    v[18] = true;
    // This turns off the kinds only; a highlighted marker can still pass the test below.
    if (world.IsCinematicPlaying())
        std::memset(mKindVisible, 0, sizeof(mKindVisible));

    // A highlighted marker with a user word stays hidden during an event or a pursuit.
    const bool busy = world.IsEventRunning() || world.IsPlayerInPursuit();
    mVisibleCount = 0;
    for (uint32_t i = 0; i < mCount; ++i) {
        IconMarker* m = mMarkers[i];
        const bool byKind = (m->flags & IconMarker::kShown) != 0 && IsKindVisible(m->kind);
        const bool byHighlight = (m->flags & IconMarker::kHighlighted) != 0 && !(m->userWord != 0 && busy);
        if (byKind || byHighlight) {
            // Acts only on a change, so a running effect is not started again on each update. A
            // marker without created models still counts as visible.
            if ((m->flags & IconMarker::kModelsShown) == 0 && (m->flags & IconMarker::kModelsCreated) != 0) {
                m->UpdateTransform();
                m->ShowModels(true);
            }
            // Everything before mVisibleCount is visible, and what moves to i has already been
            // handled. Hidden h1, visible V1, hidden h2, visible V2 become V1 V2 h2 h1.
            std::swap(mMarkers[i], mMarkers[mVisibleCount]);
            ++mVisibleCount;
        } else if ((m->flags & IconMarker::kModelsShown) != 0) {
            m->ShowModels(false);
        }
    }
}

void GIconMarkers::Highlight(uint32_t newKey, uint32_t oldKey)
{
    // Clearing comes first so that equal keys leave their markers highlighted.
    for (uint32_t i = 0; i < mCount; ++i)
        if (mMarkers[i]->userWord == oldKey)
            mMarkers[i]->SetFlags(IconMarker::kHighlighted, false);
    for (uint32_t i = 0; i < mCount; ++i)
        if (mMarkers[i]->userWord == newKey)
            mMarkers[i]->SetFlags(IconMarker::kHighlighted, true);
}

void GIconMarkers::HideBreakersNear(const bVector3& point, float radius)
{
    // The world point in the markers' axis order.
    const float p[3] = {point.z, -point.x, point.y};
    for (uint32_t i = 0; i < mCount; ++i) {
        IconMarker* m = mMarkers[i];
        if (m->kind != IconMarker::kPursuitBreaker)
            continue;
        const float dx = m->position[0] - p[0], dy = m->position[1] - p[1], dz = m->position[2] - p[2];
        // The distance includes height, and a marker exactly at the radius is hidden. Its models
        // stay up until UpdateVisibility runs.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= radius)
            m->SetFlags(IconMarker::kShown, false);
    }
}

// Section -1 means every section. Breakers hidden by HideBreakersNear are brought back too.
void GIconMarkers::EnableBreakers(int section)
{
    for (uint32_t i = 0; i < mCount; ++i) {
        IconMarker* m = mMarkers[i];
        if (m->kind == IconMarker::kPursuitBreaker &&
            (section == -1 || m->visibleSection == section || m->streamingSection == section))
            m->SetFlags(IconMarker::kShown, true);
    }
}

uint32_t GIconMarkers::GetNearby(IconMarker** out, uint32_t capacity, const bVector3* worldPosition) const
{
    // Large enough because the visible count never exceeds the list, which Add stops at kCapacity.
    IconMarker* found[kCapacity];
    uint32_t n = 0;
    for (uint32_t i = 0; i < mVisibleCount; ++i)
        if ((mMarkers[i]->flags & IconMarker::kVisibleBits) == IconMarker::kVisibleBits)
            found[n++] = mMarkers[i];
    if (worldPosition != nullptr && n > 1) {
        // The same axis change as in HideBreakersNear, but without height. Squared distances are
        // enough for sorting.
        const float px = worldPosition->z, py = -worldPosition->x;
        const auto distance = [px, py](const IconMarker* m) {
            const float dx = m->position[0] - px, dy = m->position[1] - py;
            return dx * dx + dy * dy;
        };
        // Markers at equal distance keep their list order.
        std::stable_sort(found, found + n,
                         [&distance](const IconMarker* a, const IconMarker* b) { return distance(a) < distance(b); });
    }
    // Cutting after the sort keeps the nearest ones.
    const uint32_t written = std::min(n, capacity);
    for (uint32_t i = 0; i < written && out != nullptr; ++i)
        out[i] = found[i];
    // With a null `out` the capacity is ignored: five matches and a capacity of 3 return 5,
    // against 3 when an array is given.
    return out != nullptr ? written : n;
}
