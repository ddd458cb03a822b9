// A generated city of several sections, streamed through the chunk loader and loaded again at
// another address: every nearest-segment answer and every barrier mark equals a scan of all
// segments of the same tables.
#include "RoadFixtures.h"

#include "formats/ChunkWriter.h"
#include "game/world/WGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace roadtest;

namespace {

// A fixed-seed generator: the same seed gives the same sequence on each run, and this is what lets
// a later pass ask exactly the questions of an earlier one. The multiplication and addition wrap
// modulo 2^32, which unsigned arithmetic defines.
struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low eight bits, which repeat with short periods when the modulus is a power of
        // two. Callers take remainders by small numbers, so those bits would show up as patterns.
        return state >> 8;
    }
    // Keeps 16 bits and divides by 65535, not 65536, so both 0 and 1 can come out and Range can
    // return either of its ends.
    float Unit() { return float(Next() & 0xFFFF) / 65535.0f; }
    float Range(float a, float b) { return a + (b - a) * Unit(); }
};

constexpr int kBlocks = 11;        // intersections per side
constexpr float kSpacing = 70.0f;

// Streets on a jittered grid over hills: east-west and north-south roads between intersections,
// some curved, some one-way or restricted, junction links cutting some corners, three lane
// profiles and nodes without one, two highways across it all; four sections in the grid
// description.
nrtools::RoadPack City(uint32_t seed)
{
    // Everything random here comes from this one sequence, so an added, removed or reordered draw
    // changes all of the city after it, and with it the counts that the tests compare with
    // thresholds.
    Lcg rng{seed};
    nrtools::RoadPack pack;
    nrtools::RoadPackProfile two, four, oneSide;
    two.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
    two.split = 1;
    four.lanes = {{2, 2.5f, 6.25f}, {1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}, {1, 3.5f, 5.25f}};
    four.split = 2;
    oneSide.lanes = {{1, 3.0f, 1.5f}, {1, 3.0f, 4.5f}};
    oneSide.split = 0;
    pack.profiles = {two, four, oneSide};

    // Row-major node index: row 1, column 4 is 1 * 11 + 4 = 15. It holds for the intersections
    // because they are pushed first, in this order, ahead of the nodes of the junction links.
    auto at = [](int row, int col) { return uint16_t(row * kBlocks + col); };
    for (int r = 0; r < kBlocks; ++r)
        for (int c = 0; c < kBlocks; ++c) {
            nrtools::RoadPackNode n;
            n.x = float(c) * kSpacing + rng.Range(-12.0f, 12.0f);
            n.z = float(r) * kSpacing + rng.Range(-12.0f, 12.0f);
            n.y = 6.0f * std::sin(n.x / 90.0f) + 4.0f * std::cos(n.z / 130.0f);
            // The remainder 0 to 3 becomes -1 to 2: -1 for a node without a profile, otherwise an
            // index into the three profiles above.
            n.profile = int16_t(int(rng.Next() % 4) - 1);
            pack.nodes.push_back(n);
        }
    auto addSegment = [&](uint16_t a, uint16_t b, int16_t road, uint16_t flags) {
        nrtools::RoadPackSegment s;
        s.node0 = a;
        s.node1 = b;
        s.road = road;
        s.flags = flags;
        // One draw picks one variant: 0 to 3 curved, 5 one-way, 6 restricted, 7 restricted pair,
        // and 4, 8 or 9 nothing extra. The variant is added to the caller's flags, so a bypassed
        // street or a junction link can be curved or restricted as well.
        const uint32_t kind = rng.Next() % 10;
        if (kind < 4) {
            s.flags |= kSegCurved;
            const nrtools::RoadPackNode& na = pack.nodes[a];
            const nrtools::RoadPackNode& nb = pack.nodes[b];
            const float dx = nb.x - na.x, dz = nb.z - na.z;
            const float bend = rng.Range(-0.5f, 0.5f);
            // Handles are offsets from their own end node: a third of the chord towards the other
            // end, plus the chord turned by 90 degrees and scaled by bend. Both get the same
            // sideways part, so the curve bulges to one side. For dx = 70, dz = 0 and bend = 0.5
            // they are (23.3, 35) and (-23.3, 35) in x and z.
            s.handle0[0] = dx / 3.0f - dz * bend;
            s.handle0[2] = dz / 3.0f + dx * bend;
            s.handle0[1] = rng.Range(-2.0f, 2.0f);
            s.handle1[0] = -dx / 3.0f - dz * bend;
            s.handle1[2] = -dz / 3.0f + dx * bend;
        }
        if (kind == 5)
            s.flags |= kSegOneWay;
        if (kind == 6)
            s.flags |= kSegRestricted;
        if (kind == 7)
            s.flags |= kSegRestrictedPair;
        pack.segments.push_back(s);
        // Both end nodes list the segment by its index, so segments must stay in the order they
        // were pushed once nodes refer to them.
        pack.nodes[a].segments.push_back(uint16_t(pack.segments.size() - 1));
        pack.nodes[b].segments.push_back(uint16_t(pack.segments.size() - 1));
    };
    // The counter runs on through both street loops and stays in step with pack.roads: rows get
    // roads 0 to 10, columns 11 to 21, and the highways share 22. A row's road index therefore
    // equals its row number, which the shortcut check in the second test relies on.
    int16_t road = 0;
    for (int r = 0; r < kBlocks; ++r, ++road) {
        pack.roads.push_back({256, 255, uint16_t(100 + road)});
        // Rows 1, 4, 7 and 10 are bypassed.
        for (int c = 0; c + 1 < kBlocks; ++c)
            addSegment(at(r, c), at(r, c + 1), road, r % 3 == 1 ? kSegBypassed : 0);
    }
    for (int c = 0; c < kBlocks; ++c, ++road) {
        pack.roads.push_back({256, 255, uint16_t(100 + road)});
        for (int r = 0; r + 1 < kBlocks; ++r)
            addSegment(at(r, c), at(r + 1, c), road, 0);
    }
    // Junction links cutting every third corner, with a node of their own at each end.
    for (int r = 1; r + 1 < kBlocks; r += 3)
        for (int c = 1; c + 1 < kBlocks; c += 3) {
            const nrtools::RoadPackNode& corner = pack.nodes[at(r, c)];
            // Both nodes are built from corner before either is pushed. push_back may reallocate
            // pack.nodes, after which the reference to corner would dangle.
            nrtools::RoadPackNode a{corner.x + 8.0f, corner.y, corner.z - 2.0f, -1, {}};
            nrtools::RoadPackNode b{corner.x + 2.0f, corner.y, corner.z + 8.0f, 0, {}};
            pack.nodes.push_back(a);
            pack.nodes.push_back(b);
            // Road -1 means the link belongs to no road. The ends are the two nodes just pushed,
            // which no other segment uses.
            addSegment(uint16_t(pack.nodes.size() - 2), uint16_t(pack.nodes.size() - 1), -1, kSegJunctionLink);
        }
    // Two highways across the whole city (each over far more index buckets than a street).
    pack.roads.push_back({256, 255, 999});
    addSegment(at(0, 0), at(kBlocks - 1, kBlocks - 1), road, 0);
    addSegment(at(0, kBlocks - 1), at(kBlocks - 1, 0), road, kSegCurved);
    // The last segment is the second highway. These writes replace one component of each handle;
    // the others keep whatever addSegment gave them, which depends on the variant it drew.
    pack.segments.back().handle0[0] = 200.0f;
    pack.segments.back().handle1[2] = -200.0f;
    // Twenty cells of 50 starting at -100 reach to 900 on both axes, while the jittered
    // intersections lie between -12 and 712. The four sections are the 10 by 10 quarters of that
    // grid.
    pack.grid.cellSize = 50.0f;
    pack.grid.origin[0] = -100.0f;
    pack.grid.origin[2] = -100.0f;
    pack.grid.rows = 20;
    pack.grid.columns = 20;
    pack.grid.sections = {{1100, 0, 0, 10, 10}, {1200, 0, 10, 10, 10}, {1300, 10, 0, 10, 10}, {1400, 10, 10, 10, 10}};
    pack.sectionValue = 4;
    return pack;
}

