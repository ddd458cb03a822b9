// The demo's race content against its own road network: the races' markers stand on the small
// city's streets and follow one another over them, eight cars fit on each race's grid behind the
// start without touching, the opponents drive the racing cars, and the world collision's sections
// cover the roads with asphalt and the bridge with its deck.
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoGameplay.h"
#include "demo/DemoRaces.h"
#include "demo/DemoRouteProps.h"
#include "formats/MoppMeshPackfileWriter.h"
#include "game/core/UCrc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <vector>

namespace {

struct DemoRacePoint {
    float x, y, z;
};

const nrtools::DemoSmallCity& DemoRaceCity()
{
    static const nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel);
    return city;
}

float DemoRaceHalfWidth(const nrtools::RoadPack& pack, int16_t profile)
{
    float half = 0.0f;
    for (const nrtools::RoadPackLane& l : pack.profiles[size_t(profile)].lanes)
        half = std::max(half, l.offset + 0.5f * l.width);
    return half;
}

// The segments whose road holds the point: within the road's half width of the centre line
// between its nodes, at the street's height.
std::vector<int> DemoRaceSegmentsAt(const DemoRacePoint& p)
{
    const nrtools::RoadPack& pack = DemoRaceCity().pack;
    std::vector<int> found;
    for (size_t i = 0; i < pack.segments.size(); ++i) {
        const nrtools::RoadPackNode& a = pack.nodes[pack.segments[i].node0];
        const nrtools::RoadPackNode& b = pack.nodes[pack.segments[i].node1];
        const float dx = b.x - a.x, dz = b.z - a.z, length = std::sqrt(dx * dx + dz * dz);
        const float along = ((p.x - a.x) * dx + (p.z - a.z) * dz) / length;
        const float across = std::fabs((p.x - a.x) * dz - (p.z - a.z) * dx) / length;
        const float t = std::clamp(along / length, 0.0f, 1.0f);
        const float y = a.y + t * (b.y - a.y);
        if (along >= 0.0f && along <= length && across <= DemoRaceHalfWidth(pack, a.profile) && std::fabs(p.y - y) < 0.1f)
            found.push_back(int(i));
    }
    return found;
}

// Whether the road network leads from one segment to another (both ways along a two-way street,
// only from node 0 to node 1 along a one-way one).
bool DemoRaceReachable(int from, int to)
{
    const nrtools::RoadPack& pack = DemoRaceCity().pack;
    std::vector<bool> seen(pack.segments.size(), false);
    std::queue<int> open;
    open.push(from);
    seen[size_t(from)] = true;
    while (!open.empty()) {
        const int s = open.front();
        open.pop();
        if (s == to)
            return true;
        const nrtools::RoadPackSegment& seg = pack.segments[size_t(s)];
        for (uint16_t node : {seg.node0, seg.node1}) {
            if ((seg.flags & 0x40) != 0 && node == seg.node0)
                continue; // a one-way street is left at its far end only
            for (uint16_t next : pack.nodes[node].segments) {
                if (seen[next])
                    continue;
                const nrtools::RoadPackSegment& n = pack.segments[next];
                if ((n.flags & 0x40) != 0 && n.node0 != node)
                    continue; // and entered at its near end only
                seen[next] = true;
                open.push(int(next));
            }
        }
    }
    return false;
}

const nrtools::DemoRaceMarker& DemoRaceMarkerNamed(const std::string& name)
{
    for (const nrtools::DemoRaceMarker& m : nrtools::DemoRaceMarkers())
        if (name == m.name)
            return m;
    static const nrtools::DemoRaceMarker none{"", {1e9f, 1e9f, 1e9f}, 0.0f};
    ADD_FAILURE() << "no marker " << name;
    return none;
}

DemoRacePoint DemoRaceAt(const nrtools::DemoRaceMarker& m) { return {m.world[0], m.world[1], m.world[2]}; }

} // namespace

