#pragma once
// The static type records of the sound object graph and the three registration lists the
// factories choose from. Every concrete state, sound object and controller class has one record
// (never freed) carrying its manager slot, its type index (or, for states, its state key), its
// create flag, its class name, the record of its base class and a create function.
//
// Sound ids (32 bits): kind in bits 29-31 (2 sound object, 3 or 4 controller), manager slot in
// bits 16-23, state index in bits 11-15, type index in bits 4-10.
#include <cstdint>
#include <vector>

class AudioMemBase;
struct SndTypeInfo;

// Allocates the class on the audio heap (from the top of the pool when the create flag is
// non-zero) with its class name as tag, constructs it and returns it, or null when the allocation
// fails. The record passed is the one the factory chose, so one class can serve several records.
using SndCreateFunc = AudioMemBase* (*)(int createFlag, const SndTypeInfo* record);

struct SndTypeInfo {
    uint32_t code = 0;                   // bits 16-23 slot; 4-15 type index (states: 0-15 key); 24-27 create flag
    const char* name = "";
    const SndTypeInfo* parent = nullptr; // the base class's record
    SndCreateFunc create = nullptr;

    int Slot() const { return static_cast<int>((code >> 16) & 0xFF); }
    int TypeIndex() const { return static_cast<int>((code >> 4) & 0xFFF); }
    int Key() const { return static_cast<int>(code & 0xFFFF); }
    int CreateFlag() const { return static_cast<int>((code >> 24) & 0xF); }
    // True when this record is found by following `other`'s parent records (never itself). The
    // walk is bounded, so a malformed chain that loops answers false.
    bool IsAncestorOf(const SndTypeInfo* other) const;
};

constexpr uint32_t SndObjectCode(int slot, int typeIndex, int createFlag = 0)
{
    return (static_cast<uint32_t>(createFlag & 0xF) << 24) | (static_cast<uint32_t>(slot & 0xFF) << 16) |
           (static_cast<uint32_t>(typeIndex & 0xFFF) << 4);
}
constexpr uint32_t SndStateCode(int slot, int key, int createFlag = 0)
{
    return (static_cast<uint32_t>(createFlag & 0xF) << 24) | (static_cast<uint32_t>(slot & 0xFF) << 16) |
           static_cast<uint32_t>(key & 0xFFFF);
}

namespace SoundId {
constexpr uint32_t kKindObject = 2;
constexpr uint32_t kKindController = 3;
constexpr uint32_t kKindController2 = 4;

// ((managerSlot x 32 + stateIndex) x 128 + typeIndex) x 16, without kind bits.
constexpr uint32_t Make(int managerSlot, int stateIndex, int typeIndex)
{
    return ((static_cast<uint32_t>(managerSlot & 0xFF) * 32u + static_cast<uint32_t>(stateIndex & 0x1F)) * 128u +
            static_cast<uint32_t>(typeIndex & 0x7F)) * 16u;
}
constexpr uint32_t WithKind(uint32_t id, uint32_t kind) { return (id & 0x1FFFFFFFu) | (kind << 29); }
constexpr uint32_t Kind(uint32_t id) { return id >> 29; }
constexpr int Slot(uint32_t id) { return static_cast<int>((id >> 16) & 0xFF); }
constexpr int StateIndex(uint32_t id) { return static_cast<int>((id >> 11) & 0x1F); }
constexpr int TypeIndex(uint32_t id) { return static_cast<int>((id >> 4) & 0x7F); }
} // namespace SoundId

// The three lists, in registration order (the factories search from the first). Appending the
// same record twice keeps both entries, as the lists do.
class SndTypeRegistry {
public:
    enum List : int { kStates = 0, kObjects = 1, kControllers = 2, kListCount = 3 };

    static void Append(List list, const SndTypeInfo* record);
    static void Clear(List list);
    static void ClearAll();
    static const std::vector<const SndTypeInfo*>& Records(List list);
};

// The sound load stage's registration: `UnregisterSoundTypes` empties the three lists;
// `RegisterSoundStateTypes` fills the state list (9 classes) and `RegisterSoundTypes` the object
// (30) and controller (33) lists, in the game's order. Until a class's own sound is built, its
// record creates a plain object of that class name that asks for the controllers the
// class is known to need and plays nothing.
void UnregisterSoundTypes();
void RegisterSoundStateTypes();
void RegisterSoundTypes();
// The three steps of the load stage in order.
void ReloadSoundTypes();