// ---- the scan over all segments ----

void Bounds(const RoadSegment& s, float box[4])
{
    // The box is taken from the end nodes and the handle points, not from samples of the curve. On
    // a straight segment the two middle points fall together with the ends and change nothing.
    bVector3 p[4] = {WRoadNetwork::GetNode(s.node[0])->Position(), {}, {}, WRoadNetwork::GetNode(s.node[1])->Position()};
    p[1] = p[0];
    p[2] = p[3];
    if (s.IsCurved()) {
        bVector3 h0, h1;
        s.GetHandle(0, &h0);
        s.GetHandle(1, &h1);
        p[1] = p[0] + h0;
        p[2] = p[3] + h1;
    }
    // Box order is min x, min z, max x, max z; height plays no part.
    box[0] = box[2] = p[0].x;
    box[1] = box[3] = p[0].z;
    for (const bVector3& q : p) {
        box[0] = std::min(box[0], q.x);
        box[1] = std::min(box[1], q.z);
        box[2] = std::max(box[2], q.x);
        box[3] = std::max(box[3], q.z);
    }
}

bool Refused(const WRoadNavRestrictions& r, const RoadSegment& s)
{
    // A mismatch is exactly one of the two restriction flags being set. A segment with both or
    // with neither passes.
    return (r.avoidJunctionLinks && s.Has(kSegJunctionLink)) ||
           (r.avoidMismatch && s.Has(kSegRestricted) != s.Has(kSegRestrictedPair));
}