// Each race's markers in order: its start, checkpoints and finish on the streets, each reachable
// from the one before over the road network (the circuit's finish is its start).
TEST(DemoRaceContent, MarkersStandOnTheStreetsAndFollowOneAnotherOverThem)
{
    struct Route {
        const char* race;
        std::vector<std::string> markers;
    } routes[] = {
        {"demo_sprint", {"sprint_start", "sprint_cp1", "sprint_cp2", "sprint_cp3", "sprint_finish"}},
        {"demo_circuit", {"circuit_start", "circuit_cp1", "circuit_cp2", "circuit_cp3", "circuit_start"}},
        {"demo_highway_battle", {"highway_start", "highway_cp1", "highway_finish"}},
        {"demo_highway_sprint", {"highway_start", "highway_sprint_cp1", "highway_sprint_finish"}},
        {"demo_highway_patrol", {"highway_start", "highway_sprint_cp1", "highway_patrol_start", "highway_sprint_finish"}},
    };
    for (const Route& r : routes) {
        std::vector<int> previous;
        for (const std::string& name : r.markers) {
            SCOPED_TRACE(std::string(r.race) + " " + name);
            const std::vector<int> at = DemoRaceSegmentsAt(DemoRaceAt(DemoRaceMarkerNamed(name)));
            ASSERT_FALSE(at.empty());
            if (!previous.empty()) {
                EXPECT_TRUE(DemoRaceReachable(previous.front(), at.front()));
            }
            previous = at;
        }
    }
    // The loop's streets only: a marker never stands on the bridge, and only the highway races'
    // stand on the highway: the highway battle's on its two eastern stretches (the highway zone),
    // the highway sprint's and the patrol's along it.
    const nrtools::DemoSmallCityIds& ids = DemoRaceCity().ids;
    const std::set<int> loop = {ids.ab, ids.bc, ids.cd, ids.de, ids.ef, ids.fg, ids.gh, ids.ha};
    const std::set<int> highwayEast = {ids.highway[2], ids.highway[3]};
    const std::set<int> highway = {ids.highway[0], ids.highway[1], ids.highway[2], ids.highway[3]};
    for (const nrtools::DemoRaceMarker& m : nrtools::DemoRaceMarkers()) {
        const bool onHighway = std::string(m.name).rfind("highway_", 0) == 0;
        const bool sprint = std::string(m.name).rfind("highway_sprint_", 0) == 0 ||
                            std::string(m.name).rfind("highway_patrol_", 0) == 0;
        for (int s : DemoRaceSegmentsAt(DemoRaceAt(m))) {
            if (sprint)
                EXPECT_TRUE(highway.count(s) != 0) << m.name << " on " << s;
            else if (onHighway)
                EXPECT_TRUE(highwayEast.count(s) != 0) << m.name << " on " << s;
            else
                EXPECT_TRUE(loop.count(s) != 0 || s == ids.bj || s == ids.jf || s == ids.link) << m.name << " on " << s;
        }
    }
}

// The start grid the race code lays out behind a race's start marker (rows of two, 3 m either side
// of the start's line, 7 m between rows): all eight slots on the street, no two cars touching.
TEST(DemoRaceContent, EightCarsFitOnEachGridBehindTheStart)
{
    float halfWidth = 0.0f, halfLength = 0.0f;
    for (const nrtools::DemoCarType* car : nrtools::DemoRacingCars()) {
        halfWidth = std::max(halfWidth, car->halfExtents[0]);
        halfLength = std::max(halfLength, car->halfExtents[2]);
    }
    for (const char* start : {"sprint_start", "circuit_start"}) {
        const nrtools::DemoRaceMarker& m = DemoRaceMarkerNamed(start);
        const float r = m.rotation * 3.14159265f / 180.0f;
        const float dx = -std::sin(r), dz = std::cos(r); // the heading: -90 degrees is east
        const float rx = dz, rz = -dx;                    // to its right
        std::vector<DemoRacePoint> slots;
        for (int i = 0; i < 8; ++i) {
            const float back = 7.0f * float(i / 2), side = i % 2 == 0 ? -3.0f : 3.0f;
            const DemoRacePoint p{m.world[0] - dx * back + rx * side, m.world[1], m.world[2] - dz * back + rz * side};
            EXPECT_FALSE(DemoRaceSegmentsAt(p).empty()) << start << " slot " << i << " at " << p.x << ", " << p.z;
            slots.push_back(p);
        }
        for (size_t i = 0; i < slots.size(); ++i)
            for (size_t j = i + 1; j < slots.size(); ++j) {
                const float ox = slots[j].x - slots[i].x, oz = slots[j].z - slots[i].z;
                const float along = std::fabs(ox * dx + oz * dz), across = std::fabs(ox * rx + oz * rz);
                EXPECT_TRUE(along >= 2 * halfLength || across >= 2 * halfWidth) << start << " slots " << i << ", " << j;
            }
    }
}

