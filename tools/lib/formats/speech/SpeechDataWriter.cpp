/*
 * Encodes speech records as one vault class and supplies the demo's own set of records. A record
 * is split in two: a fixed layout block stored as raw data, and a list of keyed nodes that hold
 * small values directly or point to stored key arrays. The class definitions, the node list and
 * the attribute type list describe the same fields, so a change to one has to be carried through
 * the others. The demo records are derived from an ordered list of names, and that order decides
 * most of their ids.
 */
#include "formats/speech/SpeechDataWriter.h"

#include "game/core/attrib/AttribKey.h"
#include "game/speech/SpeechDataLayout.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace nrtools {

namespace {

constexpr uint8_t kDefArray = 0x01;
// Marks a field that lives in the layout block, at the offset its definition gives.
constexpr uint8_t kDefLayout = 0x02;
// An inline node carries the value itself in its data word; without this bit the word is the
// offset that AddData returned.
constexpr uint8_t kInlineNode = 0x40;
constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kNodeArray = 0x02;

// Type and field names are hashed with StringToKey, while the demo's record keys use
// StringToLowerCaseKey; the two must not be swapped.
uint32_t TypeKey(const char* name) { return Attrib::StringToKey(name); }

// Copies the bytes of v in host order, so the type of the argument decides how many are written.
// The caller must make sure that offset plus that size stays inside the buffer, since nothing is
// checked here.
template <class T>
void Put(std::vector<uint8_t>& b, uint32_t offset, T v)
{
    std::memcpy(b.data() + offset, &v, sizeof v);
}

// Gives the raw bytes of a value as a node's data word, without a numeric conversion: 1.0f becomes
// 0x3F800000, not 1. T may be at most 4 bytes wide.
template <class T>
uint32_t Bits(T v)
{
    uint32_t out = 0;
    std::memcpy(&out, &v, sizeof v);
    return out;
}

// Stores a key list as a data block and returns the node that points to it. Keys past the maximum
// are dropped, from the end of the list. Three keys make a block of 8 + 12 = 20 bytes; an empty
// list still gets a node, whose block is the 8-byte header with a count of 0.
VaultNode KeyList(VaultWriter& w, uint32_t key, const std::vector<uint32_t>& keys)
{
    const uint16_t count =
        uint16_t(keys.size() < Speech::kSpeechDataMaxKeyList ? keys.size() : Speech::kSpeechDataMaxKeyList);
    // A stored array: {capacity, count, element size, 0}, then the keys.
    const uint16_t header[4] = {count, count, 4, 0};
    std::vector<uint8_t> block(8 + size_t(count) * 4, 0);
    std::memcpy(block.data(), header, 8);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0)
        std::memcpy(block.data() + 8, keys.data(), size_t(count) * 4);
    return {key, w.AddData(block.data(), block.size()), TypeKey("uint32_t"), uint8_t(kPointerNode | kNodeArray)};
}

} // namespace

// Pairs a type name with its size in bytes. A definition or node that uses a further type needs an
// entry here too.
std::vector<std::pair<std::string, uint32_t>> SpeechDataAttributeTypes()
{
    return {{"float", 4}, {"int32_t", 4}, {"uint32_t", 4}, {"uint8_t", 1}, {"int8_t", 1}};
}

