/*
 * Turns plain descriptions of traffic into vault classes and collections, and holds the demo's own
 * set of them. AddDemoTrafficData hands one DemoTrafficSet to three writers, which share only the
 * VaultWriter they append to. Each writer adds its class first, then for each description packs
 * the records into a byte vector, stores them as a counted array in the data block and adds a
 * collection whose node points at that array. Collections are keyed by the hash of their name, and
 * the sequences refer to highway patterns by that same hash, so the names in a set must agree
 * exactly.
 */
#include "demo/DemoTrafficData.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cstring>

namespace nrtools {
namespace {

// Node flags: with the inline flag the node's word is the value itself, as for the difficulty;
// with the array flag it is what TrafficArray returned for the stored array.
constexpr uint8_t kTrafficInlineNode = 0x40;
constexpr uint8_t kTrafficArrayNode = 0x02;
constexpr uint8_t kTrafficDefNode = 0x00;
constexpr uint8_t kTrafficDefArray = 0x01;
constexpr uint8_t kTrafficDefHandledArray = 0x21;
constexpr uint32_t kTrafficRefSize = 12;

uint32_t TrafficDataKey(const std::string& name) { return Attrib::StringToKey(name.c_str()); }

// Copies exactly four bytes in the host's byte order, without a bounds check: `value` must point
// at a 4-byte object and `at` + 4 must not pass the end of `bytes`.
void TrafficPut(std::vector<uint8_t>& bytes, size_t at, const void* value) { std::memcpy(bytes.data() + at, value, 4); }

// An array in the data block: the 8-byte header {capacity, count, element size, 0}, then the
// elements.
uint32_t TrafficArray(VaultWriter& w, const std::vector<uint8_t>& elements, uint16_t count, uint16_t size)
{
    // Capacity equals count, so the array has no spare room. `elements` must hold count * size
    // bytes: the two vehicles of "harbour" give the header {2, 2, 20, 0} and 40 bytes of records,
    // 48 in all. With no elements the header is still written.
    const uint16_t header[4] = {count, count, size, 0};
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), header, sizeof header);
    bytes.insert(bytes.end(), elements.begin(), elements.end());
    return w.AddData(bytes.data(), bytes.size(), 4);
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> DemoTrafficTypes()
{
    return {{kDemoTrafficRecordType, kDemoTrafficRecordSize}, {kDemoHighwayCarType, kDemoHighwayCarSize}};
}

// Built on the first call and shared by every later one. A highway car reads {slot, lane, model,
// lane request, speed}: {4, 2, "trf_van_box_21", 1, 24.0f} is slot 4, lane 2, lane request 1,
// speed 24.
const DemoTrafficSet& DemoTraffic()
{
    // The city patterns mix the one traffic car with a few of its own; the highway patterns are
    // formations on three lanes: a pair side by side, a wall across the road with a gap that
    // opens as the player nears (the middle car's lane request), and a staggered column.
    static const DemoTrafficSet set = {
        {
            {"default", {{"trf_car_stw_83", 6.0f, 6}, {"trf_van_box_21", 14.0f, 2}}},
            {"highway", {{"trf_car_stw_83", 4.0f, 8}, {"trf_trk_sem_40", 20.0f, 2}}},
            {"downtown", {{"trf_car_stw_83", 3.0f, 10}, {"trf_cab_yel_11", 5.0f, 4}, {"trf_van_box_21", 20.0f, 1}}},
            {"harbour", {{"trf_trk_sem_40", 10.0f, 3}, {"trf_van_box_21", 8.0f, 3}}},
        },
        {
            {"hwy_pair", {{2, 1, "trf_car_stw_83", 0, 25.0f}, {2, 2, "trf_car_stw_83", 0, 25.0f}}},
            {"hwy_wall",
             {{4, 1, "trf_car_stw_83", 0, 24.0f}, {4, 2, "trf_van_box_21", 1, 24.0f}, {4, 3, "trf_car_stw_83", 0, 24.0f}}},
            {"hwy_stagger",
             {{1, 1, "trf_car_stw_83", 0, 26.0f}, {5, 2, "trf_trk_sem_40", 0, 22.0f}, {9, 3, "trf_car_stw_83", 2, 27.0f},
              {13, 2, "trf_cab_yel_11", 0, 25.0f}}},
        },
        {
            {"default", 1, {"hwy_pair", "hwy_stagger"}},
            {"hwy_rush", 2, {"hwy_wall", "hwy_pair", "hwy_wall", "hwy_stagger"}},
        },
    };
    return set;
}

// The words at offsets 0 and 8 are never set and stay zero from the vector's fill.
std::vector<uint8_t> DemoTrafficRecordBytes(const DemoTrafficEntry& entry)
{
    std::vector<uint8_t> bytes(kDemoTrafficRecordSize, 0);
    const uint32_t model = TrafficDataKey(entry.model);
    TrafficPut(bytes, 4, &model);
    TrafficPut(bytes, 12, &entry.interval);
    TrafficPut(bytes, 16, &entry.maxCars);
    return bytes;
}

// Here the words at offsets 8 and 16 stay zero. The offsets must stay within kDemoHighwayCarSize;
// the last field, the speed, ends exactly at 28.
std::vector<uint8_t> DemoHighwayCarBytes(const DemoHighwayCar& car)
{
    std::vector<uint8_t> bytes(kDemoHighwayCarSize, 0);
    const uint32_t model = TrafficDataKey(car.model);
    TrafficPut(bytes, 0, &car.slot);
    TrafficPut(bytes, 4, &car.lane);
    TrafficPut(bytes, 12, &model);
    TrafficPut(bytes, 20, &car.laneRequest);
    TrafficPut(bytes, 24, &car.speed);
    return bytes;
}

void AddDemoTrafficPatterns(VaultWriter& w, const std::vector<DemoTrafficPattern>& patterns)
{
    const uint32_t recordType = Attrib::StringToKey(kDemoTrafficRecordType);
    VaultClass c;
    c.key = kDemoTrafficPatternClass;
    // An empty set still asks for a table for one collection, since the class is written either
    // way.
    c.collectionSlots = VaultTableSlots(uint32_t(std::max<size_t>(patterns.size(), 1)));
    c.layoutSize = 4; // the name string's pointer slot
    c.definitions = {{kDemoTrafficVehiclesKey, recordType, 0, uint16_t(kDemoTrafficRecordSize), 0, kTrafficDefArray}};
    w.AddClass(c);
    for (const DemoTrafficPattern& p : patterns) {
        const uint32_t text = w.AddData(p.name.c_str(), p.name.size() + 1, 4);
        const uint32_t zero = 0;
        // The layout starts as a zero word; AddDataSlot then ties that word to the name string,
        // whose stored bytes include the terminating null.
        const uint32_t layout = w.AddData(&zero, 4, 16);
        w.AddDataSlot(layout, text);
        // The array header counts in 16 bits, so vehicles past 65535 are dropped rather than
        // letting the count wrap.
        const uint16_t count = uint16_t(std::min<size_t>(p.vehicles.size(), 0xFFFF));
        std::vector<uint8_t> records;
        for (size_t i = 0; i < count; ++i) {
            const std::vector<uint8_t> one = DemoTrafficRecordBytes(p.vehicles[i]);
            records.insert(records.end(), one.begin(), one.end());
        }
        VaultCollection collection;
        collection.key = TrafficDataKey(p.name);
        collection.classKey = c.key;
        collection.hasLayout = true;
        collection.layoutOffset = layout;
        collection.nodes.push_back({kDemoTrafficVehiclesKey, TrafficArray(w, records, count, uint16_t(kDemoTrafficRecordSize)),
                                    recordType, kTrafficArrayNode});
        w.AddCollection(collection);
    }
}

// Works like the traffic patterns but without a layout, so a highway pattern's name survives only
// as its collection key.
void AddDemoHighwayPatterns(VaultWriter& w, const std::vector<DemoHighwayPattern>& patterns)
{
    const uint32_t carType = Attrib::StringToKey(kDemoHighwayCarType);
    VaultClass c;
    c.key = kDemoHighwayPatternClass;
    c.collectionSlots = VaultTableSlots(uint32_t(std::max<size_t>(patterns.size(), 1)));
    c.definitions = {{kDemoHighwayCarDataKey, carType, 0, uint16_t(kDemoHighwayCarSize), 0, kTrafficDefArray}};
    w.AddClass(c);
    for (const DemoHighwayPattern& p : patterns) {
        const uint16_t count = uint16_t(std::min<size_t>(p.cars.size(), 0xFFFF));
        std::vector<uint8_t> records;
        for (size_t i = 0; i < count; ++i) {
            const std::vector<uint8_t> one = DemoHighwayCarBytes(p.cars[i]);
            records.insert(records.end(), one.begin(), one.end());
        }
        VaultCollection collection;
        collection.key = TrafficDataKey(p.name);
        collection.classKey = c.key;
        collection.nodes.push_back(
            {kDemoHighwayCarDataKey, TrafficArray(w, records, count, uint16_t(kDemoHighwayCarSize)), carType, kTrafficArrayNode});
        w.AddCollection(collection);
    }
}

void AddDemoHighwaySequences(VaultWriter& w, const std::vector<DemoHighwaySequence>& sequences)
{
    const uint32_t kInt = Attrib::StringToKey("int32_t"), kRef = Attrib::StringToKey("Attrib::RefSpec");
    VaultClass c;
    c.key = kDemoHighwaySequenceClass;
    c.collectionSlots = VaultTableSlots(uint32_t(std::max<size_t>(sequences.size(), 1)));
    c.definitions = {{kDemoHighwayDifficultyKey, kInt, 0, 4, 0, kTrafficDefNode},
                     {kDemoHighwaySequenceKey, kRef, 0, uint16_t(kTrafficRefSize), 0, kTrafficDefHandledArray}};
    w.AddClass(c);
    for (const DemoHighwaySequence& s : sequences) {
        const uint16_t count = uint16_t(std::min<size_t>(s.patterns.size(), 0xFFFF));
        std::vector<uint8_t> refs(size_t(count) * kTrafficRefSize, 0);
        for (size_t i = 0; i < count; ++i) {
            // A reference is the target's class key, its collection key and a zero word. The key
            // is hashed from the name just as AddDemoHighwayPatterns does it; nothing here checks
            // that such a pattern exists. Order and repeats are kept: "hwy_rush" yields four
            // references, 48 bytes, with "hwy_wall" at offsets 0 and 24.
            const uint32_t ref[3] = {kDemoHighwayPatternClass, TrafficDataKey(s.patterns[i]), 0};
            std::memcpy(refs.data() + i * kTrafficRefSize, ref, sizeof ref);
        }
        VaultCollection collection;
        collection.key = TrafficDataKey(s.name);
        collection.classKey = c.key;
        collection.nodes.push_back({kDemoHighwayDifficultyKey, uint32_t(s.difficulty), kInt, kTrafficInlineNode});
        collection.nodes.push_back(
            {kDemoHighwaySequenceKey, TrafficArray(w, refs, count, uint16_t(kTrafficRefSize)), kRef, kTrafficArrayNode});
        w.AddCollection(collection);
    }
}

void AddDemoTrafficData(VaultWriter& w, const DemoTrafficSet& set)
{
    AddDemoTrafficPatterns(w, set.patterns);
    AddDemoHighwayPatterns(w, set.highwayPatterns);
    AddDemoHighwaySequences(w, set.sequences);
}

} // namespace nrtools