int ScanNearest(const WRoadNavRestrictions& r, const bVector3& point, const bVector3& heading, float w,
                bVector3* outPoint, float* outT)
{
    bVector3 h;
    bNormalizeOrZero(&heading, &h);
    // Windows are tried in the order of the table, and the first one that any segment box touches
    // settles the answer.
    for (float half : kNearestSegmentWindows) {
        bool any = false;
        int best = -1;
        float bestScore = 0.0f;
        for (int i = 0; i < WRoadNetwork::GetSegmentCount(); ++i) {
            const RoadSegment& s = *WRoadNetwork::GetSegment(i);
            float box[4];
            Bounds(s, box);
            // Touching counts as inside: with point.x = 100 and half = 50, a box ending at x = 50
            // stays in and one ending at 49.9 is skipped.
            if (box[0] > point.x + half || box[2] < point.x - half || box[1] > point.z + half || box[3] < point.z - half)
                continue;
            // Set before the restrictions are looked at, so a window holding nothing but refused
            // segments still ends the search, with -1, instead of going on to the next window.
            // Moving this below the refusal would change the answers.
            any = true;
            if (Refused(r, s))
                continue;
            bVector3 p;
            float t;
            const float score = WRoadNetwork::ScoreSegment(s, point, h, w, &p, &t);
            // The lowest score wins. The strict comparison keeps the lower index on a tie, so the
            // order of the scan is part of the expected answer. The outputs are written only here
            // and stay untouched when the result is -1.
            if (best < 0 || score < bestScore) {
                best = i;
                bestScore = score;
                *outPoint = p;
                *outT = t;
            }
        }
        if (any)
            return best;
    }
    return -1;
}

std::vector<uint16_t> ScanBarrierMarks(const ScriptedTrack& track, const ScriptedRace& race)
{
    WRoadNavRestrictions avoidLinks;
    avoidLinks.avoidJunctionLinks = true;
    // Each exemption place is turned into the road of its nearest segment, junction links left
    // out, so one place exempts all segments of that road. A place with no segment near it adds
    // -1.
    std::vector<int> exempt;
    for (const GRacePlace& place : race.exemptions) {
        bVector3 p;
        float t;
        const int s = ScanNearest(avoidLinks, place.position, place.heading, 1.0f, &p, &t);
        exempt.push_back(s >= 0 ? WRoadNetwork::GetSegment(s)->road : -1);
    }
    std::vector<uint16_t> marks(size_t(WRoadNetwork::GetSegmentCount()), 0);
    for (const WBarrierLine& line : track.lines) {
        if (!line.enabled)
            continue;
        for (int i = 0; i < WRoadNetwork::GetSegmentCount(); ++i) {
            const RoadSegment& s = *WRoadNetwork::GetSegment(i);
            if (!WRoadNetwork::BarrierCrossesSegment(s, line.start, line.end))
                continue;
            // The test for -1 comes first because exempt may itself contain -1; without it, one
            // place that found nothing would exempt all segments that have no road.
            if (s.road != -1 && std::find(exempt.begin(), exempt.end(), int(s.road)) != exempt.end())
                continue;
            // Marks accumulate: a segment crossed by a player line and by another line carries
            // both flags.
            marks[size_t(i)] |= line.player ? kSegPlayerBarrier : kSegRaceBarrier;
        }
    }
    return marks;
}