// The buffer starts zeroed, so bytes that no field covers have a fixed value and equal records
// encode to equal bytes.
std::vector<uint8_t> EncodeSpeechDataLayout(const Speech::SpeechDataRecord& r)
{
    namespace O = Speech::SpeechDataOffset;
    std::vector<uint8_t> b(Speech::kSpeechDataLayoutSize, 0);
    // Clamped to the two values the layout has room for: -1 becomes 0 and 5 becomes 2. The
    // capacity in the header stays 2 whatever the count, and an unused value is written as 0.
    const uint16_t count = uint16_t(r.distanceRangeCount < 0 ? 0 : r.distanceRangeCount > 2 ? 2 : r.distanceRangeCount);
    const uint16_t header[4] = {2, count, 4, 0};
    std::memcpy(b.data() + O::kDistanceHeader, header, 8);
    Put(b, O::kDistanceValues, count > 0 ? r.distanceRange[0] : 0.0f);
    Put(b, O::kDistanceValues + 4, count > 1 ? r.distanceRange[1] : 0.0f);
    Put(b, O::kSpeechId, r.speechId);
    Put(b, O::kMinSpeed, r.minSpeed);
    Put(b, O::kMinRepeat, r.minRepeatSeconds);
    Put(b, O::kInterruptible, r.interruptible);
    Put(b, O::kStartDelay, r.startDelaySeconds);
    Put(b, O::kLifetime, r.lifetimeSeconds);
    Put(b, O::kSentenceLifetime, r.sentenceLifetimeSeconds);
    Put(b, O::kAlways, r.always);
    Put(b, O::kPrerequisiteWindow, r.prerequisiteWindowSeconds);
    Put(b, O::kPriority, r.priority);
    return b;
}

void AddSpeechDataClass(VaultWriter& w, const std::vector<Speech::SpeechDataRecord>& records)
{
    namespace O = Speech::SpeechDataOffset;
    namespace K = Speech::SpeechDataKey;
    VaultClass cls;
    cls.key = Speech::kSpeechDataClass;
    cls.collectionSlots = VaultTableSlots(uint32_t(records.size() + 1));
    cls.layoutSize = uint16_t(Speech::kSpeechDataLayoutSize);
    // Fields flagged kDefLayout give their offset in the layout block. The others have offset 0,
    // because their values come from the nodes of the collection. The two key lists also state
    // their maximum length.
    cls.definitions = {
        {TypeKey("SpeechId"), TypeKey("int32_t"), uint16_t(O::kSpeechId), 4, 0, kDefLayout},
        {TypeKey("MinSpeed"), TypeKey("float"), uint16_t(O::kMinSpeed), 4, 0, kDefLayout},
        {TypeKey("MinRepeat"), TypeKey("float"), uint16_t(O::kMinRepeat), 4, 0, kDefLayout},
        {K::kMaxSpeed, TypeKey("float"), 0, 4, 0, 0},
        {K::kMaxCount, TypeKey("int32_t"), 0, 4, 0, 0},
        {K::kMinSilence, TypeKey("float"), 0, 4, 0, 0},
        {K::kPrerequisites, TypeKey("uint32_t"), 0, 4, uint16_t(Speech::kSpeechDataMaxKeyList), kDefArray},
        {K::kCancels, TypeKey("uint32_t"), 0, 4, uint16_t(Speech::kSpeechDataMaxKeyList), kDefArray},
        {K::kRequiresPursuingCar, TypeKey("uint8_t"), 0, 1, 0, 0},
        {K::kRequiresSpeakingActor, TypeKey("uint8_t"), 0, 1, 0, 0},
        {K::kMaxHeat, TypeKey("int8_t"), 0, 1, 0, 0},
        {K::kMinHeat, TypeKey("int8_t"), 0, 1, 0, 0},
        {K::kInterrupt, TypeKey("uint8_t"), 0, 1, 0, 0},
        {K::kRadioEffectLevel, TypeKey("uint8_t"), 0, 1, 0, 0},
        {K::kRadioEffectOn, TypeKey("uint8_t"), 0, 1, 0, 0},
        {K::kChirps, TypeKey("uint8_t"), 0, 1, 0, 0},
    };
    w.AddClass(cls);
    for (const Speech::SpeechDataRecord& r : records) {
        VaultCollection c;
        c.key = r.key;
        c.classKey = Speech::kSpeechDataClass;
        c.hasLayout = true;
        const std::vector<uint8_t> layout = EncodeSpeechDataLayout(r);
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        // Values wider than a byte go through Bits, so a float keeps its bit pattern; passing the
        // float itself would convert it to a whole number.
        c.nodes.push_back({K::kMaxSpeed, Bits(r.maxSpeed), TypeKey("float"), kInlineNode});
        c.nodes.push_back({K::kMaxCount, Bits(r.maxCount), TypeKey("int32_t"), kInlineNode});
        c.nodes.push_back({K::kMinSilence, Bits(r.minSilenceSeconds), TypeKey("float"), kInlineNode});
        c.nodes.push_back(KeyList(w, K::kPrerequisites, r.prerequisites));
        c.nodes.push_back(KeyList(w, K::kCancels, r.cancels));
        c.nodes.push_back({K::kRequiresPursuingCar, r.requiresPursuingCar, TypeKey("uint8_t"), kInlineNode});
        c.nodes.push_back({K::kRequiresSpeakingActor, r.requiresSpeakingActor, TypeKey("uint8_t"), kInlineNode});
        // The cast to uint8_t stops sign extension: a heat of -1 is stored as 0xFF, not
        // 0xFFFFFFFF.
        c.nodes.push_back({K::kMaxHeat, uint8_t(r.maxHeat), TypeKey("int8_t"), kInlineNode});
        c.nodes.push_back({K::kMinHeat, uint8_t(r.minHeat), TypeKey("int8_t"), kInlineNode});
        c.nodes.push_back({K::kInterrupt, r.interrupt, TypeKey("uint8_t"), kInlineNode});
        c.nodes.push_back({K::kRadioEffectLevel, r.radioEffectLevel, TypeKey("uint8_t"), kInlineNode});
        c.nodes.push_back({K::kRadioEffectOn, r.radioEffectOn, TypeKey("uint8_t"), kInlineNode});
        c.nodes.push_back({K::kChirps, r.chirps, TypeKey("uint8_t"), kInlineNode});
        w.AddCollection(c);
    }
}

