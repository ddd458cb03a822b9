// The race route over the road network. Legs are found by a shortest-path search between the
// route points; a path that takes a shortcut road (a fork branch) is kept, the branch is forbidden
// and the search runs again, so each fork's alternatives are all on the route. The distances of
// the route nodes come from the walk along every kept path, with the shortcut roads scaled so
// that the shorter branch gains nothing over the longer one.
#include "game/gameplay/racestatus/GRaceRoute.h"

#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadServices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace {

constexpr int kExtendBeyondFinish = 200;
constexpr int kExtendBeforeStart = 30;
constexpr int kMaxForkSearches = kRaceMaxShortcuts + 1;

float Distance(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The shortcut table index of the segment's road, 255 when it is no shortcut road.
int ShortcutIndexOf(const RoadSegment& s)
{
    const RoadRecord* road = WRoadNetwork::GetRoad(s.road);
    return road != nullptr ? road->shortcut : kRaceNoShortcut;
}

// The shortcut id of a segment: its road when that road is a shortcut road, else -1.
int16_t ShortcutIdOf(const RoadSegment& s) { return ShortcutIndexOf(s) != kRaceNoShortcut ? s.road : int16_t(-1); }

// The distance scale of a segment (1.0 without shortcut id).
float ScaleOf(const RoadSegment& s)
{
    if (ShortcutIdOf(s) < 0)
        return 1.0f;
    const RoadRecord* road = WRoadNetwork::GetRoad(s.road);
    return float(road->distanceWeight) / 256.0f;
}

// The summed length of the segments of a road.
float RoadLength(int road)
{
    float sum = 0.0f;
    for (int i = 0; i < WRoadNetwork::GetSegmentCount(); ++i) {
        const RoadSegment* s = WRoadNetwork::GetSegment(i);
        if (s->road == road)
            sum += s->Length();
    }
    return sum;
}

struct Placement {
    int segment = -1;
    float t = 0.0f; // from node 0
    bool towardsNode1 = true;
};

bool Place(const GRaceRoutePoint& p, Placement* out)
{
    if (!WRoadNetwork::IsValid())
        return false;
    WRoadNavRestrictions restrictions;
    restrictions.avoidJunctionLinks = true;
    bVector3 point;
    float t = 0.0f;
    const int segment = WRoadNetwork::FindNearestSegment(restrictions, p.position, p.direction, 1.0f, &point, &t);
    if (segment < 0)
        return false;
    bVector3 dir;
    WRoadNetwork::GetSegmentDirection(segment, &dir);
    out->segment = segment;
    out->t = std::clamp(t, 0.0f, 1.0f);
    out->towardsNode1 = dir.x * p.direction.x + dir.y * p.direction.y + dir.z * p.direction.z >= 0.0f;
    return true;
}

int NodeAhead(const RoadSegment& s, bool towardsNode1) { return towardsNode1 ? s.node[1] : s.node[0]; }
int NodeBehind(const RoadSegment& s, bool towardsNode1) { return towardsNode1 ? s.node[0] : s.node[1]; }

float Wrap(float v, float period)
{
    if (!(period > 0.0f))
        return v;
    v = std::fmod(v, period);
    return v < 0.0f ? v + period : v;
}

} // namespace

GRaceRouteInput GRaceRouteInput::From(IEventParameters* parameters, bool careerPlay)
{
    GRaceRouteInput in;
    auto* race = dynamic_cast<GRaceParametersImpl*>(parameters);
    if (race == nullptr)
        return in;
    in.hasFinish = race->HasRaceFinish();
    if (!in.hasFinish)
        return in;
    in.start.position = race->GetStartPosition();
    in.start.direction = race->GetStartDirection();
    const int n = race->GetNumCheckpoints();
    for (int i = 0; i < n && i < 64; ++i)
        in.checkpoints.push_back({race->GetCheckpointPosition(i), race->GetCheckpointDirection(i)});
    in.finish.position = race->GetRaceFinishPosition();
    in.finish.direction = race->GetRaceFinishDirection();
    in.looping = race->IsLoopingRace();
    in.numLaps = race->GetNumLaps();
    in.shortcutsRevealed = careerPlay && race->IsBossRace();
    in.highwayBattle = race->GetRaceType() == GRace::Type(5);
    return in;
}

GRaceRoute::GRaceRoute() { ResetShortcutTables(); }

void GRaceRoute::ResetShortcutTables()
{
    for (GRaceShortcut& s : mShortcuts)
        s = GRaceShortcut{};
    mLastShortcut = kRaceNoShortcut;
}

void GRaceRoute::Clear()
{
    mSegments.clear();
    mNodeDistance.clear();
    ResetShortcutTables();
    mFlags = 0;
    mLegCount = 0;
    std::fill(std::begin(mLegs), std::end(mLegs), 0.0f);
    mRaceLength = mFirstLapLength = mLapLength = 0.0f;
    mNumCheckpoints = 0;
    mSpeedTraps.clear();
    WRoadNetwork::ResetRaceRoute();
}