// Eight racing cars of three classes, each with what the vehicle factory, the AI and the budget
// read: the player's car first, the seven others the opponents of both races.
TEST(DemoRaceContent, EightRacingCarsOfThreeClassesDriveTheRaces)
{
    const std::vector<const nrtools::DemoCarType*> cars = nrtools::DemoRacingCars();
    ASSERT_EQ(cars.size(), 8u);
    EXPECT_STREQ(cars[0]->name, nrtools::kDemoPlayerCar);
    std::map<std::string, int> classes;
    std::set<int32_t> ids;
    int budget = 0;
    for (const nrtools::DemoCarType& t : nrtools::DemoCarTypes())
        ids.insert(t.id);
    EXPECT_EQ(ids.size(), nrtools::DemoCarTypes().size()); // every car type its own id
    for (const nrtools::DemoCarType* car : cars) {
        SCOPED_TRACE(car->name);
        ++classes[car->carClass];
        budget += car->budget;
        EXPECT_EQ(car->typeClass, 0); // a racer's car
        EXPECT_GT(car->mass, 900.0f);
        EXPECT_GT(car->power, 0.5f);
        // Every racing car is driven by the racer tuning when the AI has the wheel.
        const auto& ai = nrtools::DemoAIVehicles();
        const auto it = std::find_if(ai.begin(), ai.end(), [&](const nrtools::DemoAIVehicle& v) {
            return std::strcmp(v.vehicle, car->name) == 0;
        });
        ASSERT_NE(it, ai.end());
        EXPECT_STREQ(it->tuning, nrtools::kDemoAITuningRacer);
    }
    EXPECT_EQ(classes.size(), 3u);
    for (const char* c : {"tuner", "muscle", "exotic"})
        EXPECT_GE(classes[c], 2) << c;
    // The eight racers fit the vehicle budget of 1000 units with room for traffic.
    EXPECT_LE(budget, 800);

    // Both races name the seven others as opponents: characters driving them ("CarType").
    std::map<std::string, std::string> drives;
    std::vector<std::vector<std::string>> opponents;
    for (const auto& pack : nrtools::DemoGameplayPacks())
        for (const nrtools::GameplayRecord& r : pack.second) {
            for (const auto& t : r.texts)
                if (r.parent == "character" && t.first == "CarType")
                    drives[r.name] = t.second;
            for (const auto& k : r.keyLinks)
                if (k.attribute == "Opponents" && (r.name == "gpcore/races/demo_sprint" || r.name == "gpcore/races/demo_circuit"))
                    opponents.push_back(k.targets);
        }
    ASSERT_EQ(opponents.size(), 2u);
    for (const std::vector<std::string>& race : opponents) {
        ASSERT_EQ(race.size(), 7u);
        std::set<std::string> driven;
        for (const std::string& o : race) {
            ASSERT_EQ(drives.count(o), 1u) << o;
            driven.insert(drives[o]);
        }
        EXPECT_EQ(driven.size(), 7u);
        EXPECT_EQ(driven.count(nrtools::kDemoPlayerCar), 0u);
        for (size_t i = 1; i < cars.size(); ++i)
            EXPECT_EQ(driven.count(cars[i]->name), 1u) << cars[i]->name;
    }
}

