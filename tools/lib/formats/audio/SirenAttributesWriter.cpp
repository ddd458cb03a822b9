/*
 * Builds the siren attribute class and its collections in a vault. Two field tables drive both the
 * class definitions and the bytes of each layout block, so a field's key, type and offset stay in
 * step between them. The pack function sets up the database and its types, then AddSirenClass adds
 * the class, three fixed collections and one collection per sequence. Values are copied in the
 * byte order of the machine that runs the writer.
 */
#include "formats/audio/SirenAttributesWriter.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"

#include <cstring>

namespace nrtools {

namespace {

// The first two values flag a definition as a stored array or as a field inside the layout block;
// the next two are combined into the flags of a collection's node.
constexpr uint8_t kSirenDefArray = 0x01;
constexpr uint8_t kSirenDefLayout = 0x02;
constexpr uint8_t kSirenPointerNode = 0x00;
constexpr uint8_t kSirenNodeArray = 0x02;
// Serves both as the capacity in the array definition and as the limit on the steps written for
// one sequence.
constexpr uint16_t kSirenMaxSteps = 16;
constexpr const char* kSirenStepType = "Sound::SirenStep";

uint32_t SirenKey(const char* name) { return Attrib::StringToKey(name); }

// Ties a record member to its place in the layout. The function returns the member's address,
// which lets floats and int32 values share one table and one 4-byte copy; the address is good only
// as long as the record lives.
struct SirenField {
    const char* name;
    uint16_t offset;
    const char* type;
    const void* (*value)(const Sound::SirenRecord& r);
};
// The member's own spelling becomes the attribute name, which is then hashed into its key.
// Renaming a member of Sound::SirenRecord therefore changes the key written to the vault.
#define NR_SIREN_FIELD(member, offset, type) \
    {#member, offset, type, [](const Sound::SirenRecord& r) -> const void* { return &r.member; }}
// Offsets rise by 4 without gaps, from 0x68 to a last field that ends at 0xAC. The layout size
// must reach at least that far, since the copy loop has no bounds check.
const SirenField kSirenFields[] = {
    NR_SIREN_FIELD(closeStartDistance, 0x68, "float"), NR_SIREN_FIELD(audibleDistance, 0x6C, "float"),
    NR_SIREN_FIELD(wailSpeed, 0x70, "float"),          NR_SIREN_FIELD(priority5MinTime, 0x74, "float"),
    NR_SIREN_FIELD(priority5MaxTime, 0x78, "float"),   NR_SIREN_FIELD(priority4MinTime, 0x7C, "float"),
    NR_SIREN_FIELD(priority4MaxTime, 0x80, "float"),   NR_SIREN_FIELD(wailMinTime, 0x84, "float"),
    NR_SIREN_FIELD(wailMaxTime, 0x88, "float"),        NR_SIREN_FIELD(yelpMinTime, 0x8C, "float"),
    NR_SIREN_FIELD(yelpMaxTime, 0x90, "float"),        NR_SIREN_FIELD(fadeNearDistance, 0x94, "float"),
    NR_SIREN_FIELD(fadeFarDistance, 0x98, "float"),    NR_SIREN_FIELD(maxWailing, 0x9C, "int32_t"),
    NR_SIREN_FIELD(maxYelping, 0xA0, "int32_t"),       NR_SIREN_FIELD(maxPriority, 0xA4, "int32_t"),
    NR_SIREN_FIELD(copsAndRobbersNearDistance, 0xA8, "float"),
};
#undef NR_SIREN_FIELD

// The music logic's tuning in the same layout (the layout then ends at 0xEC).
constexpr uint16_t kMusicLayoutEnd = 0xEC;
// The member pointer is typed float, which is why the class definitions can use the "float" type
// for each of these fields.
struct MusicField {
    const char* name;
    uint16_t offset;
    float Sound::MusicTuning::*member;
};
// These offsets lie below 0x68 or from 0xB4 up, clear of the siren fields. The gaps between them
// get no definition and stay zero in the layout. The last field, 0xE8 plus 4 bytes, ends exactly
// at kMusicLayoutEnd.
const MusicField kMusicFields[] = {
    {"MusicSpeedSmoothing", 0x04, &Sound::MusicTuning::speedSmoothing},
    {"MusicCopSmoothing", 0x08, &Sound::MusicTuning::copSmoothing},
    {"MusicHighMinTime", 0x14, &Sound::MusicTuning::highMinTime},
    {"MusicHighToNormalTime", 0x18, &Sound::MusicTuning::highToNormalTime},
    {"MusicLowToNormalTime", 0x1C, &Sound::MusicTuning::lowToNormalTime},
    {"MusicNormalMinTime", 0x2C, &Sound::MusicTuning::normalMinTime},
    {"MusicOutrunMinTime", 0x34, &Sound::MusicTuning::outrunMinTime},
    {"MusicSafeToUnsafeTime", 0x3C, &Sound::MusicTuning::safeToUnsafeTime},
    {"MusicUnsafeToSafeTime", 0x44, &Sound::MusicTuning::unsafeToSafeTime},
    {"MusicPursuitStartDelay", 0x4C, &Sound::MusicTuning::pursuitStartDelay},
    {"MusicChaseLowMinTime", 0xB4, &Sound::MusicTuning::chaseLowMinTime},
    {"MusicChaseLowToMediumTime", 0xB8, &Sound::MusicTuning::chaseLowToMediumTime},
    {"MusicChaseMediumMinTime", 0xC4, &Sound::MusicTuning::chaseMediumMinTime},
    {"MusicChaseMediumToHighTime", 0xC8, &Sound::MusicTuning::chaseMediumToHighTime},
    {"MusicChaseLowHealth", 0xD4, &Sound::MusicTuning::chaseLowHealth},
    {"MusicChaseMediumHealth", 0xD8, &Sound::MusicTuning::chaseMediumHealth},
    {"MusicBattleHighToMediumTime", 0xDC, &Sound::MusicTuning::battleHighToMediumTime},
    {"MusicBattleMediumToLowTime", 0xE0, &Sound::MusicTuning::battleMediumToLowTime},
    {"MusicBattleHighToFreakyTime", 0xE4, &Sound::MusicTuning::battleHighToFreakyTime},
    {"MusicBattleFreakyToHighTime", 0xE8, &Sound::MusicTuning::battleFreakyToHighTime},
};

// Used for the class's declared size and for the blocks themselves, so the two agree as long as
// the same music argument reaches both.
uint16_t SirenLayoutSize(const Sound::MusicTuning* music)
{
    return music != nullptr ? kMusicLayoutEnd : uint16_t(Sound::SirenRecord::kLayoutEnd);
}

uint32_t AddSirenLayout(VaultWriter& w, const Sound::SirenRecord& record, const Sound::MusicTuning* music)
{
    // Starting from zeros gives the bytes that no field covers a fixed value.
    std::vector<uint8_t> layout(SirenLayoutSize(music), 0);
    for (const SirenField& f : kSirenFields)
        std::memcpy(layout.data() + f.offset, f.value(record), 4);
    if (music != nullptr)
        for (const MusicField& f : kMusicFields)
            std::memcpy(layout.data() + f.offset, &(music->*f.member), 4);
    return w.AddData(layout.data(), layout.size());
}

// Stores a layout block of its own for the collection and leaves the node list to the caller; the
// sequence loop appends its step array before adding the collection.
VaultCollection SirenCollection(VaultWriter& w, uint32_t key, uint32_t parentKey, const Sound::SirenRecord& record,
                                const Sound::MusicTuning* music)
{
    VaultCollection c;
    c.key = key;
    c.classKey = Sound::kSirenClass;
    c.parentKey = parentKey;
    c.hasLayout = true;
    c.layoutOffset = AddSirenLayout(w, record, music);
    return c;
}

} // namespace

// The 8 is the byte size of one step. It has to match the element size in the array definition,
// the array header and the step copy.
std::vector<std::pair<std::string, uint32_t>> SirenAttributeTypes() { return {{kSirenStepType, 8}}; }

// Each minimum is below its maximum and the near fade distance below the far one; keep that order
// when tuning.
Sound::SirenRecord DemoSirenRecord()
{
    Sound::SirenRecord r;
    r.closeStartDistance = 40.0f;
    r.audibleDistance = 400.0f;
    r.wailSpeed = 35.0f;
    r.priority5MinTime = 1.0f;
    r.priority5MaxTime = 3.0f;
    r.priority4MinTime = 1.5f;
    r.priority4MaxTime = 4.0f;
    r.wailMinTime = 3.0f;
    r.wailMaxTime = 9.0f;
    r.yelpMinTime = 2.0f;
    r.yelpMaxTime = 6.0f;
    r.fadeNearDistance = 30.0f;
    r.fadeFarDistance = 300.0f;
    r.maxWailing = 3;
    r.maxYelping = 3;
    r.maxPriority = 1;
    r.copsAndRobbersNearDistance = 60.0f;
    return r;
}

// The low health threshold, 0.3, stays below the medium one, 0.6.
Sound::MusicTuning DemoMusicTuning()
{
    Sound::MusicTuning t;
    t.speedSmoothing = 0.9f;
    t.copSmoothing = 0.9f;
    t.highMinTime = 4.0f;
    t.highToNormalTime = 8.0f;
    t.lowToNormalTime = 6.0f;
    t.normalMinTime = 4.0f;
    t.outrunMinTime = 4.0f;
    t.safeToUnsafeTime = 6.0f;
    t.unsafeToSafeTime = 6.0f;
    t.pursuitStartDelay = 0.5f;
    t.chaseLowMinTime = 4.0f;
    t.chaseLowToMediumTime = 8.0f;
    t.chaseMediumMinTime = 4.0f;
    t.chaseMediumToHighTime = 8.0f;
    t.chaseLowHealth = 0.3f;
    t.chaseMediumHealth = 0.6f;
    t.battleHighToMediumTime = 6.0f;
    t.battleMediumToLowTime = 6.0f;
    t.battleHighToFreakyTime = 10.0f;
    t.battleFreakyToHighTime = 6.0f;
    return t;
}

void AddSirenClass(VaultWriter& w, const Sound::SirenRecord& record, const std::vector<SirenSequenceSpec>& sequences,
                   const Sound::MusicTuning* music)
{
    VaultClass cls;
    cls.key = Sound::kSirenClass;
    // The 3 stands for the default collection and the two parents added below, so five sequences
    // ask for a table for 8 collections. Adding another fixed collection means raising it.
    cls.collectionSlots = VaultTableSlots(uint32_t(3 + sequences.size()));
    cls.layoutSize = SirenLayoutSize(music);
    for (const SirenField& f : kSirenFields)
        cls.definitions.push_back({SirenKey(f.name), SirenKey(f.type), f.offset, 4, 0, kSirenDefLayout});
    // Without music tuning, these keys are left undefined and the layout is the shorter one.
    if (music != nullptr)
        for (const MusicField& f : kMusicFields)
            cls.definitions.push_back({SirenKey(f.name), SirenKey("float"), f.offset, 4, 0, kSirenDefLayout});
    cls.definitions.push_back(
        {Sound::kSirenStepArray, SirenKey(kSirenStepType), 0, 8, kSirenMaxSteps, kSirenDefArray});
    w.AddClass(cls);

    // Builds the tree from the top: the default collection has parent key 0, the two parents hang
    // under it, and each sequence names its own parent by key, which is written as given.
    w.AddCollection(SirenCollection(w, Attrib::kDefaultCollectionKey, 0, record, music));
    w.AddCollection(SirenCollection(w, Sound::kSirenFarStartParent, Attrib::kDefaultCollectionKey, record, music));
    w.AddCollection(SirenCollection(w, Sound::kSirenTransitionParent, Attrib::kDefaultCollectionKey, record, music));
    for (const SirenSequenceSpec& s : sequences) {
        VaultCollection c = SirenCollection(w, s.key, s.parentKey, record, music);
        // Steps past the sixteenth are dropped: 20 steps give a count of 16 and a block of 8 + 16
        // * 8 = 136 bytes. An empty sequence still gets a block, holding just the 8-byte header.
        const uint16_t count = uint16_t(s.steps.size() < kSirenMaxSteps ? s.steps.size() : kSirenMaxSteps);
        // A stored array: {capacity, count, element size, 0}, then the steps.
        const uint16_t header[4] = {count, count, 8, 0};
        std::vector<uint8_t> block(8 + size_t(count) * 8, 0);
        std::memcpy(block.data(), header, 8);
        // The steps are copied as they lie in memory, so Sound::SirenStep must stay a plain 8-byte
        // struct. The test skips the copy for an empty vector, whose data pointer may be null.
        if (count > 0)
            std::memcpy(block.data() + 8, s.steps.data(), size_t(count) * 8);
        c.nodes.push_back({Sound::kSirenStepArray, w.AddData(block.data(), block.size()), SirenKey(kSirenStepType),
                           uint8_t(kSirenPointerNode | kSirenNodeArray)});
        w.AddCollection(c);
    }
}

std::vector<uint8_t> WriteSirenVaultPack(const Sound::SirenRecord& record, const std::vector<SirenSequenceSpec>& sequences,
                                         const Sound::MusicTuning* music)
{
    VaultWriter w("db");
    // The field tables name float and int32_t, so both must be listed next to the step type.
    std::vector<std::pair<std::string, uint32_t>> types{{"float", 4}, {"int32_t", 4}};
    for (const auto& t : SirenAttributeTypes())
        types.push_back(t);
    w.AddDatabase(4, 64, types);
    AddSirenClass(w, record, sequences, music);
    return WriteVaultPack({{"db", w.Build()}});
}

} // namespace nrtools
