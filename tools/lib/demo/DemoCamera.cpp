/*
 * Builds the demo's camera settings as plain structs and turns them into vault classes,
 * collections and nodes. Chase, OnCar and Tuning fill collections with named values, and
 * DemoCameraData assembles them once into a table that stays alive for the whole run.
 * AddDemoCameraClasses walks such a table, writing a class and then its collections, and
 * AddDemoCameraCollection converts each kind of value to its node form. Collections refer to one
 * another by hashed names, so a reference can be written before its target, but the data behind a
 * node must be in the writer before the node can hold its offset. AddDemoCarVisualsPovNodes adds
 * references to these cameras to a node list that the caller owns.
 */
#include "demo/DemoCamera.h"

#include "demo/DemoRatings.h"
#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {
namespace {

uint32_t CamKey(const char* name) { return Attrib::StringToKey(name); }
uint32_t CamKey(const std::string& name) { return Attrib::StringToKey(name.c_str()); }

// These flags say how a node's 32-bit value is to be read: 0x40 means the value itself sits in the
// node, 0x00 that it is the offset of stored data, 0x02 that it is the offset of an array with a
// header. A flag that doesn't match the value would turn a number into an offset or the reverse.
constexpr uint8_t kCamInlineNode = 0x40;
constexpr uint8_t kCamPointerNode = 0x00;
constexpr uint8_t kCamArrayNode = 0x02;

// Stores an array as an 8-byte header (the count twice, the element size, zero) followed by the
// packed elements, and returns its offset for an array node. Four floats take 8 + 16 = 24 bytes. A
// count of zero leaves just the header. The elements must be contiguous and exactly elementSize
// bytes apart, because they are copied as raw bytes.
uint32_t CamArray(VaultWriter& w, uint16_t elementSize, const void* elements, uint16_t count)
{
    const uint16_t header[4] = {count, count, elementSize, 0};
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), header, sizeof header);
    const uint8_t* p = static_cast<const uint8_t*>(elements);
    bytes.insert(bytes.end(), p, p + size_t(elementSize) * count);
    return w.AddData(bytes.data(), bytes.size(), 4);
}

// Gives the same value at both ends of the input range, so the 0 to 100 span has no effect on it:
// Flat(8) holds 8 at input 0 and 8 at input 100.
DemoCameraReaction Flat(float value)
{
    return DemoCameraReaction{0, 0.0f, value, value, 100.0f, value, value};
}

// Puts low at input 0 and high at mphHigh, with the split value equal to the normal one at both
// ends. Ramp(70, 80) therefore holds 70 at 0 and 80 at 150, the default end that the calls here
// keep.
DemoCameraReaction Ramp(float low, float high, float mphHigh = 150.0f)
{
    return DemoCameraReaction{0, 0.0f, low, low, mphHigh, high, high};
}

// A chase view: distance, height, pitch and field of view rising with speed.
DemoCameraCollection Chase(const char* name, float distance, float height, float pitch, float fov, bool lookAhead)
{
    // The arguments are the values at standstill; the increases are fixed below. For cam_high the
    // distance goes from 9 to 10, the height from 3.5 to 3.7 and the field of view from 65 to 75,
    // while the pitch stays at 14.
    DemoCameraCollection c;
    c.name = name;
    // SideOffset is present even at zero, so that a variant such as cam_side can change the
    // existing entry instead of adding a second one with the same key.
    c.floats = {{"UpDuration", 0.4f}, {"EyeDuration", 0.3f}, {"LookAtDuration", 0.25f}, {"FovDuration", 0.5f},
                {"SideOffset", 0.0f}, {"VerticalDirectionScale", 50.0f}};
    c.ints = {{"Selectable", 1}, {"LookAhead", lookAhead ? 1 : 0}};
    c.reactions = {{"Fov", {Ramp(fov, fov + 10.0f)}},
                   {"Position", {Ramp(distance, distance + 1.0f)}},
                   {"Height", {Ramp(height, height + 0.2f)}},
                   {"Pitch", {Flat(pitch)}}};
    c.ranges = {{"DirectionDuration", {{0.0f, 0.45f, 120.0f, 0.25f}}}, {"DirectionLock", {{0.0f, 40.0f, 100.0f, 80.0f}}}};
    c.curves = {{"Pivot", {{0.0f, 1.5f, 150.0f, 2.5f}}}, {"TargetOffset", {{0.0f, 1.0f, 150.0f, 4.0f}}}};
    c.references = {{"Vibration", {"cameravibration", "default"}}};
    return c;
}

