#pragma once
// SKDMixMap: the network the dynamic mixer builds from the mix map
// ("SOUND\MixMaps\MAPOUTPUTCIRCUIT.mxb") and runs once per frame. The map describes, per
// state-manager slot (entry), lists of mix elements: mix controls (a curve over an input, scaled),
// 3-D mix controls (distance and angle bands of a position controller, Doppler), event mix
// controls (triggered envelopes), submixes (clamped sums) and master mixes (levels written as
// volume, pitch or cut-off into the output blocks of sound objects and controllers). Every state
// of a slot gets its own instance of the slot's network.
//
// The file is read, never written: every offset, count and reference is checked against the
// image while the network is built; a map that does not fit is refused with a message. Counts
// that the network derives (the expanded number of scale inputs of a control) are kept in the
// network, not in the image. References naming an entry, instance or element that does not exist
// read a constant 0.
//
// Little-endian 32-bit words; offsets in bytes, -1 = absent:
//   header {map key, N entries, entry-table offset}; entry table: N offsets (from the file start);
//   entry {unused, mix controls, 3-D mix controls, submixes, master mixes, master output lists,
//   event mix controls} (offsets from the entry start); each element list {count < 256, three
//   header words, packed records from byte 16}; the master output lists follow one another, one
//   per master mix record: {bits 0-4 count m, bits 24-27 value type} then m output words.
#include "game/audio/objects/DMixIO.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tabrel {

// What the map asks of its owner: the state count of a manager slot and binding a DMixIO to the
// object or controller its id names.
class IMixMapOwner {
public:
    virtual ~IMixMapOwner() = default;
    virtual int GetStateCount(int slot) = 0;
    virtual bool BindIO(DMixIO* io) = 0;
};

// Reference kinds (bits 29-31 of a reference word).
enum MixRefKind : uint32_t {
    kMixRefControl = 0,
    kMixRefSubOrMaster = 1,
    kMixRefObjectInput = 2,
    kMixRefControllerInput = 3,
    kMixRef3D = 4,
    kMixRefEvent = 5,
};
// A DMixIO's identity: the reference with the input word and bits 24-28 cleared.
inline constexpr uint32_t kMixIOIdMask = 0xE0FFFFF0u;
// Instances an entry can address (bits 11-15 of a reference).
inline constexpr int kMaxMixInstances = 32;

class SKDMixMap {
public:
    static constexpr int kManagerCount = 9;

    struct Curve {
        uint32_t word = 0; // the input reference with the instance, curve type in bits 24-27
        int32_t type = 0;
        const int32_t* input = nullptr;
        int32_t linear = 0x7FFF;
        int32_t mB = 0;
    };
    struct MixCtl {
        uint32_t curve = 0;
        int32_t boost = 0;
        int32_t rangeFactor = 0;
        uint32_t scaleBegin = 0, scaleCount = 0; // the expanded scale inputs
        int32_t outMB = 0;
    };
    struct Variant {
        uint32_t words[6] = {};
    };
    struct Control3D {
        uint32_t controllerRef = 0; // kind-3 reference of the controller's input block
        int32_t* input = nullptr;   // the controller's 16 input words
        uint32_t variantBegin = 0, variantCount = 0, current = 0;
        int32_t angle = 0, attenuation = 0, linear = 0x7FFF, pitch = 0;
        float lastDistance = 1.0f, distanceChange = 1.0f;
    };
    struct EventCtl {
        uint32_t flags = 0;
        int32_t envelope = 0;
        int32_t range = 0, boost = 0, rangeFactor = 0;
        uint32_t triggerRef = 0;
        const int32_t* trigger = nullptr;
        float attackMs = 0, holdMs = 0, decayMs = 0, releaseMs = 0;
        int32_t attackCurve = 0, decayCurve = 0, releaseCurve = 0, sustain = 0;
        uint32_t scaleBegin = 0, scaleCount = 0;
        int32_t stage = 0;
        float t = 0, startTime = 0;
        int32_t startLevel = 0, outMB = 0, level = 0;
    };
    struct SubMix {
        int32_t floor = 0, ceiling = 0;
        uint32_t channelBegin = 0, channelCount = 0;
        int32_t sum = 0;
    };
    struct MasterMix {
        int32_t base = 0;
        uint32_t target = 0;
        uint32_t* block = nullptr;
        uint32_t channelBegin = 0, channelCount = 0;
        uint32_t threeDBegin = 0, threeDCount = 0;
        int32_t valueType = 0;
        uint32_t outputBegin = 0, outputCount = 0;
        int32_t level = kSilence;
    };
    static constexpr int32_t kSilence = -10000;

    SKDMixMap() = default;
    SKDMixMap(const SKDMixMap&) = delete;
    SKDMixMap& operator=(const SKDMixMap&) = delete;

