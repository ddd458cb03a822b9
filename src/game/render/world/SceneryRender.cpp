/*
 * Builds one frame's shared scenery draw list and later replays each view's slice of it through
 * the renderer hooks. Views are recorded with AddSceneryView, then BuildSceneryDrawLists prepares
 * them, lists sections for each, walks their trees and appends entries, so views must be added
 * before the build and submission must come after it. Entries hold raw pointers to instances,
 * infos and matrices, so they are usable only until the next unheld build or until their section
 * is unloaded. All state sits in one function-local static frame with no locking. The camera-cut
 * flag at the end is a separate two-stage latch on the same frame.
 */
#include "game/render/world/SceneryRender.h"

#include "game/render/device/eView.h"
#include "game/render/world/Curtain.h"
#include "game/render/world/Preculler.h"
#include "game/render/world/VisibleSection.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>

namespace {

// The view table is a fixed array whose first viewCount records are live; the entries of all views
// lie in one vector, and each record's drawStart and drawCursor mark its share.
struct SceneryFrame {
    SceneryViewRecord views[kSceneryMaxViews];
    int32_t viewCount = 0;
    std::vector<SceneryDrawEntry> entries;
    // The frame's matrices: one per entry at most, reserved once so their addresses hold.
    std::vector<bMatrix4> matrices;
    // While hold is set a build leaves entries and matrices as they were and only raises skipped,
    // so the previous lists can still be submitted.
    bool hold = false;
    int32_t skipped = 0;
    // Keeps the full-table message to one per filling of the table; ClearSceneryViews arms it
    // again.
    bool refusedReported = false;
    bool cutPending = false;
    bool cutCurrent = false;
    ScenerySettings settings;
    SceneryRenderHooks hooks;
};

SceneryFrame& Frame()
{
    static SceneryFrame frame;
    return frame;
}

// These ids take another path through the file: no tree descent, no precull bitmap, and level 0
// whatever the projected size.
bool SceneryIsShadowView(int32_t id) { return id >= 31 && id <= 33; }

bVector3 SceneryCentre(const SceneryInstance& in)
{
    return {(in.boxMin.x + in.boxMax.x) * 0.5f, (in.boxMin.y + in.boxMax.y) * 0.5f, (in.boxMin.z + in.boxMax.z) * 0.5f};
}

eVisibleState SceneryBoxState(const SceneryViewRecord& v, const bVector3& mn, const bVector3& mx)
{
    // A record without a view has no frustum to test, so each box counts as inside and nothing is
    // culled by it.
    if (v.view == nullptr)
        return EVISIBLE_INSIDE;
    bVector3 centre{(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f};
    bVector3 extents{(mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f, (mx.z - mn.z) * 0.5f};
    return v.view->BoxVisible(centre, extents);
}

// A model can be bound while its solid is absent, so a non-null model alone does not show that the
// level can be drawn.
bool SceneryHasSolid(const eModel* m) { return m != nullptr && m->GetSolid() != nullptr; }

// The level of detail of an instance in a view, or -1 when it is not drawn.
int SceneryChooseLevel(const SceneryViewRecord& v, const SceneryInstance& in, const SceneryInfo& info)
{
    if (SceneryIsShadowView(v.viewId))
        return 0;
    const ScenerySettings& st = Frame().settings;
    const bVector3 centre = SceneryCentre(in);
    const bVector3 offset = centre - v.cameraPosition;
    const float d = bLength(offset);
    // The padded radius is taken off the distance to estimate the nearest point. With info.radius
    // 4 the radius is 10, so at distance 110 the size is projectionScale * 10 / 100. Once d is no
    // more than twice the radius the size is projectionScale itself, which keeps the divisor from
    // nearing zero.
    const float radius = info.radius + 6.0f;
    int size = d - radius > radius ? static_cast<int>(v.projectionScale * radius / (d - radius))
                                   : static_cast<int>(v.projectionScale);
    if (size < 2)
        return -1;
    // The bonus comes after the size-2 cutoff, so it cannot revive an instance that is already too
    // small, but it lifts a size of 8 to 18, just enough for the last threshold below.
    if ((in.flags & 0x2000000u) != 0)
        size += 10;
    // SceneryViewFlags gives 0x1000 to views 5 and 6 and 0x2000 to views 21 to 27 and 41 to 46.
    // They use a single cutoff of 31 and take a fixed level from the instance flags instead of
    // weighing detail.
    if ((v.flags & (0x1000u | 0x2000u)) != 0) {
        if ((in.flags & 0x200u) != 0)
            return size > 31 ? 2 : -1;
        if (size > 31)
            return (in.flags & (0x1000000u | 0x100u)) != 0 ? 0 : 3;
        return -1;
    }
    if ((v.flags & 0x40u) != 0)
        return size > 31 ? 2 : -1;
    if (st.viewMode >= 3)
        return size > 22 ? 2 : -1;
    if (size < 18)
        return -1;
    // Options 2 and 3 give 2, option 1 gives 1 and other values give 0. Since 2 - textureDetail is
    // used as a level, a higher value starts from a finer model: 2 leads to level 0, and 0 to
    // level 2.
    const int textureDetail = (st.textureDetailOption == 2 || st.textureDetailOption == 3) ? 2
                              : st.textureDetailOption == 1                                 ? 1
                                                                                            : 0;
    const int textureTest = textureDetail == 2 ? 1 : 2;
    const eModel* m0 = info.models[0];
    const eModel* m1 = info.models[1];
    int level;
    if (SceneryHasSolid(m0)) {
        const eSolid* s0 = m0->GetSolid();
        // Projected size against the solid's own detail size, with a floor of 6 so that a tiny or
        // zero detailSize cannot blow up the ratio. A size of 50 over a detailSize of 20 gives
        // 2.5, which for a solid of 40 or more details at distance 25 or beyond selects
        // textureTest; a size of 30 gives 1.5 and selects level 2.
        const float ratio = static_cast<float>(size) / std::max(6.0f, s0->detailSize);
        if (s0->detailCount >= 40 && d >= 25.0f && ratio < 8.7f) {
            level = ratio >= 2.0f ? textureTest : 2;
        } else {
            level = 2 - textureDetail;
            if (!SceneryHasSolid(info.models[level]))
                level = 0;
        }
    } else if (m0 == nullptr || !SceneryHasSolid(m1)) {
        level = 2 - textureDetail;
        if (!SceneryHasSolid(info.models[level]))
            level = 0;
    } else {
        level = textureTest;
    }
    // Last resort when the chosen level has no solid. Level 1 is not checked here and may be null,
    // which is why SceneryConsider tests the model again.
    if (!SceneryHasSolid(info.models[level]))
        level = 1;
    return level;
}

void SceneryAppend(SceneryViewRecord& v, SceneryInstance& in, const SceneryInfo& info, eModel* model, int state)
{
    SceneryFrame& f = Frame();
    // The cursor is tested before a matrix is taken, so a dropped entry uses up no matrix and the
    // matrix count stays within the entry limit.
    if (v.drawCursor >= v.drawEnd)
        return; // a full range drops the entry
    SceneryDrawEntry e;
    e.model = model;
    e.frustumState = static_cast<uint8_t>(state == EVISIBLE_INTERSECTS ? 1 : 0);
    e.instance = &in;
    e.info = &info;
    // The entry keeps the address of its matrix, so the vector must not grow past its reserved
    // capacity: a reallocation would leave the earlier entries pointing at freed memory. Instances
    // with flag 0x400 get no matrix and are submitted with static lighting.
    if ((in.flags & 0x400u) == 0 && f.matrices.size() < f.matrices.capacity()) {
        bMatrix4& m = f.matrices.emplace_back();
        // Rows 0 to 2 are the rotation axes and row 3 is the position; SubmitSceneryDrawList
        // relies on this layout for billboards and for distance.
        for (int r = 0; r < 3; ++r)
            m[r] = {in.rotation[r].x, in.rotation[r].y, in.rotation[r].z, 0.0f};
        m[3] = {in.position.x, in.position.y, in.position.z, 1.0f};
        if ((in.flags & 0x100u) != 0 && (v.flags & 0x100u) != 0)
            m[3].z += 2.0f;
        if ((v.flags & 0x1000u) != 0)
            m.At(2, 2) = -m.At(2, 2);
        if ((in.flags & 0x4000u) != 0 && (v.flags & 0x8000u) != 0 && f.hooks.computeSway != nullptr) {
            // The phase comes from the world x position, so neighbours do not sway in step. An x
            // of 10.5 gives 630 % 360 = 270; a negative x gives a negative phase, as % keeps the
            // sign.
            int phase = static_cast<int>(m[3].x * 60.0f) % 360;
            f.hooks.computeSway(&m, phase, in.swaySize, in.swaySpeed);
        }
        e.matrix = &m;
    }
    // Entries grow only as the cursor reaches them, and the cursor rises by one for each append,
    // so this adds one slot at a time within the reserved space.
    if (static_cast<int32_t>(f.entries.size()) <= v.drawCursor)
        f.entries.resize(static_cast<size_t>(v.drawCursor) + 1);
    f.entries[static_cast<size_t>(v.drawCursor++)] = e;
}

// Runs the rejection tests for one instance and appends it if it survives. The state passed in is
// what the tree walk learned of the enclosing node: when that is inside, the instance's own box is
// not tested for a normal view.
void SceneryConsider(SceneryViewRecord& v, const ScenerySection& sec, SceneryInstance& in, int state)
{
    const bool shadow = SceneryIsShadowView(v.viewId);
    if ((v.mask & in.viewMask) == 0)
        return;
    if (!shadow) {
        // A precullCell of -1 means SceneryPrepareView turned the bitmap off for this view, so the
        // bit lookup is skipped.
        if (v.precullCell != -1 && sec.PrecullBit(in.precullGroup, v.precullCell))
            return;
    } else if (SceneryBoxState(v, in.boxMin, in.boxMax) == EVISIBLE_OUTSIDE) {
        return;
    }
    // The occluders were built for this view by SceneryFillView just before the walk; other views
    // never ask.
    if (v.viewId == CurtainOccluder::kOcclusionView && CurtainOccluder::Get().IsOccluded(in.boxMin, in.boxMax))
        return;
    if ((in.flags & 0x100u) != 0 && Frame().settings.shadowDetailOption >= 2)
        return;
    // Low-byte flags exclude an instance when view and instance share them, except 0x40 and 0x80,
    // which the xor inverts into requirements. For view flags 0x58, instance flags 0 give 0xc0 &
    // 0x58 = 0x40 and are rejected, 0x40 gives 0x80 & 0x58 = 0 and passes, and 0x48 is rejected
    // through the shared 0x08.
    if ((v.flags & ((in.flags ^ 0xc0u) & 0xffu)) != 0)
        return;
    // Counted before the frustum, info and size tests, so instanceCount can exceed the number of
    // entries the view receives.
    ++v.instanceCount;
    if (state == EVISIBLE_INTERSECTS && SceneryBoxState(v, in.boxMin, in.boxMax) == EVISIBLE_OUTSIDE)
        return;
    const SceneryInfo* info = sec.InfoOf(in);
    if (info == nullptr)
        return;
    int level = SceneryChooseLevel(v, in, *info);
    if (level < 0)
        return;
    eModel* model = info->models[level];
    if (model == nullptr)
        return;
    // Once its level-2 solid is loaded, an info remembers whether that solid has light markers.
    SceneryInfo& known = const_cast<SceneryInfo&>(*info);
    // Bit 1 says the question has been answered and bit 2 holds the answer. Until the solid is
    // present neither is set, so the test is repeated on a later instance or frame.
    if ((known.markerFlags & 1) == 0 && SceneryHasSolid(known.models[2]))
        known.markerFlags = static_cast<uint8_t>(1 | (known.models[2]->GetSolid()->markerCount > 0 ? 2 : 0));
    // The cursor is saved because SceneryAppend drops entries silently when the list is full;
    // flares are updated only if it moved, and the new entry then sits at the old cursor.
    const int32_t before = v.drawCursor;
    SceneryAppend(v, in, *info, model, state);
    if (Frame().hooks.updateFlares != nullptr && (known.markerFlags & 2) != 0 && v.drawCursor > before)
        Frame().hooks.updateFlares(v, Frame().entries[static_cast<size_t>(before)]);
}

void SceneryWalkTree(SceneryViewRecord& v, ScenerySection& sec)
{
    const auto& tree = sec.tree;
    if (tree.empty())
        return;
    // Shadow views test only the root box and then offer every instance. Passing the intersecting
    // state marks their entries as crossing the frustum.
    if (SceneryIsShadowView(v.viewId)) {
        if (SceneryBoxState(v, tree[0].boxMin, tree[0].boxMax) == EVISIBLE_OUTSIDE)
            return;
        for (SceneryInstance& in : sec.instances)
            SceneryConsider(v, sec, in, EVISIBLE_INTERSECTS);
        return;
    }
    // Children always follow their parent (checked at load), so the walk visits each node once.
    struct Pending {
        int node;
        int state;
    };
    // An explicit stack replaces recursion. A node found inside hands that state to its children,
    // which then skip their own box tests; an outside node drops its whole subtree.
    std::vector<Pending> stack;
    stack.reserve(tree.size());
    stack.push_back({0, EVISIBLE_INTERSECTS});
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        const SceneryTreeNode& node = tree[static_cast<size_t>(p.node)];
        int state = p.state;
        if (state == EVISIBLE_INTERSECTS) {
            state = SceneryBoxState(v, node.boxMin, node.boxMax);
            if (state == EVISIBLE_OUTSIDE)
                continue;
        }
        // Negative children are nodes stored as their negated index, the others are instance
        // indices. Node 0 could not be written this way, but as the root it is nobody's child.
        // Pushing backwards makes the first child node the first one popped.
        for (int c = node.childCount - 1; c >= 0; --c) {
            int child = node.children[c];
            if (child < 0)
                stack.push_back({-child, state});
        }
        for (int c = 0; c < node.childCount; ++c) {
            int child = node.children[c];
            if (child >= 0)
                SceneryConsider(v, sec, sec.instances[static_cast<size_t>(child)], state);
        }
    }
}

void SceneryPrepareView(SceneryViewRecord& v)
{
    const ScenerySettings& st = Frame().settings;
    float speed = 0.0f;
    if (v.view != nullptr) {
        v.cameraPosition = v.view->DrawView().eye;
        const bMatrix4& inv = v.view->Matrices().inverseView;
        v.cameraDirection = {inv[0].x, inv[0].y, inv[0].z};
        v.projectionScale = v.view->PixelScale();
        speed = bLength(v.view->DrawView().cameraVelocity);
    }
    // Despite its name this mask applies to every view: SceneryConsider drops instances whose
    // viewMask shares no bit with it.
    v.mask = GetShadowCasterMask();
    // Mode 2 alternates within a 61-frame cycle, off for remainders 0 to 14 and on for 15 to 60.
    // Mode 3 depends on the camera velocity, which stays 0 without a view, so precull is then off.
    bool on = st.precullSwitch == 1 || (st.precullSwitch == 2 && st.frameNumber % 61 >= 15) ||
              (st.precullSwitch == 3 && speed >= 17.88109f);
    // Active overlays turn precull off in modes 1 and 3; mode 2 keeps its cycle regardless.
    if (on && st.precullSwitch != 2 && VisibleSectionManager::Get().ActiveOverlayCount() > 0)
        on = false;
    if (on && PrecullerBooBooCells().IsMarked(v.cameraPosition.x, v.cameraPosition.y))
        on = false;
    if (SceneryIsShadowView(v.viewId))
        on = false;
    if (on) {
        const int x = static_cast<int>(v.cameraPosition.x);
        const int y = static_cast<int>(v.cameraPosition.y);
        // Cells are 32 units wide in a 64 by 64 grid that repeats every 2048 units. A camera at x
        // 100, y 70 falls in column 3, row 2, giving cell 2 * 64 + 3 = 131.
        v.precullCell = ((y >> 5) & 63) * 64 + ((x >> 5) & 63);
    } else {
        v.precullCell = -1;
    }
    v.instanceCount = 0;
}

void SceneryFillView(SceneryViewRecord& v)
{
    const ScenerySection* listed[kSceneryMaxListedSections];
    const int n = ListSectionsForView(v, listed, kSceneryMaxListedSections);
    OcclusionView ov;
    ov.viewId = v.viewId;
    ov.position = v.cameraPosition;
    ov.forward = v.cameraDirection;
    if (v.view != nullptr)
        for (int i = 0; i < 6; ++i) {
            const bVector4& p = v.view->Matrices().planes[i];
            ov.planes[i][0] = p.x, ov.planes[i][1] = p.y, ov.planes[i][2] = p.z, ov.planes[i][3] = p.w;
        }
    // Must run after the camera fields are prepared and before the walk, whose occlusion test
    // reads what is built here.
    CurtainOccluder::Get().BuildOccluders(ov);
    for (int i = 0; i < n; ++i)
        SceneryWalkTree(v, *const_cast<ScenerySection*>(listed[i]));
}

} // namespace

ScenerySettings& GetScenerySettings() { return Frame().settings; }
void SetSceneryRenderHooks(const SceneryRenderHooks& hooks) { Frame().hooks = hooks; }
const SceneryRenderHooks& GetSceneryRenderHooks() { return Frame().hooks; }

uint32_t SceneryViewFlags(int32_t id)
{
    uint32_t f;
    if (id == 1 || id == 2 || id == 28 || id == 29)
        f = 0x801a;
    else if (id == 3 || id == 15)
        f = 0x58;
    else if (id == 5 || id == 6)
        f = 0x8001098;
    else if ((id >= 21 && id <= 27) || (id >= 41 && id <= 46))
        f = 0x8002198;
    else if (SceneryIsShadowView(id))
        f = 0x8118;
    else
        f = 0x18;
    const ScenerySettings& st = Frame().settings;
    // Modes 3 and 4 add bit 0x1, which through the low-byte test in SceneryConsider rejects
    // instances carrying 0x1. View 1 then has 0x801b instead of 0x801a.
    if (st.viewMode == 3 || st.viewMode == 4)
        f |= 0x1;
    if (st.gameStatusFlag)
        f |= 0x4;
    return f;
}

bool AddSceneryView(eView* view, uint32_t flags)
{
    SceneryFrame& f = Frame();
    if (f.viewCount >= kSceneryMaxViews) {
        if (!f.refusedReported)
            host::DebugOutput("scenery: the view table is full (19 views); view refused\n");
        f.refusedReported = true;
        return false;
    }
    SceneryViewRecord& r = f.views[f.viewCount++];
    // Slots are reused from frame to frame, so the record is reset to its defaults before it is
    // filled. A null view gets id 0 and with it the default flags.
    r = SceneryViewRecord{};
    r.view = view;
    r.viewId = view != nullptr ? view->GetId() : 0;
    r.flags = flags | SceneryViewFlags(r.viewId);
    return true;
}

void ClearSceneryViews()
{
    // Only the count is reset. The draw list from the last build stays until the next one, but
    // with no records left nothing can be submitted from it.
    SceneryFrame& f = Frame();
    f.viewCount = 0;
    f.refusedReported = false;
}

int32_t SceneryViewCount() { return Frame().viewCount; }

const SceneryViewRecord* SceneryPlayerView(int player)
{
    // Every player number other than 0 selects view 2.
    const int32_t id = player == 0 ? 1 : 2;
    SceneryFrame& f = Frame();
    for (int i = 0; i < f.viewCount; ++i)
        if (f.views[i].viewId == id)
            return &f.views[i];
    return nullptr;
}
const SceneryViewRecord* SceneryView(int32_t index)
{
    return index >= 0 && index < Frame().viewCount ? &Frame().views[index] : nullptr;
}

void SetSceneryDrawListHold(bool hold) { Frame().hold = hold; }
int32_t SkippedSceneryBuilds() { return Frame().skipped; }
const std::vector<SceneryDrawEntry>& SceneryDrawList() { return Frame().entries; }

void BuildSceneryDrawLists()
{
    SceneryFrame& f = Frame();
    if (f.hold) {
        ++f.skipped;
        return;
    }
    // The reservation happens once, since clear keeps the capacity; later frames reuse the same
    // storage.
    if (f.matrices.capacity() < kSceneryDrawListEntries)
        f.matrices.reserve(kSceneryDrawListEntries);
    f.matrices.clear();
    f.entries.clear();
    f.entries.reserve(kSceneryDrawListEntries);
    // All views are prepared before the first is filled.
    for (int i = 0; i < f.viewCount; ++i)
        SceneryPrepareView(f.views[i]);
    int32_t start = 0;
    for (int i = 0; i < f.viewCount; ++i) {
        SceneryViewRecord& v = f.views[i];
        // Ranges follow one another without gaps: if the first view appends 100 entries and the
        // second 40, they own [0, 100) and [100, 140). The end is the common limit, so an early
        // view that fills the list leaves nothing for later ones.
        v.drawStart = v.drawCursor = start;
        v.drawEnd = kSceneryDrawListEntries;
        SceneryFillView(v);
        start = v.drawCursor;
    }
    f.entries.resize(static_cast<size_t>(start));
}

int ListSectionsForView(const SceneryViewRecord& v, const ScenerySection** out, int limit)
{
    if (limit > kSceneryMaxListedSections)
        limit = kSceneryMaxListedSections;
    bVector3 at = v.cameraPosition;
    // A shadow view looks up sections from the player's camera when the hook is set, not from its
    // own eye position.
    if (SceneryIsShadowView(v.viewId) && Frame().hooks.playerCameraPosition != nullptr)
        Frame().hooks.playerCameraPosition(&at);
    const VisibleSection* vs = VisibleSectionManager::Get().FindSectionAt(at.x, at.y, at.z);
    int n = 0;
    if (vs != nullptr) {
        // Sections 25000 to 25999 are listed first whatever the camera's section, so under a tight
        // limit they take precedence over its visible list.
        for (int32_t number = 25000; number <= 25999 && n < limit; ++number) {
            const ScenerySection* s = GetScenerySection(number);
            if (s != nullptr && s->loaded != 0)
                out[n++] = s;
        }
        for (int16_t number : vs->list) {
            if (n >= limit)
                break;
            if (number < 0)
                continue;
            const ScenerySection* s = GetScenerySection(number);
            // The search over what is already listed stops a section named twice, or one taken by
            // the loop above, from being walked and drawn twice.
            if (s != nullptr && s->loaded != 0 && std::find(out, out + n, s) == out + n)
                out[n++] = s;
        }
    } else {
        for (const ScenerySection* s : LoadedScenerySections()) {
            if (n >= limit)
                break;
            // With no section under the camera, only loaded sections whose number ends in 000 to
            // 009 are used: 3004 is listed, 3012 is not.
            if (s->loaded != 0 && s->sectionNumber % 1000 < 10)
                out[n++] = s;
        }
    }
    if (v.viewId == 1 && Frame().hooks.publishPlayerVisibleSection != nullptr)
        Frame().hooks.publishPlayerVisibleSection(vs != nullptr ? vs->number : -1);
    return n;
}

bool ScenerySubmissionBits(uint32_t P, uint32_t F, int frustumState, bool shadowView, uint32_t* bits)
{
    // This exit leaves the output bits untouched; the other paths write them even when the result
    // is false.
    if (shadowView && (F & 0x4000000u) != 0)
        return false;
    // R and A collect what the pass asks for, and S collects what pass and instance supply. If the
    // pass asks for nothing the entry goes through; otherwise one shared bit with either is
    // enough. Pass 0x40 sets R to 2, so an instance with flag 0x20 supplies 2 and is submitted,
    // while one with flags 0 is not.
    uint32_t R = 0;
    if ((P & 0x8u) != 0 && (P & 0x10u) == 0)
        R |= 0x2000;
    if ((P & 0x40u) != 0)
        R |= 2;
    if ((P & 0x800u) != 0)
        R |= 0x400000;
    // A is assigned, not accumulated: with several of these pass flags set, the last matching test
    // decides, so their order is a priority.
    uint32_t A = 0;
    if ((P & 0x400u) != 0)
        A = 0x100000;
    if ((P & 0x10u) != 0)
        A = 0x2000;
    if ((P & (0x100u | 0x2200u)) != 0)
        A = 0x10000;
    if ((P & 0x1000u) != 0)
        A = 0x1000000;
    uint32_t S = 0;
    if ((P & 0x1u) != 0)
        S |= 0x1000;
    if ((P & 0x80u) != 0)
        S |= 0x100;
    if ((P & 0x4000u) != 0)
        S |= 0x20000;
    if ((P & 0x8000u) != 0)
        S |= 0x40;
    // Instance flag on the left, submission bits on the right. Flag 0x100 supplies two bits at
    // once, and one of them, 0x1000000, is what pass flag 0x1000 asks for.
    const struct {
        uint32_t f, s;
    } kMap[] = {{0x40000, 0x80000}, {0x200, 0x2000},     {0x20, 0x2},         {0x1000000, 0x100000},
                {0x100, 0x1020000}, {0x400000, 0x40000}, {0x20000, 0x800000}, {0x80000, 0x400000}};
    for (const auto& m : kMap)
        if ((F & m.f) != 0)
            S |= m.s;
    // Under 0x200, flag 0x4000000 cancels 0x100000 and 0x200000 but not 0x40000000. Under 0x100
    // below, the same flag cancels nothing.
    if ((P & 0x200u) != 0) {
        if (((F & 0x100000u) != 0 && (F & 0x4000000u) == 0) || ((F & 0x200000u) != 0 && (F & 0x4000000u) == 0) ||
            (F & 0x40000000u) != 0)
            S |= 0x10000;
    }
    if ((P & 0x2000u) != 0 && (F & 0x40000000u) != 0)
        S |= 0x10000;
    if ((P & 0x100u) != 0 && (F & (0x100000u | 0x200000u | 0x40000000u)) != 0)
        S |= 0x10000;
    if (frustumState == 1)
        S |= 0x4;
    *bits = S;
    return (R == 0 && A == 0) || (S & A) != 0 || (R != 0 && (S & R) != 0);
}

int SceneryViewLayer(int32_t id)
{
    if (id == 1 || id == 2)
        return 3;
    if (id == 5 || id == 6)
        return 5;
    if ((id >= 21 && id <= 27) || (id >= 41 && id <= 46))
        return 4;
    if (id == 3)
        return 6;
    if (SceneryIsShadowView(id))
        return 7;
    return 11;
}

int SubmitSceneryDrawList(const eView* view, uint32_t passFlags, int firstRecord, int endRecord)
{
    SceneryFrame& f = Frame();
    // A negative or too large end is brought back to the view count, so -1 covers all recorded
    // views.
    if (endRecord < 0 || endRecord > f.viewCount)
        endRecord = f.viewCount;
    const SceneryViewRecord* v = nullptr;
    for (int i = std::max(firstRecord, 0); i < endRecord; ++i)
        if (f.views[i].view == view) {
            v = &f.views[i];
            break;
        }
    if (v == nullptr)
        return 0;
    const bool shadow = SceneryIsShadowView(v->viewId);
    const int layer = SceneryViewLayer(v->viewId);
    int submitted = 0;
    // The second bound guards the read against a cursor beyond the current list.
    for (int i = v->drawStart; i < v->drawCursor && i < static_cast<int>(f.entries.size()); ++i) {
        SceneryDrawEntry& e = f.entries[static_cast<size_t>(i)];
        if (f.settings.skipSpecialObjects && f.hooks.isSpecialObject != nullptr && e.info != nullptr &&
            f.hooks.isSpecialObject(*e.info))
            continue;
        uint32_t bits = 0;
        if (!ScenerySubmissionBits(passFlags, e.instance->flags, e.frustumState, shadow, &bits))
            continue;
        // The texture set: the model's index 0..3 (its tag when bound by level) picks an override.
        int16_t textureOverride = -1;
        // The tag is the level the model was first bound for, not the level chosen for drawing. A
        // model shared between levels therefore uses the override of the level it was taken for.
        const int set = e.model != nullptr ? e.model->tag : -1;
        if (set >= 0 && set < 4)
            textureOverride = e.instance->textureOverrides[set];
        SceneryLighting lighting = kSceneryStaticLighting;
        if (e.matrix != nullptr) {
            bMatrix4& m = *e.matrix;
            const bVector3 pos{m[3].x, m[3].y, m[3].z};
            if ((e.instance->flags & 0x10000u) != 0) {
                // Billboards turn to face the camera around z, each axis keeping its length.
                bVector3 to{v->cameraPosition.x - pos.x, v->cameraPosition.y - pos.y, 0.0f};
                const float len = bLength(to);
                // With the camera straight above or below there is no horizontal direction, so the
                // axes stay as built. The turn is written into the stored matrix, and because the
                // lengths are kept, submitting the same view again yields the same axes.
                if (len > 0.0f) {
                    const float lx = std::sqrt(m[0].x * m[0].x + m[0].y * m[0].y + m[0].z * m[0].z);
                    const float ly = std::sqrt(m[1].x * m[1].x + m[1].y * m[1].y + m[1].z * m[1].z);
                    const float lz = std::sqrt(m[2].x * m[2].x + m[2].y * m[2].y + m[2].z * m[2].z);
                    const float ax = to.x / len, ay = to.y / len;
                    m[0] = {ax * lx, ay * lx, 0.0f, 0.0f};
                    m[1] = {-ay * ly, ax * ly, 0.0f, 0.0f}; // z cross x
                    m[2] = {0.0f, 0.0f, lz, 0.0f};
                }
            }
            const bVector3 d = pos - v->cameraPosition;
            // The comparison uses squared distance, 22500 being 150 squared. At 151 units 22801
            // exceeds it and view lighting is chosen; at exactly 150 object lighting still
            // applies.
            lighting = bDot(d, d) > 22500.0f ? kSceneryViewLighting : kSceneryObjectLighting;
        }
        if (f.hooks.submit != nullptr)
            f.hooks.submit(*v, e, bits, layer, textureOverride, lighting);
        // Counts entries that passed the filters, even when no submit hook is installed.
        ++submitted;
    }
    return submitted;
}

uint32_t GetShadowCasterMask()
{
    const int32_t o = Frame().settings.textureDetailOption;
    // 14 has bit 0x2 in addition to the bits of 12, so instances whose viewMask holds only 0x2
    // appear just with the higher texture options.
    return o == 0 || o == 1 ? 12u : 14u;
}

void SetCameraCutPending() { Frame().cutPending = true; }
void BeginFrameCameraCut()
{
    SceneryFrame& f = Frame();
    // A cut requested during a frame becomes visible only at the next BeginFrameCameraCut, then
    // holds until EndFrameCameraCut. Without a pending request the current flag is left alone.
    if (f.cutPending) {
        f.cutCurrent = true;
        f.cutPending = false;
    }
}
bool IsCameraCut() { return Frame().cutCurrent; }
void EndFrameCameraCut() { Frame().cutCurrent = false; }