struct Answer {
    int segment;
    bVector3 point;
    float t;
    // t is compared without a tolerance, so a search that reached the same segment by different
    // arithmetic would already count as a difference.
    bool operator==(const Answer& o) const { return segment == o.segment && point == o.point && t == o.t; }
};

// Asks every query of the seed, checking each against the scan; returns the answers.
std::vector<Answer> CheckQueries(uint32_t seed)
{
    Lcg rng{seed};
    const WRoadNavRestrictions sets[3] = {{}, {true, false, false, false, false}, {false, false, true, false, false}};
    const float weights[3] = {0.0f, 0.5f, 1.0f};
    const float span = kSpacing * float(kBlocks - 1);
    std::vector<Answer> answers;
    int found = 0, missed = 0;
    for (int q = 0; q < 600; ++q) {
        // Points reach 260 beyond the nominal city square of 0 to 700 on each side, so some
        // queries have no segment near them.
        const bVector3 point{rng.Range(-260.0f, span + 260.0f), rng.Range(-10.0f, 30.0f), rng.Range(-260.0f, span + 260.0f)};
        // Drawn even for the queries that replace it with a zero heading, so each query uses the
        // same number of draws.
        const float angle = rng.Range(0.0f, 6.2831853f);
        // Each 17th heading is zero. As 17 shares no factor with the nine combinations of
        // restriction set and weight, zero headings meet all nine within the 600 queries.
        const bVector3 heading = q % 17 == 0 ? bVector3{0, 0, 0} : bVector3{std::cos(angle), 0.0f, std::sin(angle)};
        const WRoadNavRestrictions& r = sets[q % 3];
        // The set changes with each query and the weight with every third, so nine queries in a
        // row cover all pairs.
        const float w = weights[(q / 3) % 3];
        // Both start zeroed. On a miss the scan writes no point or t, so the answers match only if
        // the search leaves zeros there too.
        Answer got{}, want{};
        got.segment = WRoadNetwork::FindNearestSegment(r, point, heading, w, &got.point, &got.t);
        want.segment = ScanNearest(r, point, heading, w, &want.point, &want.t);
        EXPECT_EQ(got, want) << "query " << q << " at " << point.x << "," << point.z << " got " << got.segment
                             << " want " << want.segment;
        (got.segment >= 0 ? found : missed) += 1;
        answers.push_back(got);
    }
    // The queries reach both the city and the empty land around it.
    EXPECT_GT(found, 300);
    // Two misses compare equal, so without these counts the comparison could pass on a city that
    // was never hit, or without testing the empty case.
    EXPECT_GT(missed, 10);
    return answers;
}