// A view from on the car: first person, looking 1 m ahead.
DemoCameraCollection OnCar(const char* name, float forward, float height, bool mirror)
{
    // Position holds the distance in the chase views, so a place further forward is written with
    // the opposite sign: 2.0 for cam_bumper is stored as -2.0. The short durations and the equal
    // 0.1 at both ends of DirectionDuration don't vary with the chase settings.
    DemoCameraCollection c;
    c.name = name;
    c.floats = {{"UpDuration", 0.05f}, {"EyeDuration", 0.05f}, {"LookAtDuration", 0.05f}, {"FovDuration", 0.3f}};
    c.ints = {{"Selectable", 1}, {"FirstPerson", 1}, {"ShowMirror", mirror ? 1 : 0}, {"SnapOnSelect", 1}};
    c.reactions = {{"Fov", {Ramp(75.0f, 85.0f)}}, {"Position", {Flat(-forward)}}, {"Height", {Flat(height)}},
                   {"Pitch", {Flat(2.0f)}}};
    c.ranges = {{"DirectionDuration", {{0.0f, 0.1f, 100.0f, 0.1f}}}};
    c.references = {{"Vibration", {"cameravibration", "default"}}};
    return c;
}

// Takes its lists by value and moves them into the collection, so callers can pass braced lists
// without a further copy. Curves and float arrays are set on the result afterwards by the classes
// that have them.
DemoCameraCollection Tuning(const char* name, std::vector<std::pair<std::string, float>> floats,
                            std::vector<std::pair<std::string, int32_t>> ints = {})
{
    DemoCameraCollection c;
    c.name = name;
    c.floats = std::move(floats);
    c.ints = std::move(ints);
    return c;
}

} // namespace

// The sizes must agree with the bytes AddDemoCameraCollection writes: a reaction is a 4-byte type
// and six floats, 4 + 24 = 28, and a speed range is four floats, 16.
std::vector<std::pair<std::string, uint32_t>> DemoCameraTypes()
{
    return {{"CameraCurveReactionRecord", 28}, {"CameraSpeedRangeRecord", 16}};
}

