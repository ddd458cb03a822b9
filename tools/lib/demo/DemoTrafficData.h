#pragma once
// The demo's traffic data, written into the global vault "db":
// - traffic-pattern (class key 0x20D08342): a 4-byte layout whose only field is the pattern's name
//   string (a pointer slot into the data block), and the array "Vehicles" (0x94E3C795) of 20-byte
//   records {word, model key, word, spawn interval (s), most cars}. World zones of type 9 name a
//   pattern by the string hash of that name.
// - highway_pattern (class key 0x940DB82B): the car-data array (0x65FE715A) of 28-byte records
//   {slot, lane, word, model key, word, lane request, speed}.
// - highway-sequence (class key 0x86677A3C): "difficulty" (0x42184554, int) and "sequence"
//   (0x2AA47288, references to highway_pattern collections).
// The demo set: the patterns "default", "highway", "downtown" and "harbour"; the highway patterns
// "hwy_pair", "hwy_wall" and "hwy_stagger"; the sequences "default" (difficulty 1) and "hwy_rush"
// (difficulty 2). Tests write their own sets with the same writers.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

constexpr uint32_t kDemoTrafficPatternClass = 0x20D08342u;
constexpr uint32_t kDemoTrafficVehiclesKey = 0x94E3C795u;
constexpr const char* kDemoTrafficRecordType = "TrafficPatternRecord";
constexpr uint32_t kDemoTrafficRecordSize = 20;
constexpr uint32_t kDemoHighwayPatternClass = 0x940DB82Bu;
constexpr uint32_t kDemoHighwayCarDataKey = 0x65FE715Au;
constexpr const char* kDemoHighwayCarType = "HighwayPatternCarData";
constexpr uint32_t kDemoHighwayCarSize = 28;
constexpr uint32_t kDemoHighwaySequenceClass = 0x86677A3Cu;
constexpr uint32_t kDemoHighwayDifficultyKey = 0x42184554u;
constexpr uint32_t kDemoHighwaySequenceKey = 0x2AA47288u;

struct DemoTrafficEntry {
    std::string model;   // vehicle collection name
    float interval = 0;  // seconds between two cars of the entry
    uint32_t maxCars = 0;
};
struct DemoTrafficPattern {
    std::string name;    // the collection's name (its key) and its name string
    std::vector<DemoTrafficEntry> vehicles;
};

struct DemoHighwayCar {
    int32_t slot = 0, lane = 0;
    std::string model;
    int32_t laneRequest = 0;
    float speed = 0;
};
struct DemoHighwayPattern {
    std::string name;
    std::vector<DemoHighwayCar> cars;
};

struct DemoHighwaySequence {
    std::string name;
    int32_t difficulty = 0;
    std::vector<std::string> patterns; // highway_pattern collection names, in order
};

struct DemoTrafficSet {
    std::vector<DemoTrafficPattern> patterns;
    std::vector<DemoHighwayPattern> highwayPatterns;
    std::vector<DemoHighwaySequence> sequences;
};

// The types the arrays use, for the database's type table (with "int32_t", "float" and
// "Attrib::RefSpec", which the caller lists).
std::vector<std::pair<std::string, uint32_t>> DemoTrafficTypes();
const DemoTrafficSet& DemoTraffic();
// The record bytes as the arrays store them.
std::vector<uint8_t> DemoTrafficRecordBytes(const DemoTrafficEntry& entry);
std::vector<uint8_t> DemoHighwayCarBytes(const DemoHighwayCar& car);

// Each writer adds its class and collections (a class is written even without collections).
void AddDemoTrafficPatterns(VaultWriter& w, const std::vector<DemoTrafficPattern>& patterns);
void AddDemoHighwayPatterns(VaultWriter& w, const std::vector<DemoHighwayPattern>& patterns);
void AddDemoHighwaySequences(VaultWriter& w, const std::vector<DemoHighwaySequence>& sequences);
// What AddDemoTrafficData adds with the demo set: three classes, 4 + 3 + 2 collections.
constexpr uint32_t kDemoTrafficClasses = 3;
constexpr uint32_t kDemoTrafficCollections = 9;
void AddDemoTrafficData(VaultWriter& w, const DemoTrafficSet& set = DemoTraffic());

} // namespace nrtools
