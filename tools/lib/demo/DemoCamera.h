#pragma once
// The demo's driving-camera settings: the `camera` class with one collection per point of view
// (and "default"), the behaviour tuning classes (cameranos, camerabraking, cameragearchange,
// cameradrift, cameradodge, cameralookahead, cameraimpact) and cameravibration, each with a
// "default" collection, and the nine point-of-view references every car_visuals collection holds.
// The classes define nothing: every value is a node of its collection, read by key.
#include "formats/VaultWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The demo's camera classes (camera, seven behaviour classes, cameravibration) and collections
// (ten cameras and one "default" collection of each other class).
constexpr uint32_t kDemoCameraClasses = 9;
constexpr uint32_t kDemoCameraCollections = 18;

// A reaction record: type, input low, value low [normal, split], input high, value high [normal, split].
struct DemoCameraReaction {
    int32_t type = 0;
    float inputLow = 0, valueLow = 0, valueLowSplit = 0, inputHigh = 0, valueHigh = 0, valueHighSplit = 0;
};

// One collection of any camera class, as nodes.
struct DemoCameraCollection {
    std::string name;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, int32_t>> ints;                     // bools are 0 / 1
    std::vector<std::pair<std::string, std::vector<float>>> floatArrays;
    std::vector<std::pair<std::string, std::vector<DemoCameraReaction>>> reactions;
    std::vector<std::pair<std::string, std::vector<std::array<float, 4>>>> ranges; // speed lo, value lo, speed hi, value hi
    // Curves from (position, value) pairs; several make an array. With types, "<Name>Type" follows.
    std::vector<std::pair<std::string, std::vector<std::vector<float>>>> curves;
    std::vector<std::pair<std::string, std::vector<int32_t>>> curveTypes;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> references; // key -> (class, collection)
};

struct DemoCameraClass {
    std::string name;
    std::vector<DemoCameraCollection> collections;
};

// The types the camera data uses beyond int32_t, float, Attrib::RefSpec and Curve.
std::vector<std::pair<std::string, uint32_t>> DemoCameraTypes();
// The demo's classes and collections.
const std::vector<DemoCameraClass>& DemoCameraData();
uint32_t DemoCameraClassCount();
uint32_t DemoCameraCollectionCount();
// Writes classes (defining nothing) and their collections.
void AddDemoCameraClasses(VaultWriter& w, const std::vector<DemoCameraClass>& classes);
void AddDemoCameraCollection(VaultWriter& w, uint32_t classKey, const DemoCameraCollection& c);
// The point-of-view references "Pov0" .. "Pov8", "Pov1" (the fixed alternative of point of view 1)
// and "Pov5Alt" of a car_visuals collection, naming the demo's camera collections.
void AddDemoCarVisualsPovNodes(VaultWriter& w, std::vector<VaultNode>& nodes);
// The camera collection each point-of-view key names.
const std::vector<std::pair<std::string, std::string>>& DemoCarVisualsPovs();

} // namespace nrtools