// The table is built on the first call and shared by later ones, so the counts and the written
// data come from the same source. Adding a class or collection here also changes the totals that
// kDemoCameraClasses and kDemoCameraCollections state.
const std::vector<DemoCameraClass>& DemoCameraData()
{
    static const std::vector<DemoCameraClass> data = [] {
        std::vector<DemoCameraClass> d;
        DemoCameraClass camera{"camera", {}};
        camera.collections.push_back(Chase("default", 5.5f, 1.6f, 8.0f, 70.0f, true));
        camera.collections.push_back(OnCar("cam_bumper", 2.0f, 0.5f, false));
        camera.collections.push_back(OnCar("cam_hood", 0.5f, 1.1f, true));
        camera.collections.push_back(Chase("cam_near", 5.0f, 1.5f, 8.0f, 70.0f, true));
        camera.collections.push_back(Chase("cam_far", 7.5f, 2.1f, 9.0f, 68.0f, true));
        camera.collections.push_back(Chase("cam_high", 9.0f, 3.5f, 14.0f, 65.0f, false));
        // A chase view with two additions that the common builder doesn't set; the changes are
        // made on a local copy before it is pushed, since the push copies it.
        DemoCameraCollection low = Chase("cam_low", 4.0f, 0.9f, 4.0f, 75.0f, false);
        low.ints.push_back({"UseAlternatePlacement", 1});
        low.reactions.push_back({"Tilt", {Flat(5.0f)}});
        camera.collections.push_back(low);
        camera.collections.push_back(Chase("cam_corner", 6.0f, 1.4f, 6.0f, 60.0f, false));
        DemoCameraCollection side = Chase("cam_side", 5.0f, 1.5f, 7.0f, 70.0f, false);
        // Overwrites the zero that Chase put there. Pushing another SideOffset would leave two
        // nodes with one key in the collection.
        for (auto& [key, value] : side.floats)
            if (key == "SideOffset")
                value = 1.5f;
        side.floats.push_back({"YawOffset", 8.0f});
        camera.collections.push_back(side);
        camera.collections.push_back(Chase("cam_chase", 6.5f, 1.8f, 8.0f, 72.0f, true));
        d.push_back(camera);
        d.push_back({"cameranos", {Tuning("default", {{"Duration", 1.0f}, {"Lag", 0.3f}, {"PullBack", 0.6f}, {"FovIncrease", 10.0f}})}});
        d.push_back({"camerabraking",
                     {Tuning("default", {{"MinimumSpeed", 20.0f}, {"LookAtDrop", 0.2f}, {"EyeRise", 0.15f}, {"DecelerationThreshold", 10.0f}},
                             {{"Enabled", 1}})}});
        DemoCameraCollection gear = Tuning("default", {{"SpeedFade", 150.0f}}, {{"Enabled", 1}});
        // Curve points are flat (position, value) pairs, so this list is three points: 0 at 0, 0.3
        // at 0.25 and back to 0 at 0.6. An odd number of floats would leave a point without its
        // value.
        gear.curves = {{"Curve", {{0.0f, 0.0f, 0.25f, 0.3f, 0.6f, 0.0f}}}};
        d.push_back({"cameragearchange", {gear}});
        d.push_back({"cameradrift",
                     {Tuning("default",
                             {{"SpeedLow", 20.0f}, {"SpeedHigh", 80.0f}, {"DistancePerSpeed", 0.5f}, {"MinimumDistance", 10.0f},
                              {"Strength", 0.3f}, {"AngleWeight", 0.5f}, {"Lift", 0.3f}},
                             {{"Enabled", 1}})}});
        d.push_back({"cameradodge",
                     {Tuning("default",
                             {{"ClosingSpeedLow", 10.0f}, {"ClosingSpeedHigh", 60.0f}, {"MinimumDistance", 3.0f},
                              {"MaximumDistance", 25.0f}, {"ReferenceDistance", 6.0f}},
                             {{"Enabled", 1}})}});
        DemoCameraCollection ahead = Tuning("default", {{"DistanceSpeedMin", 0.0f}, {"DistanceSpeedMax", 60.0f}, {"AngleStart", 5.0f},
                                                        {"AngleFull", 45.0f}, {"AngleMax", 12.0f}, {"SpeedMin", 5.0f},
                                                        {"SpeedMax", 30.0f}, {"Gain", 0.1f}, {"RateMax", 30.0f}});
        ahead.floatArrays = {{"Distance", {10.0f, 20.0f, 35.0f, 50.0f}}};
        d.push_back({"cameralookahead", {ahead}});
        DemoCameraCollection impact = Tuning("default", {{"SpeedThreshold", 10.0f}, {"Threshold", 0.3f}, {"VerticalThreshold", 0.3f},
                                                         {"VerticalSpeed", 10.0f}},
                                             {{"Enabled", 1}});
        impact.curves = {{"Curve", {{0.0f, 0.0f, 0.2f, 1.0f, 0.8f, 0.0f}}}, {"VerticalCurve", {{0.0f, 0.0f, 0.15f, 0.5f, 0.6f, 0.0f}}}};
        d.push_back({"cameraimpact", {impact}});
        DemoCameraCollection vib = Tuning("default",
                                          {{"AmplitudeScale", 1.0f}, {"RedlineBoost", 0.2f}, {"RedlineFrequencyFactor", 1.3f},
                                           {"NitrousAmplitude", 0.6f}, {"NitrousFrequency", 9.0f}, {"BrakingAmplitude", 0.3f},
                                           {"BrakingFrequency", 6.0f}, {"AccelerationAmplitude", 0.25f},
                                           {"AccelerationFrequency", 5.0f}, {"RoughAmplitude", 0.2f}, {"RoughFrequency", 1.5f}},
                                          {{"Enabled", 1}});
        vib.floatArrays = {{"LevelKicks", {0.2f, 0.4f}}};
        vib.curves = {{"EngineAmplitude", {{0.0f, 0.05f, 150.0f, 0.2f}}}, {"EngineFrequency", {{0.0f, 3.0f, 150.0f, 6.0f}}},
                      {"SurfaceAmplitude", {{0.0f, 0.0f, 150.0f, 0.5f}}}, {"SurfaceFrequency", {{0.0f, 2.0f, 150.0f, 4.0f}}},
                      {"SlipstreamAmplitude", {{0.0f, 0.0f, 1.0f, 0.5f}}}, {"SlipstreamLevel", {{0.0f, 0.0f, 150.0f, 1.0f}}},
                      {"SlipstreamFrequency", {{0.0f, 2.0f, 150.0f, 4.0f}}}, {"SlipstreamResponse", {{0.0f, 0.0f, 1.0f, 1.0f}}},
                      {"SpeedAmplitude", {{0.0f, 0.0f, 150.0f, 0.1f}}}, {"SpeedFrequency", {{0.0f, 1.0f, 150.0f, 2.0f}}}};
        d.push_back({"cameravibration", {vib}});
        return d;
    }();
    return data;
}