void GRaceRoute::ComputeLengths()
{
    float sum = 0.0f;
    for (int i = 0; i < mLegCount; ++i)
        sum += mLegs[i];
    if (mLooping && mLegCount >= 2) {
        mLapLength = sum - mLegs[0];
        mFirstLapLength = sum - mLegs[mLegCount - 1];
        mRaceLength = float(std::max(mNumLaps, 1) - 1) * mLapLength + mFirstLapLength;
    } else {
        mLapLength = mFirstLapLength = mRaceLength = sum;
    }
}

void GRaceRoute::SetLegs(const float* lengths, int count, bool looping, int numLaps)
{
    if (count > kRaceMaxLegs) {
        mFlags |= kRouteBroken;
        count = kRaceMaxLegs;
    }
    mLegCount = std::max(count, 0);
    for (int i = 0; i < mLegCount; ++i)
        mLegs[i] = lengths[i];
    mLooping = looping;
    mNumLaps = numLaps;
    mNumCheckpoints = std::max(0, looping ? mLegCount - 2 : mLegCount - 1);
    ComputeLengths();
}

void GRaceRoute::SetSpeedTraps(const std::vector<GRuntimeInstance*>& traps)
{
    mSpeedTraps.assign(traps.begin(), traps.begin() + std::min<size_t>(traps.size(), kRaceMaxSpeedTraps));
    if (traps.size() > size_t(kRaceMaxSpeedTraps))
        mFlags |= kRouteBroken;
}

float GRaceRoute::GetRawLegLength(int leg) const { return leg >= 0 && leg < mLegCount ? mLegs[leg] : 0.0f; }

float GRaceRoute::GetLegLength(int leg, int lap) const
{
    float length = GetRawLegLength(leg);
    if (leg == 0 && lap > 0)
        length += mLapLength - mFirstLapLength;
    return length;
}

float GRaceRoute::GetDistanceToLeg(int leg) const
{
    float sum = 0.0f;
    for (int i = 0; i < leg && i < mLegCount; ++i)
        sum += GetLegLength(i, 1);
    return sum;
}

bool GRaceRoute::GetNodeDistance(int node, float* out) const
{
    const auto it = mNodeDistance.find(uint16_t(node));
    if (it == mNodeDistance.end()) {
        if (out != nullptr)
            *out = 0.0f;
        return false;
    }
    if (out != nullptr)
        *out = it->second;
    return true;
}

bool GRaceRoute::SegmentShortcutId(int segment, int16_t* id)
{
    const RoadSegment* s = segment >= 0 ? WRoadNetwork::GetSegment(segment) : nullptr;
    if (s == nullptr)
        return false;
    if (id != nullptr)
        *id = ShortcutIdOf(*s);
    return true;
}

int GRaceRoute::ForkNodeOf(int segment)
{
    const RoadSegment* s = segment >= 0 ? WRoadNetwork::GetSegment(segment) : nullptr;
    if (s == nullptr)
        return -1;
    const bool fwd = s->Has(kSegRouteForward);
    const int ahead = NodeAhead(*s, fwd);
    const RoadNode* a = WRoadNetwork::GetNode(ahead);
    if (a != nullptr && a->SegmentCount() >= 3)
        return ahead;
    const RoadNode* other = fwd ? nullptr : WRoadNetwork::GetNode(s->node[1]);
    return other != nullptr && other->SegmentCount() >= 3 ? int(s->node[1]) : -1;
}

int GRaceRoute::FindEntranceAt(int node, bool unblockedOnly, const GRaceRoute* inTableOf)
{
    constexpr uint16_t kEntrance = kSegOnRoute | kSegBypassed;
    const RoadNode* n = WRoadNetwork::GetNode(node);
    for (int k = 0; n != nullptr && k < n->SegmentCount(); ++k) {
        const int si = n->segments[k];
        const RoadSegment* c = WRoadNetwork::GetSegment(si);
        if (c == nullptr || (c->flags & kEntrance) != kEntrance)
            continue;
        if (unblockedOnly && WRoadNetwork::IsBlocked(n, *c))
            continue;
        if (inTableOf != nullptr && inTableOf->FindShortcut(c->road) == kRaceNoShortcut)
            continue;
        return si;
    }
    return -1;
}

// ---- shortcut tables ----

bool GRaceRoute::IsShortcutRevealed(int index) const
{
    return index < 0 || index >= kRaceMaxShortcuts || mShortcuts[index].revealed != 0;
}

void GRaceRoute::RevealShortcut(int index)
{
    if (index >= 0 && index < kRaceMaxShortcuts)
        mShortcuts[index].revealed = 1;
}

bool GRaceRoute::IsShortcutBehindFork(int index) const
{
    return index >= 0 && index < kRaceMaxShortcuts && mShortcuts[index].behindFork != 0;
}

int GRaceRoute::GetLinkedShortcut(int index) const
{
    return index >= 0 && index < kRaceMaxShortcuts ? mShortcuts[index].linked : kRaceNoShortcut;
}