void CheckBarriers(ScriptedTrack& track, ScriptedRace& race, uint32_t seed)
{
    Lcg rng{seed};
    const float span = kSpacing * float(kBlocks - 1);
    for (int round = 0; round < 6; ++round) {
        // The lists are changed in place because the network was given the addresses of these same
        // objects; a fresh track or race here would not be seen by MarkBarriers.
        track.lines.clear();
        for (int i = 0; i < 25; ++i) {
            const float xa = rng.Range(-50.0f, span + 50.0f), za = rng.Range(-50.0f, span + 50.0f);
            const float len = rng.Range(5.0f, 120.0f), angle = rng.Range(0.0f, 6.2831853f);
            track.lines.push_back(LineBetween(xa, za, xa + len * std::cos(angle), za + len * std::sin(angle),
                                              rng.Next() % 3 == 0, rng.Next() % 5 != 0));
        }
        // Exemptions grow from none in round 0 to ten in round 5, so marking is compared both with
        // and without exempt roads.
        race.exemptions.clear();
        for (int i = 0; i < round * 2; ++i)
            race.exemptions.push_back({{rng.Range(0.0f, span), 0.0f, rng.Range(0.0f, span)},
                                       {rng.Range(-1.0f, 1.0f), 0.0f, rng.Range(-1.0f, 1.0f)}});
        // Nothing clears the flags between rounds, so the comparison below also fails if marks
        // from an earlier set of lines are left behind.
        WRoadNetwork::MarkBarriers();
        const std::vector<uint16_t> want = ScanBarrierMarks(track, race);
        int marked = 0;
        for (int i = 0; i < WRoadNetwork::GetSegmentCount(); ++i) {
            // The other flags of the segment, such as curved or one-way, are masked out, as the
            // scan collects barrier marks alone.
            const uint16_t got = WRoadNetwork::GetSegment(i)->flags & (kSegRaceBarrier | kSegPlayerBarrier);
            EXPECT_EQ(got, want[size_t(i)]) << "round " << round << " segment " << i;
            marked += got != 0;
        }
        // Guards against a round in which both sides agree merely because nothing was crossed.
        EXPECT_GT(marked, 5) << "round " << round;
    }
}

} // namespace

TEST(RoadCity, StreamedAndMovedAnswersEqualAScanOfAllSegments)
{
    RoadNetworkScope scope;
    // Comes before the first bLoadChunks, which hands the road chunk to the loader registered
    // here.
    WRoadNetwork::RegisterChunkLoader();
    ScriptedTrack track;
    ScriptedRace race;
    WRoadNetwork::SetTrackInfo(&track);
    InstallRace(&race);

    const nrtools::RoadPack pack = City(47);
    // Nodes refer to segments by 16-bit index, so a larger city would wrap in the casts made while
    // building it.
    ASSERT_LE(pack.segments.size(), 65535u);
    nrtools::ChunkWriter stream;
    stream.Chunk(BCHUNK_NULL, std::vector<uint8_t>(8, 0)); // a padding chunk ahead
    const std::vector<uint8_t> packChunk = nrtools::WriteRoadPackChunk(pack);
    std::vector<uint8_t> bytes = stream.Take();
    bytes.insert(bytes.end(), packChunk.begin(), packChunk.end());
    // Stream from the start of a 16-byte boundary; the pack chunk sits 16 bytes in.
    LoadedChunk first(bytes);
    bLoadChunks(first.Bytes(), first.Size(), "city");
    WRoadNetwork::Init(0);
    ASSERT_TRUE(WRoadNetwork::IsValid()) << WRoadNetwork::GetLastError();
    ASSERT_EQ(WRoadNetwork::GetSegmentCount(), int(pack.segments.size()));
    // The world grid took the pack's description and sections.
    ASSERT_NE(WGridMaker::Existing(), nullptr);
    EXPECT_TRUE(WGridMaker::Existing()->HasRoadPack());

    const std::vector<Answer> before = CheckQueries(1);
    CheckBarriers(track, race, 2);

    // Unloaded, moved 80 bytes on, streamed again: the same tables at another address.
    bUnloadChunks(first.Bytes(), first.Size(), "city", false);
    EXPECT_FALSE(WRoadNetwork::IsValid());
    LoadedChunk moved;
    // The bytes come from the buffer that was already streamed and unloaded, not from the freshly
    // written vector, so the tables must load again in the state that unloading left them. The
    // last argument counts 16-byte steps: 5 * 16 = 80.
    moved.Place(first.Bytes(), first.Size(), 5);
    // Releases the old buffer before the second load, so answers can't come from tables still
    // standing at the first address.
    first = LoadedChunk();
    bLoadChunks(moved.Bytes(), moved.Size(), "city");
    // Init is not called again: after the first time, streaming the chunk in is enough to make the
    // network valid.
    ASSERT_TRUE(WRoadNetwork::IsValid());
    // The first node must lie inside the moved buffer, which shows that the network reads the
    // tables in place and not from a copy.
    const uint8_t* node0 = reinterpret_cast<const uint8_t*>(WRoadNetwork::GetNode(0));
    EXPECT_TRUE(node0 >= moved.Bytes() && node0 < moved.Bytes() + moved.Size());
    // The same seed as before the move, so the two answer lists can be compared element by
    // element.
    const std::vector<Answer> after = CheckQueries(1);
    EXPECT_EQ(before, after);
    CheckBarriers(track, race, 3);
    bUnloadChunks(moved.Bytes(), moved.Size(), "city", false);
    EXPECT_FALSE(WRoadNetwork::IsValid());
    scope.chunk = LoadedChunk();
}