uint32_t DemoCameraClassCount()
{
    return uint32_t(DemoCameraData().size()); // kDemoCameraClasses, checked by the camera tests
}

// Adds up the collections of every class: ten cameras and one for each of the other eight classes
// make 18.
uint32_t DemoCameraCollectionCount()
{
    uint32_t n = 0;
    for (const DemoCameraClass& c : DemoCameraData())
        n += uint32_t(c.collections.size());
    return n;
}

// Each loop handles one kind of value and appends nodes to a local collection, which goes to the
// writer once it is complete. The type keys are hashed once and kept in statics. Names within one
// collection should be distinct across the lists too, because the lists all end up in the same
// node list.
void AddDemoCameraCollection(VaultWriter& w, uint32_t classKey, const DemoCameraCollection& in)
{
    static const uint32_t kFloat = CamKey("float"), kInt = CamKey("int32_t"), kRef = CamKey("Attrib::RefSpec"),
                          kCurve = CamKey("Curve"), kReaction = CamKey("CameraCurveReactionRecord"),
                          kRange = CamKey("CameraSpeedRangeRecord");
    VaultCollection c;
    c.key = CamKey(in.name);
    c.classKey = classKey;
    for (const auto& [name, value] : in.floats) {
        // The node needs the float's bit pattern, not its numeric conversion: 1.0 has to be stored
        // as 0x3F800000, whereas a cast to uint32_t would give 1 and would turn 0.4 into 0.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        c.nodes.push_back({CamKey(name), bits, kFloat, kCamInlineNode});
    }
    for (const auto& [name, value] : in.ints)
        c.nodes.push_back({CamKey(name), uint32_t(value), kInt, kCamInlineNode});
    for (const auto& [name, values] : in.floatArrays)
        c.nodes.push_back({CamKey(name), CamArray(w, 4, values.data(), uint16_t(values.size())), kFloat, kCamArrayNode});
    for (const auto& [name, records] : in.reactions) {
        std::vector<uint8_t> bytes;
        for (const DemoCameraReaction& r : records) {
            // The order here is the stored order of the record: input, value and split value for
            // the low end, then the same for the high end. It has to match the order of the fields
            // in DemoCameraReaction, which Flat and Ramp fill by position.
            const float f[6] = {r.inputLow, r.valueLow, r.valueLowSplit, r.inputHigh, r.valueHigh, r.valueHighSplit};
            uint8_t e[28];
            std::memcpy(e, &r.type, 4);
            std::memcpy(e + 4, f, 24);
            bytes.insert(bytes.end(), e, e + 28);
        }
        // The count is in records, not bytes: a single reaction gives a count of 1 and an array of
        // 8 + 28 = 36 bytes.
        c.nodes.push_back({CamKey(name), CamArray(w, 28, bytes.data(), uint16_t(records.size())), kReaction, kCamArrayNode});
    }
    // A range is an array of four floats with nothing between them, so the vector's memory can be
    // copied as it stands, without packing record by record.
    for (const auto& [name, records] : in.ranges)
        c.nodes.push_back({CamKey(name), CamArray(w, 16, records.data(), uint16_t(records.size())), kRange, kCamArrayNode});
    // Even a single curve is stored as an array, which is why the outer vector exists and why the
    // node has the array flag.
    for (const auto& [name, curves] : in.curves) {
        std::vector<VaultWriter::CurveData> stored;
        for (const std::vector<float>& points : curves)
            stored.push_back(DemoStoredCurve(points));
        c.nodes.push_back({CamKey(name), w.AddCurves(stored, true), kCurve, kCamArrayNode});
    }
    // The types go under a separate key made from the curve's name, so "Curve" would give
    // "CurveType". The demo's own table leaves this list empty and writes no such node.
    for (const auto& [name, types] : in.curveTypes)
        c.nodes.push_back({CamKey(name + "Type"), CamArray(w, 4, types.data(), uint16_t(types.size())), kInt, kCamArrayNode});
    for (const auto& [name, target] : in.references) {
        // A reference is three words: class key, collection key and zero. Only hashes are stored,
        // so a misspelt name isn't noticed here, and the cameras can name cameravibration although
        // that class is written last.
        const uint32_t ref[3] = {CamKey(target.first), CamKey(target.second), 0};
        c.nodes.push_back({CamKey(name), w.AddData(ref, sizeof ref), kRef, kCamPointerNode});
    }
    w.AddCollection(c);
}