// The races in the city with traffic draw it from a pattern of their own, which asks for a car
// twice as often as the city's pattern of free roaming; the highway races name none (their
// highway's pattern serves them) and free roaming's patterns are unchanged.
TEST(DemoRaceContent, CityRacesNameTheirOwnTrafficPattern)
{
    std::map<std::string, std::string> patternOf;
    std::map<std::string, int> levelOf;
    for (const auto& pack : nrtools::DemoGameplayPacks())
        for (const nrtools::GameplayRecord& r : pack.second) {
            for (const auto& t : r.texts)
                if (t.first == "TrafficPattern" && !t.second.empty())
                    patternOf[r.name] = t.second;
            for (const auto& i : r.ints)
                if (i.first == "TrafficLevel")
                    levelOf[r.name] = i.second;
        }
    for (const char* race : {"gpcore/races/demo_sprint", "gpcore/races/demo_circuit"}) {
        EXPECT_GT(levelOf[race], 0) << race;
        EXPECT_EQ(patternOf[race], nrtools::kDemoCityRaceTrafficPattern) << race;
    }
    for (const std::string race : {std::string("gpcore/races/demo_highway_battle"),
                                   std::string("gpcore/races/") + nrtools::kDemoHighwaySprint,
                                   std::string("gpcore/races/") + nrtools::kDemoHighwayPatrol})
        EXPECT_EQ(patternOf.count(race), 0u) << race;

    std::map<std::string, nrtools::DemoTrafficEntry> first;
    for (const nrtools::DemoTrafficPattern& p : nrtools::DemoRunTraffic().patterns) {
        ASSERT_EQ(p.vehicles.size(), 1u) << p.name;
        first[p.name] = p.vehicles.front();
    }
    ASSERT_EQ(first.count("default"), 1u);
    ASSERT_EQ(first.count(nrtools::kDemoCityRaceTrafficPattern), 1u);
    const nrtools::DemoTrafficEntry& roam = first["default"];
    const nrtools::DemoTrafficEntry& race = first[nrtools::kDemoCityRaceTrafficPattern];
    EXPECT_EQ(roam.interval, 1.0f);
    EXPECT_EQ(race.interval, 0.5f);
    EXPECT_EQ(race.model, roam.model);
    EXPECT_EQ(race.maxCars, roam.maxCars);
}

// The world collision's sections: every street segment paved in exactly one section, with
// asphalt on the level streets, the bridge deck's surface on the ramps and the deck, and walls
// only beside those.
TEST(DemoRaceContent, CollisionSectionsPaveEveryStreetOnce)
{
    const nrtools::RoadPack& pack = DemoRaceCity().pack;
    const std::vector<nrtools::DemoCollisionSection> sections = nrtools::DemoCityCollisionSections(pack);
    ASSERT_EQ(sections.size(), 8u);
    const uint32_t asphalt = UCrc32::HashString("demo_asphalt"), deck = UCrc32::HashString("demo_bridge_deck");
    size_t paved = 0, decks = 0, walls = 0;
    std::set<uint32_t> numbers;
    for (const nrtools::DemoCollisionSection& s : sections) {
        SCOPED_TRACE(s.name);
        numbers.insert(s.section);
        ASSERT_EQ(s.surface.surfaces.size(), s.surface.triangles.size());
        paved += size_t(std::count(s.surface.surfaces.begin(), s.surface.surfaces.end(), asphalt));
        decks += size_t(std::count(s.surface.surfaces.begin(), s.surface.surfaces.end(), deck));
        walls += s.walls.triangles.size();
        EXPECT_EQ(s.walls.shapeType, 2u);
        EXPECT_EQ(s.surface.shapeType, 1u);
    }
    EXPECT_EQ(numbers.size(), 8u);
    EXPECT_EQ(paved + decks, 2 * pack.segments.size()); // two triangles a segment
    EXPECT_EQ(decks, 2u * 3u);                            // two ramps and the deck
    EXPECT_EQ(walls, 3u * 2u * 4u);                       // each: two walls, both faces
}