int GRaceRoute::FindShortcut(int16_t id) const
{
    if (id == -1)
        return kRaceNoShortcut;
    for (int i = 0; i < kRaceMaxShortcuts; ++i)
        if (mShortcuts[i].id == id)
            return i;
    return kRaceNoShortcut;
}

bool GRaceRoute::IsShortcutMarked(int index) const
{
    return index >= 0 && index < kRaceMaxShortcuts && mShortcuts[index].marked != 0;
}

void GRaceRoute::MarkShortcut(int index)
{
    if (index >= 0 && index < kRaceMaxShortcuts)
        mShortcuts[index].marked = 1;
}

bool GRaceRoute::IsShortcutApproached(int index) const
{
    return index >= 0 && index < kRaceMaxShortcuts && mShortcuts[index].approached != 0;
}

void GRaceRoute::SetShortcutApproached(int index)
{
    if (index >= 0 && index < kRaceMaxShortcuts)
        mShortcuts[index].approached = 1;
}

GRuntimeInstance* GRaceRoute::GetSpeedTrap(int i) const
{
    return i >= 0 && size_t(i) < mSpeedTraps.size() ? mSpeedTraps[size_t(i)] : nullptr;
}

// ---- building ----

void GRaceRoute::Build(const GRaceRouteInput& input)
{
    if (!input.hasFinish)
        return;
    Clear();
    // The race's shortcut roads (the event's shortcut places) are marked in the network before the
    // legs are searched, so each fork's shortcut branch is known; a race without shortcut places
    // keeps the marks the network has.
    IRaceStatus* race = WRoadNetworkRaceStatus();
    if (race != nullptr && race->HasRaceParameters() && race->GetShortcutCount() > 0)
        WRoadNetwork::MarkShortcutRoads();
    WRoadNetwork::SetRaceRouteFlag(true);
    mLooping = input.looping;
    mNumLaps = std::max(input.numLaps, 1);

    // The route points: 0 the start, 1..N the checkpoints, N + 1 the finish.
    std::vector<GRaceRoutePoint> points;
    points.push_back(input.start);
    points.insert(points.end(), input.checkpoints.begin(), input.checkpoints.end());
    points.push_back(input.finish);
    int n = int(input.checkpoints.size());
    const int legsWanted = mLooping ? n + 2 : n + 1;
    if (legsWanted > kRaceMaxLegs) {
        // The event does not fit: the checkpoints beyond the leg table are ignored.
        mFlags |= kRouteBroken;
        n = mLooping ? kRaceMaxLegs - 2 : kRaceMaxLegs - 1;
        points.erase(points.begin() + 1 + n, points.end() - 1);
    }
    mNumCheckpoints = n;
    mLegCount = mLooping ? n + 2 : n + 1;

    float sum = 0.0f;
    if (mLooping) {
        // The lap-wrap leg (finish to checkpoint 1, or to the finish again without checkpoints)
        // first, then legs 1..N, and the leg from the grid last.
        const GRaceRoutePoint& firstTarget = n > 0 ? points[1] : points[size_t(n) + 1];
        const float wrap = BuildLeg(points[size_t(n) + 1], firstTarget, 0.0f, 0.0f, true, false);
        mLegs[n + 1] = wrap;
        sum = wrap;
        for (int leg = 1; leg <= n; ++leg) {
            mLegs[leg] = BuildLeg(points[size_t(leg)], points[size_t(leg) + 1], sum, 0.0f, false, false);
            sum += mLegs[leg];
        }
        mLegs[0] = BuildLeg(points[0], firstTarget, sum, wrap, false, true);
        mLapLength = sum;
        for (auto& entry : mNodeDistance)
            entry.second = Wrap(entry.second, sum);
    } else {
        for (int leg = 0; leg <= n; ++leg) {
            mLegs[leg] = BuildLeg(points[size_t(leg)], points[size_t(leg) + 1], sum, 0.0f, false, false);
            sum += mLegs[leg];
        }
        ExtendPointToPoint(points.front(), points.back());
    }
    ComputeLengths();

    // Speed traps: triggers of kind 0x100 without the icon choice, in ring order.
    std::vector<GRuntimeInstance*> traps;
    for (GRuntimeInstance::Iterator it(GRuntimeInstance::kTrigger, GTrigger::kSpeedTrap); it.IsValid(); it.Advance()) {
        GRuntimeInstance* trap = it.Get();
        if (!trap->GetRecord().GetBool(GTrigger::kSpeedTrapIconKey))
            traps.push_back(trap);
    }
    SetSpeedTraps(traps);

    WRoadNetwork::MarkShortcutSegments();
    BuildShortcutTable(input.shortcutsRevealed);
    LinkShortcutPairs();
    if (WRoadNetwork::FindUnroutedShortcutSegment() >= 0)
        mFlags |= kRouteOffNetwork;
    if (input.highwayBattle)
        WalkHighwayBattle(input.start);
}