TEST(RoadCity, RaceRouteJunctionLinkAndShortcutMarksOnAGeneratedRace)
{
    RoadNetworkScope scope;
    ScriptedRace race;
    InstallRace(&race);
    nrtools::RoadPack pack = City(5);
    // Segment of the street between two neighbouring intersections, from the description.
    auto between = [&](int a, int b) {
        // Accepts the ends in either order and returns the first match, or -1 if the two nodes
        // share no segment. Indices into the description serve as network indices later on.
        for (size_t i = 0; i < pack.segments.size(); ++i) {
            const nrtools::RoadPackSegment& s = pack.segments[i];
            if ((s.node0 == a && s.node1 == b) || (s.node0 == b && s.node1 == a))
                return int(i);
        }
        return -1;
    };
    auto node = [](int row, int col) { return row * kBlocks + col; };
    // Shortcut entries at the middle of three streets, heading along them (rows 2, 5 and 8).
    const int shortcutRows[3] = {2, 5, 8};
    // The entries are added before the pack is loaded, as the shortcut marks are checked right
    // after Load with no further call. Their position in the list is the shortcut index: row 2
    // gives 0, row 5 gives 1, row 8 gives 2.
    for (int row : shortcutRows) {
        const nrtools::RoadPackNode& a = pack.nodes[size_t(node(row, 3))];
        const nrtools::RoadPackNode& b = pack.nodes[size_t(node(row, 4))];
        race.shortcuts.push_back({{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, {b.x - a.x, 0, b.z - a.z}});
    }
    // A junction link cutting the corner from (row 0, column 3) to (row 1, column 4), and the
    // street leaving (1, 4) eastwards asks for the links into its start to join the route.
    nrtools::RoadPackSegment link;
    link.node0 = uint16_t(node(0, 3));
    link.node1 = uint16_t(node(1, 4));
    link.flags = kSegJunctionLink;
    pack.segments.push_back(link);
    // City makes 220 street segments, 9 links and 2 highways, so this link gets index 231. It is
    // pushed directly, not through the generator, and so stays straight.
    const int linkIndex = int(pack.segments.size() - 1);
    pack.nodes[link.node0].segments.push_back(uint16_t(linkIndex));
    pack.nodes[link.node1].segments.push_back(uint16_t(linkIndex));
    // The flag is set in the description, so it must come before Load writes the tables.
    pack.segments[size_t(between(node(1, 4), node(1, 5)))].flags |= kSegRouteEntry;
    scope.Load(pack);
    ASSERT_TRUE(WRoadNetwork::IsValid());
    for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s) {
        const RoadSegment& seg = *WRoadNetwork::GetSegment(s);
        // 255 stands for no shortcut. One entry in the middle of a street marks the whole road, so
        // all ten segments of the row are expected to carry its index.
        int expect = 255;
        for (int k = 0; k < 3; ++k)
            if (seg.road == shortcutRows[k])
                expect = k;
        EXPECT_EQ(WRoadNetwork::GetSegmentShortcutIndex(seg), expect) << "segment " << s;
        EXPECT_EQ(seg.Has(kSegShortcut), expect != 255) << "segment " << s;
    }

    // The race: east along row 0 from column 0 to 4, north to row 1, east to column 6, north
    // along column 6 to row 6, west along row 6 back to column 2: the path as a route search
    // would give it.
    std::vector<int> nodes;
    // The four legs give 17 nodes and therefore 16 path segments. Each corner appears once, since
    // a repeated node would make between look for a segment from a node to itself.
    for (int c = 0; c <= 4; ++c)
        nodes.push_back(node(0, c));
    for (int c = 4; c <= 6; ++c)
        nodes.push_back(node(1, c));
    for (int r = 2; r <= 6; ++r)
        nodes.push_back(node(r, 6));
    for (int c = 5; c >= 2; --c)
        nodes.push_back(node(6, c));
    std::vector<int> path;
    for (size_t k = 0; k + 1 < nodes.size(); ++k) {
        path.push_back(between(nodes[k], nodes[k + 1]));
        ASSERT_GE(path.back(), 0);
    }
    // The order matters: old marks are cleared, then the path is marked, and the links come last
    // because they join by way of segments already on the route.
    WRoadNetwork::ResetRaceRoute();
    WRoadNetwork::SetRaceRouteFlag(true);
    WRoadNetwork::MarkRouteFromPath(path);
    WRoadNetwork::MarkRouteJunctionLinks();
    for (size_t k = 0; k < path.size(); ++k) {
        const RoadSegment& s = *WRoadNetwork::GetSegment(path[k]);
        EXPECT_TRUE(s.Has(kSegOnRoute)) << k;
        // The route runs along every segment from the path's node k to node k + 1.
        EXPECT_TRUE(WRoadNetwork::RouteEntersNode(s, WRoadNetwork::GetNode(nodes[k + 1]))) << k;
        EXPECT_FALSE(WRoadNetwork::RouteEntersNode(s, WRoadNetwork::GetNode(nodes[k]))) << k;
        // Streets are stored with the lower row or column first, so the eastward and northward
        // legs are forward while the westward leg along row 6 is not. From (6, 6) to (6, 5) the
        // route enters node[0].
        EXPECT_EQ(s.Has(kSegRouteForward), s.node[1] == nodes[k + 1]) << k;
    }
    // The corner link joins the route, running from (0, 3) into (1, 4); no other segment does.
    const RoadSegment& corner = *WRoadNetwork::GetSegment(linkIndex);
    // The generated links stay off the route because their end nodes touch no street; this one
    // ends where the street flagged as a route entry begins.
    EXPECT_TRUE(corner.Has(kSegOnRoute));
    EXPECT_TRUE(WRoadNetwork::RouteEntersNode(corner, WRoadNetwork::GetNode(node(1, 4))));
    int onRoute = 0;
    for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s)
        onRoute += WRoadNetwork::GetSegment(s)->Has(kSegOnRoute);
    EXPECT_EQ(onRoute, int(path.size()) + 1);
    // Marking the links again adds nothing.
    WRoadNetwork::MarkRouteJunctionLinks();
    EXPECT_TRUE(WRoadNetwork::RouteEntersNode(corner, WRoadNetwork::GetNode(node(1, 4))));
    // The route crosses shortcut row 2 and row 5 streets only at intersections: the shortcut
    // streets themselves stay off the route.
    EXPECT_GE(WRoadNetwork::FindUnroutedShortcutSegment(), 0);
    // Crossing a shortcut street at an intersection does not count: no segment of the path lies on
    // rows 2, 5 or 8, so the result is 255.
    EXPECT_EQ(WRoadNetwork::GetShortcutOfPath(path), 255);
    // The first segment is on row 0 and the second on row 5, so the lookup has to go past a
    // segment without a shortcut to reach index 1. The two need not be connected.
    const int viaShortcut[] = {path[0], between(node(5, 3), node(5, 4))};
    EXPECT_EQ(WRoadNetwork::GetShortcutOfPath(viaShortcut), 1);

    // The reset must take back the link's marks as well as the path's, so the loop below goes over
    // all segments and not just the path.
    WRoadNetwork::ResetRaceRoute();
    EXPECT_FALSE(WRoadNetwork::IsRaceRouteSet());
    for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s)
        EXPECT_FALSE(WRoadNetwork::GetSegment(s)->Has(kSegOnRoute) || WRoadNetwork::GetSegment(s)->Has(kSegRouteForward));
}
