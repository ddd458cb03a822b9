// Zone queries on a map of 64 curves: 64 zones in an 8 x 8 grid of 100 m cells, each bounded by
// one closed, irregular 16-sided curve, written as a gameplay map record and built into a GMap. A
// step asks for the zone of 4,096 seeded points scattered over the map. Ours is GMap::FindZoneAt
// (the last zone hit first, then the zones in order, each rejected by its bounding box before its
// curves' crossings are counted). When Boost.Geometry is present, the same program runs the same
// points against the same polygons, in the same zone order, rejecting by the same boxes before
// boost::geometry::within, in alternation. Counters: nanoseconds per query each side, the ratio
// boost/ours (above 1: ours is faster) and how many answers agree.
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/gameplay/map/GMap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<boost/geometry.hpp>)
// Defined only when the header is found. Otherwise the name stays undefined, which the later #if
// tests read as 0, so the Boost side drops out and the program still builds.
#define NR_BENCH_WITH_BOOST_GEOMETRY 1
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#endif

namespace {

// The grid spans 8 x 100 = 800 m on a side. The query range (80000 hundredths of a metre) and the
// curve count of 64 tested before timing are written out as numbers, so a change to kGrid or kCell
// has to be carried to them too.
constexpr int kGrid = 8;
constexpr int kSides = 16;
constexpr int kQueries = 4096;
constexpr float kCell = 100.0f;

// The arrays refer to each other by index: a curve names its first point and point count, and
// zoneCurves holds curve indices. With one curve per zone, index z picks the matching entry in
// curves, zoneCurves and infos alike.
struct ZoneBenchData {
    std::vector<GMapCurve> curves;
    std::vector<GMapPoint> points;
    std::vector<uint16_t> zoneCurves;
    std::vector<GMapRegionInfo> infos;
    std::vector<GMapPoint> queries;
};

// A linear congruential step that wraps modulo 2^32. The low 8 bits are dropped because they
// repeat with short periods, leaving 0..16777215. The same seed gives the same map and queries on
// every run.
uint32_t ZoneBenchNext(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

ZoneBenchData MakeZoneBenchData()
{
    ZoneBenchData d;
    uint32_t seed = 0x5EEDF00Du;
    for (int j = 0; j < kGrid; ++j) {
        // Zones are laid out row by row, so zone index = j * 8 + i: j = 2, i = 3 is zone 19 with
        // its centre at (350, 250).
        for (int i = 0; i < kGrid; ++i) {
            const float cx = (float(i) + 0.5f) * kCell, cy = (float(j) + 0.5f) * kCell;
            const uint16_t first = uint16_t(d.points.size());
            // The box starts inside out, so the first point sets all four bounds. The second value
            // is the index of the curve pushed below, which is also its place in zoneCurves, as
            // both grow by one per zone.
            GMapRegionInfo info{0, uint16_t(d.curves.size()), 1, 0, 1e9f, 1e9f, -1e9f, -1e9f};
            // Runs to k = 16 inclusive, giving 17 points per curve. The last is copied from the
            // first, so the ring closes exactly, free of cosine rounding, and no random number is
            // spent on it. The 64 x 17 = 1088 points fit the 16-bit indices.
            for (int k = 0; k <= kSides; ++k) {
                GMapPoint p;
                if (k == kSides) {
                    p = d.points[first]; // closed
                } else {
                    const float a = 6.2831853f * float(k) / float(kSides);
                    // The remainder is 0..2399, so the radius stays at or below 48.99 m, short of
                    // the 50 m to the cell's border. Zones therefore never overlap and a point has
                    // at most one answer, whatever zone is tried first.
                    const float r = 25.0f + float(ZoneBenchNext(seed) % 2400u) / 100.0f; // 25..49 m
                    p = GMapPoint{cx + r * std::cos(a), cy + r * std::sin(a)};
                }
                d.points.push_back(p);
                info.minX = std::fmin(info.minX, p.x), info.maxX = std::fmax(info.maxX, p.x);
                info.minY = std::fmin(info.minY, p.y), info.maxY = std::fmax(info.maxY, p.y);
            }
            d.zoneCurves.push_back(uint16_t(d.curves.size()));
            d.curves.push_back(GMapCurve{first, uint16_t(kSides + 1)});
            d.infos.push_back(info);
        }
    }
    // Coordinates run from 0 to 799.99 m. Braced initialisation evaluates left to right, so x is
    // drawn before y and the sequence is the same with every compiler.
    for (int q = 0; q < kQueries; ++q)
        d.queries.push_back(GMapPoint{float(ZoneBenchNext(seed) % 80000u) / 100.0f, float(ZoneBenchNext(seed) % 80000u) / 100.0f});
    return d;
}

// Copies the elements' raw memory, so T must be trivially copyable, and the bytes carry the host's
// layout and byte order.
template <typename T>
std::vector<uint8_t> ZoneBenchBytes(const std::vector<T>& v)
{
    std::vector<uint8_t> out(v.size() * sizeof(T));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// Loads the gameplay class and the map record; false when a vault does not load.
bool LoadZoneBenchMap(const ZoneBenchData& d)
{
    // Record 0 is the template that record 1 names as its parent. The same two records feed both
    // the class definition and the map's vault, so the two agree on the fields.
    std::vector<nrtools::GameplayRecord> records(2);
    records[0].name = "map";
    records[0].isTemplate = true;
    nrtools::GameplayRecord& map = records[1];
    map.name = "bench/maps/city";
    map.parent = "map";
    map.texts.push_back({"Name", "city"});
    map.arrays.push_back({"MapCurve", "GMapCurve", ZoneBenchBytes(d.curves)});
    map.arrays.push_back({"0x6015AF2E", "GMapPoint", ZoneBenchBytes(d.points)});
    map.arrays.push_back({"0x0E7A1A42", "uint16_t", ZoneBenchBytes(d.zoneCurves)});
    map.arrays.push_back({"MapRegionInfo", "GMapRegionInfo", ZoneBenchBytes(d.infos)});
    nrtools::GameplayRecord::KeyLink regions{"MapRegion", {}, true};
    for (size_t z = 0; z < d.infos.size(); ++z)
        regions.targets.push_back("bench/zones/z" + std::to_string(z));
    map.keyLinks.push_back(regions);

    // The database vault with the class is loaded first, and the map's vault, whose records belong
    // to that class, after it.
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 256, nrtools::GameplayAttributeTypes());
    nrtools::AddGameplayClass(w, records);
    static std::vector<uint8_t> db, maps; // the loaded vaults read their packs in place
    db = nrtools::WriteVaultPack({{"db", w.Build()}});
    if (Attrib::LoadVaultPack(db.data(), db.size(), "db", nullptr, 0, 0, false) == nullptr)
        return false;
    maps = nrtools::WriteVaultPack({{"maps", nrtools::WriteGameplayVault("maps", records)}});
    return Attrib::LoadVaultPack(maps.data(), maps.size(), "maps", nullptr, 0, 0, false) != nullptr;
}

#if NR_BENCH_WITH_BOOST_GEOMETRY
namespace bg = boost::geometry;
using ZonePoint = bg::model::d2::point_xy<float>;
using ZonePolygon = bg::model::polygon<ZonePoint, false, true>; // counter-clockwise, closed
#endif

void BM_ZoneQueryVersusBoostWithin(benchmark::State& state)
{
    // The benchmark library may call this function several times while it settles on an iteration
    // count. The statics build the data and load the vaults once; a second load would overwrite
    // the pack buffers that the loaded vaults still read.
    static const ZoneBenchData data = MakeZoneBenchData();
    static const bool loaded = LoadZoneBenchMap(data);
    if (!loaded) {
        state.SkipWithError("the map did not load");
        return;
    }
    GMap map(nrtools::GameplayRecordKey("bench/maps/city"));
    // Checked before timing, since a map with missing zones would answer quickly and report a
    // meaningless time.
    if (map.GetZones().size() != data.infos.size() || map.GetCurveCount() != 64u) {
        state.SkipWithError("the map was not built");
        return;
    }
    // The zone index of each answer, -1 for none.
    std::vector<const GMapZone*> zones(map.GetZones().begin(), map.GetZones().end());
    // Turns a zone pointer into its position in GetZones(), with null falling through to -1.
    // Comparing this with the peer's index relies on GetZones() keeping the order of infos.
    auto indexOf = [&zones](const GMapZone* z) {
        for (size_t i = 0; i < zones.size(); ++i)
            if (zones[i] == z)
                return int(i);
        return -1;
    };
    std::vector<int> ours(kQueries, -1);

#if NR_BENCH_WITH_BOOST_GEOMETRY
    // The closing point is appended as well, because the polygon type is declared closed. The
    // rising angles of the generator give the counter-clockwise order it also declares.
    std::vector<ZonePolygon> polygons(data.infos.size());
    for (size_t z = 0; z < data.infos.size(); ++z) {
        const GMapCurve& c = data.curves[z];
        for (uint32_t k = 0; k < c.pointCount; ++k) {
            const GMapPoint& p = data.points[c.firstPoint + k];
            bg::append(polygons[z].outer(), ZonePoint(p.x, p.y));
        }
    }
    std::vector<int> peer(kQueries, -1);
#endif

    double oursSeconds = 0.0, peerSeconds = 0.0;
    int64_t steps = 0, agree = 0, found = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<const GMapZone*> answers(kQueries);
        for (int q = 0; q < kQueries; ++q)
            answers[size_t(q)] = map.FindZoneAt(data.queries[size_t(q)].x, data.queries[size_t(q)].y);
        benchmark::DoNotOptimize(answers.data());
        auto t1 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        // The linear search for each index comes after t1, so it does not count towards our time.
        for (int q = 0; q < kQueries; ++q)
            ours[size_t(q)] = indexOf(answers[size_t(q)]);
#if NR_BENCH_WITH_BOOST_GEOMETRY
        t0 = std::chrono::steady_clock::now();
        for (int q = 0; q < kQueries; ++q) {
            const GMapPoint& p = data.queries[size_t(q)];
            const ZonePoint point(p.x, p.y);
            int hit = -1;
            for (size_t z = 0; z < polygons.size(); ++z) {
                const GMapRegionInfo& b = data.infos[z];
                // The comparisons are strict, so a point exactly on the box's edge still goes on
                // to the polygon test.
                if (p.x < b.minX || p.x > b.maxX || p.y < b.minY || p.y > b.maxY)
                    continue;
                if (bg::within(point, polygons[z])) {
                    hit = int(z);
                    break;
                }
            }
            peer[size_t(q)] = hit;
        }
        benchmark::DoNotOptimize(peer.data());
        t1 = std::chrono::steady_clock::now();
        peerSeconds += std::chrono::duration<double>(t1 - t0).count();
        for (int q = 0; q < kQueries; ++q)
            agree += ours[size_t(q)] == peer[size_t(q)] ? 1 : 0;
#endif
        for (int q = 0; q < kQueries; ++q)
            found += ours[size_t(q)] >= 0 ? 1 : 0;
        ++steps;
    }
    // Total queries over all iterations: 10 steps give 40,960. The floor of 1 keeps the divisions
    // below defined if the loop never ran.
    const double n = double(std::max<int64_t>(steps, 1)) * kQueries;
    state.counters["ours_ns"] = benchmark::Counter(oursSeconds * 1e9 / n);
    state.counters["found_per_query"] = double(found) / n;
#if NR_BENCH_WITH_BOOST_GEOMETRY
    state.counters["boost_ns"] = benchmark::Counter(peerSeconds * 1e9 / n);
    state.counters["boost/ours"] = benchmark::Counter(oursSeconds > 0.0 ? peerSeconds / oursSeconds : 0.0);
    // A share from 0 to 1, where 1 means both sides named the same zone, or none, for every query.
    state.counters["agree_per_query"] = double(agree) / n;
#else
    // Without Boost the time reads 0, and the ratio and agreement counters are not reported at
    // all.
    state.counters["boost_ns"] = 0.0;
#endif
}

} // namespace

BENCHMARK(BM_ZoneQueryVersusBoostWithin)->Unit(benchmark::kMillisecond);

// Supplies the program's main(), so no other file linked into the same program may define one.
BENCHMARK_MAIN();