bool GRaceRoute::Search(int startSegment, bool towardsNode1, float startT, int goalSegment, float goalT,
                        uint32_t forbidden, Path* out, int* branch) const
{
    // Dijkstra over road nodes from the node ahead of the start; the goal is the point on the goal
    // segment, entered from either of its nodes.
    const RoadSegment* start = WRoadNetwork::GetSegment(startSegment);
    const RoadSegment* goal = WRoadNetwork::GetSegment(goalSegment);
    const int nodes = WRoadNetwork::GetNodeCount();
    if (start == nullptr || goal == nullptr || nodes <= 0)
        return false;
    const float startLen = start->Length();
    const float aheadPart = (towardsNode1 ? 1.0f - startT : startT) * startLen;
    out->behindStart = startLen - aheadPart;

    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> cost(size_t(nodes), kInf);
    std::vector<int> viaSegment(size_t(nodes), -1);
    std::vector<int> viaNode(size_t(nodes), -1);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int first = NodeAhead(*start, towardsNode1);
    if (first >= nodes)
        return false;
    cost[size_t(first)] = aheadPart;
    open.push({cost[size_t(first)], first});

    float best = kInf;
    int bestNode = -1; // the node from which the goal segment is entered; -2 the direct way
    if (startSegment == goalSegment) {
        const float along = towardsNode1 ? goalT - startT : startT - goalT;
        if (along > 0.0001f) {
            best = along * startLen;
            bestNode = -2;
        }
    }
    auto allowed = [&](const RoadSegment& s, int fromNode) {
        if (s.Has(kSegOneWay) && s.node[0] != fromNode)
            return false;
        const int shortcut = ShortcutIndexOf(s);
        return !(shortcut < kRaceMaxShortcuts && ((forbidden >> shortcut) & 1u) != 0);
    };
    int expansions = 0;
    while (!open.empty() && expansions < 4 * nodes + 16) {
        const auto [c, node] = open.top();
        open.pop();
        if (c > cost[size_t(node)] || c >= best)
            continue;
        ++expansions;
        const RoadNode* rn = WRoadNetwork::GetNode(node);
        if (rn == nullptr)
            continue;
        for (int k = 0; k < rn->SegmentCount(); ++k) {
            const int si = rn->segments[k];
            const RoadSegment* s = WRoadNetwork::GetSegment(si);
            if (s == nullptr || !allowed(*s, node))
                continue;
            if (si == startSegment && node == first)
                continue; // no turning back onto the start segment
            if (si == goalSegment) {
                const float part = (s->node[0] == node ? goalT : 1.0f - goalT) * s->Length();
                if (c + part < best) {
                    best = c + part;
                    bestNode = node;
                }
            }
            const int other = s->node[0] == node ? s->node[1] : s->node[0];
            if (other >= nodes)
                continue;
            const float next = c + s->Length();
            if (next < cost[size_t(other)]) {
                cost[size_t(other)] = next;
                viaSegment[size_t(other)] = si;
                viaNode[size_t(other)] = node;
                open.push({next, other});
            }
        }
    }
    if (bestNode == -1)
        return false;

    // The path: the start segment, the segments to the goal's entry node, the goal segment.
    out->segments.clear();
    out->towardsNode1.clear();
    out->segments.push_back(startSegment);
    out->towardsNode1.push_back(towardsNode1 ? 1 : 0);
    if (bestNode >= 0) {
        std::vector<int> chain;
        for (int node = bestNode; node != first && node >= 0 && chain.size() <= size_t(nodes);) {
            chain.push_back(viaSegment[size_t(node)]);
            node = viaNode[size_t(node)];
        }
        std::reverse(chain.begin(), chain.end());
        int at = first;
        for (int si : chain) {
            const RoadSegment* s = WRoadNetwork::GetSegment(si);
            out->segments.push_back(si);
            out->towardsNode1.push_back(s->node[0] == at ? 1 : 0);
            at = s->node[0] == at ? s->node[1] : s->node[0];
        }
        out->segments.push_back(goalSegment);
        out->towardsNode1.push_back(goal->node[0] == at ? 1 : 0);
    }
    out->length = best;
    out->shortcutIds.clear();
    *branch = kRaceNoShortcut;
    for (int si : out->segments) {
        const RoadSegment* s = WRoadNetwork::GetSegment(si);
        const int16_t id = ShortcutIdOf(*s);
        if (id >= 0 && !s->Has(kSegJunctionLink))
            out->shortcutIds.insert(id);
        const int shortcut = ShortcutIndexOf(*s);
        if (*branch == kRaceNoShortcut && shortcut != kRaceNoShortcut &&
            !(shortcut < kRaceMaxShortcuts && ((forbidden >> shortcut) & 1u) != 0))
            *branch = shortcut;
    }
    return true;
}

void GRaceRoute::AddPathSegments(const Path& path)
{
    std::vector<int> segments(path.segments.begin(), path.segments.end());
    for (int si : segments)
        mSegments.insert(uint16_t(si));
    WRoadNetwork::MarkRouteFromPath(segments);
    if (segments.size() == 1) {
        // A single segment has no neighbour to give its direction.
        if (RoadSegment* s = WRoadNetwork::GetSegment(segments[0])) {
            if (path.towardsNode1[0] != 0)
                s->flags |= kSegRouteForward;
            else
                s->flags &= uint16_t(~kSegRouteForward);
        }
    }
}