// The MOPP mesh writer refuses a mesh it cannot lay out, saying why; a sound mesh gives the same
// bytes every time.
TEST(DemoRaceContent, MoppMeshWriterRefusesUnsoundMeshes)
{
    nrtools::WorldMeshSpec good;
    good.vertices = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
    good.triangles = {{0, 1, 2}, {0, 2, 3}};
    good.surfaces = {1, 2};
    std::string error;
    const std::vector<uint8_t> once = nrtools::WriteMoppMeshPackfile(good, &error);
    ASSERT_FALSE(once.empty()) << error;
    EXPECT_EQ(nrtools::WriteMoppMeshPackfile(good), once);

    struct Case {
        const char* name;
        void (*spoil)(nrtools::WorldMeshSpec&);
        const char* says;
    } cases[] = {
        {"no triangles", [](nrtools::WorldMeshSpec& m) { m.triangles.clear(), m.surfaces.clear(); }, "no triangles"},
        {"a surface short", [](nrtools::WorldMeshSpec& m) { m.surfaces.pop_back(); }, "1 surface key(s) for 2"},
        {"an index past the vertices", [](nrtools::WorldMeshSpec& m) { m.triangles[1][2] = 4; }, "names vertex 4 of 4"},
        {"a negative index", [](nrtools::WorldMeshSpec& m) { m.triangles[0][0] = -1; }, "names vertex -1"},
        {"a vertex not finite", [](nrtools::WorldMeshSpec& m) { m.vertices[2][1] = std::nanf(""); }, "not finite"},
    };
    for (const Case& c : cases) {
        nrtools::WorldMeshSpec bad = good;
        c.spoil(bad);
        std::string why;
        EXPECT_TRUE(nrtools::WriteMoppMeshPackfile(bad, &why).empty()) << c.name;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    }
}

// The cones along the route: a pair by every race marker's place, beside the street and clear of
// every street (and so of every grid slot), none on top of another.
TEST(DemoRaceContent, RouteConesStandBesideTheStreets)
{
    const nrtools::RoadPack& pack = DemoRaceCity().pack;
    const std::vector<nrtools::PropPlacementSpec> props = nrtools::DemoRouteProps(pack);
    // The loop's nine markers, two of the sprint's checkpoints shared with the circuit: seven places.
    ASSERT_EQ(props.size(), 2u * 7u);
    for (const nrtools::DemoRaceMarker& m : nrtools::DemoRaceMarkers()) {
        // The highway's markers have none: beside a 30 m carriageway a pair would stand on it.
        if (std::string(m.name).rfind("highway_", 0) == 0)
            continue;
        const auto near = std::count_if(props.begin(), props.end(), [&](const nrtools::PropPlacementSpec& p) {
            return std::hypot(p.position[0] - m.world[0], p.position[2] - m.world[2]) < 25.0f;
        });
        EXPECT_GE(near, 2) << m.name;
    }
    for (size_t i = 0; i < props.size(); ++i) {
        const nrtools::PropPlacementSpec& p = props[i];
        SCOPED_TRACE(i);
        EXPECT_FALSE(nrtools::DemoOnStreet(pack, p.position[0], p.position[2], 0.5f));
        EXPECT_FLOAT_EQ(p.position[1], nrtools::kDemoStreetLevel);
        EXPECT_EQ(p.instance, int32_t(i));
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT(std::hypot(p.position[0] - props[j].position[0], p.position[2] - props[j].position[2]), 1.0f);
    }
    EXPECT_EQ(props[0].flags, 1); // the first one animated
}