    // Checks the image and builds the network for the owner's current state counts. False (with
    // the reason in `error`) when the image does not fit; the map then holds nothing.
    bool Init(const uint8_t* data, size_t size, IMixMapOwner* owner, std::string* error);
    // One frame: curves, mix controls, 3-D controls, event controls, submixes, master mixes, outputs.
    void Process(float frameTime, int mode);

    uint32_t Key() const { return mKey; }
    int EntryCount() const { return int(mEntries.size()); }
    int InstanceCount(int entry) const;
    int StateObjectCount() const; // the sum of the instance counts

    // The element of (entry, instance, index) in its list; null when it does not exist.
    const MixCtl* FindMixCtl(int entry, int instance, int index) const;
    const Control3D* Find3D(int entry, int instance, int index) const;
    const EventCtl* FindEvent(int entry, int instance, int index) const;
    const SubMix* FindSubMix(int entry, int instance, int index) const;
    const MasterMix* FindMaster(int entry, int instance, int index) const;
    // The DMixIO whose identity is `id & kMixIOIdMask`, or null.
    DMixIO* FindIO(uint32_t id);

    const std::vector<Curve>& Curves() const { return mCurves; }
    const std::vector<MasterMix>& Masters() const { return mMasters; }
    size_t IOCount() const { return mIOs.size(); }
    DMixIO* IOAt(size_t i) { return i < mIOs.size() ? &mIOs[i] : nullptr; }
    // The expanded scale-input count of a mix control or event control (kept here, never written
    // into the image).
    uint32_t ExpandedScaleCount(const MixCtl& c) const { return c.scaleCount; }
    size_t OutputBlockCount() const { return mOutputBlocks.size(); }
    int Mode() const { return mMode; }
    int PreviousMode() const { return mPreviousMode; }

private:
    struct ListInfo {
        uint32_t count = 0;
        uint32_t header1 = 0;
        std::vector<uint32_t> records; // byte offset of each record
    };
    struct EntryInfo {
        bool present = false;
        int instances = 0;
        ListInfo lists[5]; // mix controls, 3-D, submixes, masters, events
        std::vector<uint32_t> outputLists; // byte offset of each master's output list
        uint32_t base[5] = {}; // index of instance 0's first element in each element array
    };
    enum { kListMixCtl = 0, kList3D = 1, kListSubMix = 2, kListMaster = 3, kListEvent = 4 };

    void Reset();
    uint32_t Word(uint32_t offset) const;
    bool Parse(std::string* error);
    bool ParseList(uint32_t entryOffset, uint32_t relative, int which, ListInfo* list, std::string* error);
    void Instantiate();
    // The reference with its instance for a single-valued use.
    uint32_t WithInstance(uint32_t ref, int instance) const;
    // Appends the expanded references of a multi-valued use.
    void Expand(uint32_t ref, int entry, int instance, std::vector<uint32_t>* out) const;
    const int32_t* Resolve(uint32_t ref, bool channel);
    DMixIO* IOFor(uint32_t id);
    int32_t* InputOf(uint32_t ref);
    int32_t ScaleProduct(uint32_t begin, uint32_t count) const;
    void Process3D();
    void ProcessEvent(EventCtl& e);
    void Envelope(EventCtl& e, int32_t trigger);
    void WriteOutputs();

    const uint8_t* mData = nullptr;
    size_t mSize = 0;
    IMixMapOwner* mOwner = nullptr;
    uint32_t mKey = 0;
    std::vector<EntryInfo> mEntries;

    std::vector<Curve> mCurves;
    std::vector<MixCtl> mMixCtls;
    std::vector<Control3D> m3D;
    std::vector<Variant> mVariants;
    std::vector<EventCtl> mEvents;
    std::vector<SubMix> mSubMixes;
    std::vector<MasterMix> mMasters;
    // Expanded references (words until resolved) and the resolved addresses.
    std::vector<uint32_t> mScaleRefs, mChannelRefs, mThreeDRefs;
    std::vector<const int32_t*> mScale, mChannels;
    std::vector<const Control3D*> mThreeD;
    std::vector<uint32_t> mOutputWords;
    std::vector<uint32_t> mCurveRefs; // per mix control: its curve word (instance set)

    std::deque<DMixIO> mIOs;
    std::unordered_map<uint32_t, DMixIO*> mIOById;
    std::deque<std::vector<int32_t>> mInputBlocks;
    std::deque<std::vector<uint32_t>> mOutputBlocks;
    int32_t mZero = 0;
    Control3D mSilent3D; // a 3-D channel whose reference names no control

    float mFrameMs = 0.0f;
    int mMode = 0;
    int mPreviousMode = 0;
};

} // namespace Tabrel