void GRaceRoute::AssignNodeDistances(const Path& path, float before, float wrap, bool closingLeg, float legLength)
{
    float v = closingLeg ? before + wrap - legLength : before - path.behindStart;
    if (closingLeg)
        v -= path.behindStart;
    auto store = [&](int node, float value) {
        if (closingLeg)
            value = Wrap(value, before);
        mNodeDistance.emplace(uint16_t(node), value);
    };
    for (size_t k = 0; k < path.segments.size(); ++k) {
        const RoadSegment* s = WRoadNetwork::GetSegment(path.segments[k]);
        const bool fwd = path.towardsNode1[k] != 0;
        store(NodeBehind(*s, fwd), v);
        v += s->Length() * ScaleOf(*s);
        store(NodeAhead(*s, fwd), v);
    }
}

void GRaceRoute::FairShortcuts(std::vector<Path>& paths)
{
    std::stable_sort(paths.begin(), paths.end(), [](const Path& a, const Path& b) { return a.length < b.length; });
    for (size_t i = 1; i < paths.size(); ++i) {
        const Path& q = paths[i - 1];
        const Path& p = paths[i];
        std::vector<int16_t> only;
        float h = 0.0f;
        for (int16_t id : q.shortcutIds)
            if (p.shortcutIds.count(id) == 0) {
                only.push_back(id);
                h += RoadLength(id);
            }
        if (!(h > 0.0f))
            continue;
        const float scale = (p.length - q.length + h) / h;
        const int fixed = int(scale * 65536.0f) >> 8;
        for (int16_t id : only)
            if (RoadRecord* road = WRoadNetwork::GetRoad(id))
                road->distanceWeight = uint16_t(std::clamp(fixed, 0, 65535));
    }
}

float GRaceRoute::BuildLeg(const GRaceRoutePoint& a, const GRaceRoutePoint& b, float before, float wrap,
                           bool lapWrapLeg, bool closingLeg)
{
    Placement pa, pb;
    if (!Place(a, &pa) || !Place(b, &pb)) {
        mFlags |= kRouteBroken;
        return Distance(a.position, b.position);
    }
    // From a point to itself (a circuit without checkpoints) the search finds the way round: it
    // only takes the direct way along the start segment when the goal lies ahead on it, and its
    // length then includes the part of the start segment ahead of the point.
    std::vector<Path> paths;
    uint32_t forbidden = 0;
    float length = 0.0f;
    bool found = false;
    for (int search = 0; search < kMaxForkSearches; ++search) {
        Path path;
        int branch = kRaceNoShortcut;
        if (!Search(pa.segment, pa.towardsNode1, pa.t, pb.segment, pb.t, forbidden, &path, &branch))
            break;
        found = true;
        length = path.length;
        AddPathSegments(path);
        paths.push_back(std::move(path));
        if (branch == kRaceNoShortcut)
            break;
        if (lapWrapLeg)
            mFlags |= kRouteLapWrapFork;
        // A branch beyond the 32-entry switch cannot be forbidden: the search ends with it.
        if (branch >= kRaceMaxShortcuts)
            break;
        forbidden |= 1u << branch;
    }
    if (!found) {
        mFlags |= kRouteBroken;
        return 0.0f;
    }
    if (paths.size() > 1)
        FairShortcuts(paths);
    for (const Path& path : paths)
        AssignNodeDistances(path, before, wrap, closingLeg, length);
    return length;
}