void AddDemoCameraClasses(VaultWriter& w, const std::vector<DemoCameraClass>& classes)
{
    for (const DemoCameraClass& k : classes) {
        VaultClass c;
        c.key = CamKey(k.name);
        // Leaves room beyond the collections present: ten cameras ask for 22 slots and a class
        // with a single collection for 4.
        c.collectionSlots = uint32_t(k.collections.size()) * 2 + 2;
        w.AddClass(c);
        for (const DemoCameraCollection& collection : k.collections)
            AddDemoCameraCollection(w, c.key, collection);
    }
}

// The second name of each pair must be a collection of the camera class in DemoCameraData. Two
// keys may share one, as Pov5Alt and Pov8 do with cam_chase.
const std::vector<std::pair<std::string, std::string>>& DemoCarVisualsPovs()
{
    static const std::vector<std::pair<std::string, std::string>> povs = {
        {"Pov0", "cam_bumper"}, {"Pov1", "cam_hood"},   {"Pov2", "cam_near"},  {"Pov3", "cam_far"},
        {"Pov4", "cam_high"},   {"Pov5", "cam_low"},    {"Pov5Alt", "cam_chase"}, {"Pov6", "cam_corner"},
        {"Pov7", "cam_side"},   {"Pov8", "cam_chase"}};
    return povs;
}

// Stores the references in w but only appends the nodes to the caller's list, so the collection
// that receives them must be added to the same writer; their offsets mean nothing in another one.
void AddDemoCarVisualsPovNodes(VaultWriter& w, std::vector<VaultNode>& nodes)
{
    static const uint32_t kRef = CamKey("Attrib::RefSpec"), kCamera = CamKey("camera");
    for (const auto& [key, collection] : DemoCarVisualsPovs()) {
        const uint32_t ref[3] = {kCamera, CamKey(collection), 0};
        nodes.push_back({CamKey(key), w.AddData(ref, sizeof ref), kRef, kCamPointerNode});
    }
}

} // namespace nrtools