// Build comes last, once the database, the class and its collections have been added to the
// writer.
std::vector<uint8_t> WriteSpeechDataVaultPack(const std::vector<Speech::SpeechDataRecord>& records)
{
    VaultWriter w("db");
    w.AddDatabase(4, 64, SpeechDataAttributeTypes());
    AddSpeechDataClass(w, records);
    return WriteVaultPack({{"db", w.Build()}});
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Inserting, removing or moving a name shifts the ids of the lines numbered after it; a
// new name at the end leaves the existing ids alone.
const std::vector<std::string>& DemoSpeechLines()
{
    // The lines the demo's police radio says.
    static const std::vector<std::string> kLines = {
        "Acknowledge", "AnticipateFail", "AnticipateSuccess", "Arrest", "AttmptVehStp", "BUArrives",
        "BUReminder", "Bailout", "Bullhorn", "CallForBU", "CallForEV", "CallForRB", "CallForRB_sub",
        "CallForSwarming", "DamagedCar", "DirectionHigh", "Disp911Report", "Disp911WW", "DispArrestReply",
        "DispBackupReply", "DispBackupUpdate", "DispBreakAway", "DispEVReply", "DispFBIHandoff", "DispGoAhead",
        "DispLocalLvl", "DispLocalNoComply", "DispNegHandoffRep", "DispPursEscGen", "DispPursuitEscalation",
        "DispPursuitUpdate", "DispRBReply", "DispRBUpdate", "DispSubRB", "DispTimeExpired", "DispVehDescrip",
        "DriverHistory", "ExtraRBAverted", "ExtraRBEngage", "FBIEngage", "FBIHandoffRep", "FBINoComply",
        "FocusChange", "HeatJump", "HeliLostRep", "HeliSpotter", "HeliSwarming", "InitPursuit", "InitStrategy",
        "InitialCallForBU", "IntentToRam", "Interrupt", "InterruptRam", "InterruptRamHigh", "InterruptRam_RE",
        "InterruptRam_HO", "InterruptRam_SS", "InterruptRam_TB", "LocationReport", "LostSuspect", "LostVisual",
        "LostVisualHeli", "NegFBIHandoffRep", "NegativeBUReply", "NegativeRBReply", "PossibleSuspect",
        "PrimaryEngage", "PursuitApproaching", "PursuitUpdateRep", "QuadrentForming", "RBApproach",
        "RBAverted", "RBEngage", "RBPosition", "RBReminder", "RBWarning", "ReInitPursuit", "SelfStrategy",
        "Spotted", "SpotterReply", "SpotterWanted", "StrategyExecute", "StrategyReset", "SuspectBehaviour",
        "SuspectConfirmed", "SuspectGone", "SuspectOutrun", "SwarmingReply", "SwarmingReplyFollow",
        "Unit911Reply", "UnitBUReply", "UnitDisabled", "VehRepNoClr", "VehicleReport", "WrongSuspect",
        "WrongWay",
        // The observer's and the chatter's lines, and the helicopter's own.
        "BullhornArrest", "CollisionWorld", "CollWorld_Civi", "CollWorld_Flip", "CollWorld_Spin", "CollWorld_Air",
        "DispFBIPursLenRep", "DispPursLenRep", "FBIPursuitLength", "FBIPursuitLengthRep", "OffroadMoment",
        "PursuitLength", "PursuitLengthRep", "SuspectUTurn", "HeliBailout", "HeliIntentToBail", "HeliQuadrent",
        "HeliQuadrentMoving",
        // The unit's question after a 911 report.
        "MoreDetails",
    };
    return kLines;
}

std::vector<Speech::SpeechDataRecord> DemoSpeechData()
{
    const std::vector<std::string>& kLines = DemoSpeechLines();
    // The ids the radio asks about by number.
    const std::map<std::string, int32_t> fixed = {
        {"CallForEV", 66},         {"CallForBU", 67},       {"CallForSwarming", 73}, {"CallForRB", 76},
        {"InitialCallForBU", 161}, {"DispPursuitUpdate", 379}, {"BullhornArrest", 222}, {"LocationReport", 158},
        {"PursuitLength", 337},    {"FBIPursuitLength", 352}, {"PursuitUpdateRep", 100},
    };
    // Collecting the fixed ids first keeps the running number from handing one out before its own
    // line is reached.
    std::set<int32_t> taken;
    for (const auto& f : fixed)
        taken.insert(f.second);
    std::vector<Speech::SpeechDataRecord> out;
    int32_t next = 0;
    for (const std::string& name : kLines) {
        Speech::SpeechDataRecord r;
        r.key = Attrib::StringToLowerCaseKey(name.c_str());
        auto f = fixed.find(name);
        if (f != fixed.end()) {
            r.speechId = f->second;
        } else {
            // Skips reserved ids: after 65 the next free number is 68, since 66 and 67 are fixed.
            // Numbers already given out need no entry in the set, because the counter only moves
            // forward.
            while (taken.count(next))
                ++next;
            r.speechId = next++;
        }
        // The two 911 report lines carry the ids whose end the radio's observer takes for a 911
        // call (102 and 403); the line the numbering gives 102 takes the report's own number, so
        // every other line keeps its id.
        if (name == "Disp911Report")
            r.speechId = 102;
        else if (name == "Disp911WW")
            r.speechId = 403;
        else if (r.speechId == 102)
            r.speechId = 12;
        r.priority = 10;
        r.minRepeatSeconds = 8.0f;
        r.lifetimeSeconds = 10.0f;
        r.radioEffectOn = 1;
        r.radioEffectLevel = 5;
        // The dispatcher's lines are framed by radio chirps.
        r.chirps = name.rfind("Disp", 0) == 0 ? 1 : 0;
        out.push_back(r);
    }
    return out;
}

} // namespace nrtools