void GRaceRoute::ExtendPointToPoint(const GRaceRoutePoint& start, const GRaceRoutePoint& finish)
{
    auto walk = [&](const GRaceRoutePoint& from, bool backwards, int count, bool giveStartDistance) {
        Placement p;
        if (!Place(from, &p))
            return;
        bool fwd = backwards ? !p.towardsNode1 : p.towardsNode1;
        int segment = p.segment;
        float startDistance = 0.0f;
        const RoadSegment* s0 = WRoadNetwork::GetSegment(segment);
        const bool haveStart = GetNodeDistance(NodeBehind(*s0, p.towardsNode1), &startDistance);
        for (int i = 0; i < count; ++i) {
            const RoadSegment* s = WRoadNetwork::GetSegment(segment);
            const int node = NodeAhead(*s, fwd);
            const RoadNode* rn = WRoadNetwork::GetNode(node);
            if (rn == nullptr)
                return;
            bVector3 dir;
            WRoadNetwork::GetSegmentDirection(segment, &dir);
            if (!fwd)
                dir = bVector3{-dir.x, -dir.y, -dir.z};
            int next = -1;
            bool nextFwd = true;
            float bestDot = -2.0f;
            for (int k = 0; k < rn->SegmentCount(); ++k) {
                const int si = rn->segments[k];
                if (si == segment)
                    continue;
                const RoadSegment* c = WRoadNetwork::GetSegment(si);
                if (c == nullptr)
                    continue;
                bVector3 cd;
                WRoadNetwork::GetSegmentDirection(si, &cd);
                const bool cf = c->node[0] == node;
                const float dot = (cf ? 1.0f : -1.0f) * (cd.x * dir.x + cd.y * dir.y + cd.z * dir.z);
                if (dot > bestDot) {
                    bestDot = dot;
                    next = si;
                    nextFwd = cf;
                }
            }
            if (next < 0 || mSegments.count(uint16_t(next)) != 0)
                return;
            RoadSegment* c = WRoadNetwork::GetSegment(next);
            mSegments.insert(uint16_t(next));
            c->flags |= kSegOnRoute;
            // Travel runs the route's way: backwards walks mark the opposite direction.
            const bool routeFwd = backwards ? !nextFwd : nextFwd;
            if (routeFwd)
                c->flags |= kSegRouteForward;
            else
                c->flags &= uint16_t(~kSegRouteForward);
            if (giveStartDistance && haveStart)
                mNodeDistance.emplace(uint16_t(NodeAhead(*c, nextFwd)), startDistance);
            segment = next;
            fwd = nextFwd;
        }
    };
    walk(finish, false, kExtendBeyondFinish, false);
    walk(start, true, kExtendBeforeStart, true);
}

void GRaceRoute::BuildShortcutTable(bool revealed)
{
    // A shortcut is found from the route segments of its road that carry both shortcut marks: at
    // their fork node, either the segment is the shortcut's entrance itself, or a way leaving the
    // fork leads to the entrance (the entry then lies behind the fork). The entry's id is the road
    // of the entrance, the road the network's navigators ask the race status about.
    constexpr uint16_t kMarks = kSegOnRoute | kSegShortcut | kSegRouteEntry;
    float greatest = -std::numeric_limits<float>::infinity();
    for (uint16_t si : mSegments) {
        const RoadSegment* s = WRoadNetwork::GetSegment(si);
        if (s == nullptr || (s->flags & kMarks) != kMarks || s->road == -1)
            continue;
        const int fork = ForkNodeOf(si);
        if (fork < 0)
            continue;
        const int index = ShortcutIndexOf(*s);
        if (index >= kRaceMaxShortcuts)
            continue; // beyond the tables: ignored
        GRaceShortcut& e = mShortcuts[index];
        bool found = false;
        if (s->Has(kSegBypassed)) {
            e.id = s->road;
            e.behindFork = 0;
            found = true;
        } else {
            const RoadNode* f = WRoadNetwork::GetNode(fork);
            for (int k = 0; k < f->SegmentCount(); ++k) {
                const int ci = f->segments[k];
                const RoadSegment* c = WRoadNetwork::GetSegment(ci);
                if (c == nullptr || ci == si || WRoadNetwork::IsBlocked(f, *c))
                    continue;
                const int far = c->node[0] == fork ? c->node[1] : c->node[0];
                const int entrance = FindEntranceAt(far, false);
                const RoadSegment* es = entrance >= 0 ? WRoadNetwork::GetSegment(entrance) : nullptr;
                if (es == nullptr || es->road == -1)
                    continue;
                e.id = es->road;
                e.behindFork = 1;
                found = true;
            }
        }
        if (!found)
            continue;
        if (!revealed)
            e.revealed = 0;
        float d = 0.0f;
        if (GetNodeDistance(fork, &d) && d > greatest) {
            greatest = d;
            mLastShortcut = index;
        }
    }
}

void GRaceRoute::LinkShortcutPairs()
{
    // An entrance at a fork whose far end meets the entrance of another shortcut of the tables:
    // that shortcut directly follows it.
    for (uint16_t si : mSegments) {
        const RoadSegment* s = WRoadNetwork::GetSegment(si);
        if (s == nullptr || !s->Has(kSegBypassed) || !s->Has(kSegOnRoute))
            continue;
        const bool fwd = s->Has(kSegRouteForward);
        const RoadNode* fork = WRoadNetwork::GetNode(NodeAhead(*s, fwd));
        if (fork == nullptr || fork->SegmentCount() < 3)
            continue;
        const int index = FindShortcut(s->road);
        if (index >= kRaceMaxShortcuts)
            continue;
        const int far = NodeBehind(*s, fwd);
        const RoadNode* n = WRoadNetwork::GetNode(far);
        for (int k = 0; n != nullptr && k < n->SegmentCount(); ++k) {
            const RoadSegment* c = WRoadNetwork::GetSegment(n->segments[k]);
            if (c == nullptr || c == s || !c->Has(kSegBypassed) || !c->Has(kSegOnRoute) || c->road == s->road)
                continue;
            const int other = FindShortcut(c->road);
            if (other < kRaceMaxShortcuts) {
                mShortcuts[index].linked = other;
                break;
            }
        }
    }
}

void GRaceRoute::WalkHighwayBattle(const GRaceRoutePoint& start)
{
    Placement p;
    if (!Place(start, &p))
        return;
    int segment = p.segment;
    bool fwd = p.towardsNode1;
    float along = 0.0f;
    mNodeDistance[uint16_t(NodeBehind(*WRoadNetwork::GetSegment(segment), fwd))] = 0.0f;
    for (size_t steps = 0; steps <= mSegments.size(); ++steps) {
        const RoadSegment* s = WRoadNetwork::GetSegment(segment);
        along += s->Length();
        const int node = NodeAhead(*s, fwd);
        mNodeDistance[uint16_t(node)] = along;
        const RoadNode* rn = WRoadNetwork::GetNode(node);
        int next = -1;
        for (int k = 0; rn != nullptr && k < rn->SegmentCount(); ++k)
            if (rn->segments[k] != segment && mSegments.count(rn->segments[k]) != 0) {
                next = rn->segments[k];
                break;
            }
        if (next < 0)
            return;
        fwd = WRoadNetwork::GetSegment(next)->node[0] == node;
        segment = next;
    }
}

// ---- progress ----

bool GRaceRoute::RouteDistanceAt(int segment, bool towardsNode1, float t, float* out) const
{
    const RoadSegment* s = WRoadNetwork::GetSegment(segment);
    if (s == nullptr)
        return false;
    float d0 = 0.0f, d1 = 0.0f;
    if (!GetNodeDistance(NodeBehind(*s, towardsNode1), &d0) || !GetNodeDistance(NodeAhead(*s, towardsNode1), &d1))
        return false;
    // The segment crosses the finish line when its distances fall by more than half a lap in
    // the direction of travel; a smaller fall is a car driving the wrong way.
    float x;
    if (mLooping && d0 > d1 && d0 - d1 > 0.5f * mLapLength)
        x = Wrap(d0 + (mLapLength - d0 + d1) * t, mLapLength);
    else if (!mLooping && mLapLength > 0.0f && d0 - d1 > 0.5f * mLapLength)
        // A one-lap race that ends on the street running into its start's node (its finish where
        // its start stands, or short of it): that node keeps the start's distance, and the street
        // is the race's last stretch, its far end the street's length on from its near end (for a
        // finish at the start, a whole lap on from the start's node).
        x = d0 + s->Length() * ScaleOf(*s) * t;
    else
        x = d0 + (d1 - d0) * t;
    if (mLooping)
        x = Wrap(x, mLapLength);
    *out = x;
    return true;
}

bool GRaceRoute::RouteDistanceNear(int segment, bool towardsNode1, float t, const bVector3& at, float* out) const
{
    if (!RouteDistanceAt(segment, towardsNode1, t, out))
        return false;
    // The corner is the nearer end of the segment, with the route segment coming in to it and the
    // one going on from it (a node with any other route segment, a fork, is left alone).
    const RoadSegment* s = WRoadNetwork::GetSegment(segment);
    const int node = t < 0.5f ? NodeBehind(*s, towardsNode1) : NodeAhead(*s, towardsNode1);
    const RoadNode* n = WRoadNetwork::GetNode(node);
    if (n == nullptr)
        return true;
    const RoadSegment* in = nullptr;
    const RoadSegment* onward = nullptr;
    int routeSegments = 0;
    for (int k = 0; k < n->SegmentCount(); ++k) {
        const int id = n->segments[k];
        if (!IsRouteSegment(id))
            continue;
        const RoadSegment* r = WRoadNetwork::GetSegment(id);
        if (r == nullptr)
            return true;
        ++routeSegments;
        const bool forward = r->Has(kSegRouteForward);
        if (NodeAhead(*r, forward) == node)
            in = r;
        else
            onward = r;
    }
    if (routeSegments != 2 || in == nullptr || onward == nullptr || in == onward)
        return true;
    constexpr uint16_t kNotPlain = kSegCurved | kSegShortcut | kSegBypassed;
    if (in->Has(kNotPlain) || onward->Has(kNotPlain))
        return true;
    const RoadNode* from = WRoadNetwork::GetNode(NodeBehind(*in, in->Has(kSegRouteForward)));
    const RoadNode* to = WRoadNetwork::GetNode(NodeAhead(*onward, onward->Has(kSegRouteForward)));
    float d = 0.0f;
    if (from == nullptr || to == nullptr || !GetNodeDistance(node, &d))
        return true;
    // Horizontal directions of travel into and out of the corner.
    float inX = n->x - from->x, inZ = n->z - from->z;
    float outX = to->x - n->x, outZ = to->z - n->z;
    const float inLength = std::sqrt(inX * inX + inZ * inZ), outLength = std::sqrt(outX * outX + outZ * outZ);
    if (!(inLength > 0.01f) || !(outLength > 0.01f))
        return true;
    inX /= inLength, inZ /= inLength, outX /= outLength, outZ /= outLength;
    const float turn = inX * outX + inZ * outZ; // cosine of the turn
    if (turn < -0.5f)
        return true; // a hairpin: its two sides lie too close for a blend
    const float px = at.x - n->x, pz = at.z - n->z;
    const float alongIn = px * inX + pz * inZ;    // past the corner along the incoming segment
    const float alongOut = px * outX + pz * outZ; // past the corner along the outgoing one
    // The car's distances from the two segments.
    auto offSegment = [&](float along, float dirX, float dirZ, float length, bool before) {
        const float clamped = before ? std::clamp(along, -length, 0.0f) : std::clamp(along, 0.0f, length);
        const float ex = px - dirX * clamped, ez = pz - dirZ * clamped;
        return ex * ex + ez * ez;
    };
    const float offIn = offSegment(alongIn, inX, inZ, inLength, true);
    const float offOut = offSegment(alongOut, outX, outZ, outLength, false);
    if (!(offIn + offOut > 1e-6f))
        return true; // on the corner itself
    // The weight of the outgoing segment grows with the car's distance from the incoming one: 0 on
    // the incoming segment (the plain distance along it), 1 on the outgoing one, a half on the
    // corner's bisector, where the two measures meet.
    const float w = offIn / (offIn + offOut);
    float x = d + (1.0f - w) * alongIn + w * alongOut;
    if (mLooping)
        x = Wrap(x, mLapLength);
    *out = x;
    return true;
}

float GRaceRoute::LegsEnd(int leg) const
{
    float end = 0.0f;
    for (int i = 0; i <= leg; ++i)
        end += mLegs[i];
    return end;
}

float GRaceRoute::DistanceRemainingInLeg(float x, int leg, int lap) const
{
    // Measured within the racer's own leg: a checkpoint reported a little before its route point
    // leaves the racer at the start of its new leg (not a whole leg further on), and a point past
    // the end of the leg (its checkpoint not yet reported) leaves nothing remaining.
    if (leg < 0 || leg >= mLegCount)
        return 0.0f;
    if (!mLooping) {
        // On the finish leg (after a checkpoint) of a race that ends where it began, a point read
        // behind the leg's start (the road behind the grid, which the route measures back from
        // the start) lies short of the finish a lap on.
        const float legStart = LegsEnd(leg) - mLegs[leg];
        if (leg > 0 && leg + 1 == mLegCount && mLapLength > 0.0f && x < legStart &&
            x + mLapLength <= LegsEnd(leg) + 1.0f && x + mLapLength > legStart)
            x += mLapLength;
        return std::clamp(LegsEnd(leg) - x, 0.0f, mLegs[leg]);
    }
    if (leg + 1 >= mLegCount)
        return 0.0f; // the lap-wrap leg is walked as leg 0 of the later laps
    x = Wrap(x, mLapLength);
    if (leg < mNumCheckpoints && GetDistanceToLeg(leg + 1) < x)
        x -= mLapLength; // behind the finish line, as on the grid
    if (lap == 0)
        x += mFirstLapLength - mLapLength;
    // The legs of this lap: leg 0 is the lap-wrap leg after the first lap.
    auto length = [&](int i) { return i == 0 && lap > 0 ? mLegs[mLegCount - 1] : mLegs[i]; };
    float end = 0.0f;
    for (int i = 0; i <= leg; ++i)
        end += length(i);
    return std::clamp(end - x, 0.0f, length(leg));
}

float GRaceRoute::DistancePastLeg(float x, int leg) const
{
    if (leg < 0 || leg >= mLegCount)
        return 0.0f;
    if (!mLooping)
        return std::max(0.0f, x - LegsEnd(leg));
    if (!(mLapLength > 0.0f) || leg + 1 >= mLegCount)
        return 0.0f;
    // Measured from the finish line: checkpoint k lies at GetDistanceToLeg(k), the finish line at
    // the lap length. Beyond the leg's end by more than half a lap is behind its start instead.
    const float past = Wrap(Wrap(x, mLapLength) - GetDistanceToLeg(leg + 1), mLapLength);
    return past < 0.5f * mLapLength ? past : 0.0f;
}

bool GRaceRoute::ComputePercents(int lap, int leg, float remaining, float* lapPercent, float* racePercent) const
{
    if (!(mRaceLength > 0.0f) || remaining == 0.0f)
        return false;
    float beforeLap = 0.0f;
    if (lap >= 1)
        beforeLap = mFirstLapLength + float(lap - 1) * mLapLength;
    const bool later = mLooping && lap > 0;
    auto legLength = [&](int i) { return i == 0 && later ? mLegs[mLegCount - 1] : GetRawLegLength(i); };
    float into = 0.0f;
    for (int i = 0; i < leg && i < mLegCount; ++i)
        into += legLength(i);
    into += legLength(leg) - remaining;
    const float lapLength = later ? mLapLength : mFirstLapLength;
    *lapPercent = lapLength > 0.0f ? 100.0f * std::clamp(into / lapLength, 0.0f, 1.0f) : 100.0f;
    *racePercent = 100.0f * std::clamp((beforeLap + into) / mRaceLength, 0.0f, 1.0f);
    return true;
}
