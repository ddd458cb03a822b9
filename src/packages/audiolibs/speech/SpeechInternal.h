#pragma once
// Internals shared by the scheduler and the sentence builder: readers of the stored layouts
// (checked once when the data is handed over), the global state, requests and the builder's entry
// points.
#include "packages/audiolibs/speech/SpeechSched.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace SpeechSched::detail {

inline uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
constexpr size_t Aligned(size_t n) { return (n + 3) & ~size_t(3); }

// Bank header fields.
constexpr size_t kBankHeaderSize = 0x18;
constexpr size_t kBindingRecordSize = 32;
inline uint16_t DefinitionCount(const uint8_t* bank) { return U16(bank + 0x10); }
inline uint8_t BankVariableCount(const uint8_t* bank) { return bank[0x12]; }
inline uint8_t* BankVariables(uint8_t* bank) { return bank + kBankHeaderSize + Aligned(2 * size_t(DefinitionCount(bank))); }
inline const uint8_t* DefinitionAt(const uint8_t* bank, int i) { return bank + 4 * size_t(U16(bank + kBankHeaderSize + 2 * i)); }

// Definition flags.
constexpr uint8_t kFlagKeepOnNewer = 0x04;
constexpr uint8_t kFlagVariants = 0x08;
constexpr uint8_t kFlagFollowList = 0x10;
constexpr uint8_t kFlagServiceNow = 0x20;

// A request definition decoded from its stored fields (offsets from the definition's start).
struct Definition {
    const uint8_t* base = nullptr;
    uint16_t id = 0;
    uint16_t maxAge = 0;
    uint16_t priority = 0;
    uint8_t templates = 0;
    uint8_t triples = 0;
    uint8_t repeatLimit = 0;
    uint8_t conditions = 0;
    int8_t threshold = 0;
    uint8_t flags = 0;
    int8_t values = 0; // N
    size_t nb = 0;     // bytes of one template's variable bit row
    size_t triplesAt = 0, requiredAt = 0, relevanceAt = 0, conditionsAt = 0, variantsAt = 0, followAt = 0;

    const uint8_t* Template(int i) const { return base + 4 * size_t(U16(base + 0x0C + 2 * i)); }
    const uint8_t* Triple(int i) const { return base + triplesAt + 3 * size_t(i); }
    const uint8_t* Condition(int i) const { return base + conditionsAt + 3 * size_t(i); }
    uint8_t FollowCount() const { return (flags & kFlagFollowList) ? base[followAt] : 0; }
    uint16_t Follow(int i) const { return U16(base + followAt + 2 + 2 * size_t(i)); }
    bool Follows(uint16_t id) const;
};
Definition DecodeDefinition(const uint8_t* definition);

// Template fields.
inline uint32_t TemplateWeight(const uint8_t* t) { return uint32_t(t[0] & 0x1F) << (2 * (t[0] >> 5)); }
inline int TemplateSlots(const uint8_t* t) { return t[2] >> 2; }
inline int TemplateMode(const uint8_t* t) { return t[2] & 3; }
inline int TemplateWords(const uint8_t* t) { return t[3]; }
inline const uint8_t* TemplateSlot(const uint8_t* t, int i) { return t + 4 * size_t(t[8 + i]); }
inline uint32_t TemplateConditionMask(const uint8_t* t, int i) { return U32(t + 8 + Aligned(TemplateSlots(t)) + 4 * size_t(i)); }

// Slot and slot-condition fields.
constexpr uint8_t kSourceNone = 0;
constexpr uint8_t kSourceSetter = 0xFE;
constexpr uint8_t kSourceVariable = 0xFF;
constexpr uint8_t kNone = 0xFF;
inline uint16_t SlotSetId(const uint8_t* s) { return U16(s); }
inline uint8_t SlotValueIndex(const uint8_t* s) { return s[2]; }
inline uint8_t SlotLookup(const uint8_t* s) { return s[3]; }
inline int SlotConditions(const uint8_t* s) { return int8_t(s[4]); }
struct SlotCondition {
    uint32_t allowed;
    uint8_t source;
    uint8_t report;
    uint8_t variable;
    bool TemplateVariable() const { return variable != kNone && (variable & 0x80); }
    bool BankVariable() const { return !(variable & 0x80); }
    bool FromRequest() const { return source != kSourceNone && source != kSourceSetter && source != kSourceVariable; }
};
inline SlotCondition SlotConditionAt(const uint8_t* s, int j)
{
    const uint8_t* c = s + 8 + 8 * size_t(j);
    return SlotCondition{U32(c), c[4], c[5], c[6]};
}

// A phrase set decoded from its stored fields; the offsets are from the set's start.
struct PhraseSet {
    uint8_t* base = nullptr;
    uint16_t id = 0;
    bool partitioned = false;
    uint8_t v = 0; // condition bytes per item
    uint8_t n = 0; // items
    uint32_t key = 0;
    uint8_t h = 0; // history length
    uint32_t unit = 256;
    uint16_t endPosition = 0;
    uint16_t forcedVariants = 0;
    size_t masksAt = 0, partitionsAt = 0, historyAt = 0, forcedAt = 0, size = 0;

    uint16_t Position(int k) const { return uint16_t(base[0x10 + size_t(k) * (v + 2)] << 8 | base[0x11 + size_t(k) * (v + 2)]); }
    uint16_t Next(int k) const { return k + 1 < n ? Position(k + 1) : endPosition; }
    uint8_t ConditionByte(int k, int j) const { return base[0x12 + size_t(k) * (v + 2) + j]; }
    uint32_t Mask(int j) const { return U32(base + masksAt + 4 * size_t(j)); }
    bool ForcingAllowed() const { return forcedVariants != 0xFFFF; }
    bool Available(int k) const { return !partitioned || (base[partitionsAt + 1 + k / 8] >> (k % 8) & 1); }
    bool ForcedAllows(int k, int f) const
    {
        const size_t bit = size_t(k) + size_t(n) * size_t(f);
        return base[forcedAt + bit / 8] >> (bit % 8) & 1;
    }
    int Age(int k) const;
    void AddToHistory(int k);
};
// Decodes the set; false when its fields leave `size` bytes or do not hold together.
bool DecodePhraseSet(uint8_t* set, size_t size, PhraseSet* out);
// Decodes a set already checked by DecodePhraseSet.
PhraseSet PhraseSetOf(const TableEntry& entry);

// Checks a whole bank (header, definitions, templates, slots, conditions, follow lists, message
// bindings) against its size.
bool CheckBank(const uint8_t* bank, size_t size);

// Requests: [value count][key][values...], allocated with the client allocator. Callbacks get the
// address of the key.
uint32_t* NewRequest(uint32_t key, int count, const int32_t* values);
void FreeRequest(uint32_t* request);
inline uint32_t* RequestKeyAddress(uint32_t* request) { return request + 1; }
inline uint32_t RequestKey(const uint32_t* request) { return request[1]; }
// Request value `index` (1-based); 0 for index 0 and indices past the values the request holds.
inline int32_t RequestValue(const uint32_t* request, int index)
{
    return index >= 1 && uint32_t(index) <= request[0] ? int32_t(request[1 + index]) : 0;
}

// A registered bank.
struct Bank {
    uint8_t* header = nullptr;
    size_t size = 0;
    int channel = 0;
};

struct SlotRecord {
    int32_t handle = -1;
    int32_t forced = -1;
    int16_t position = -1;
    uint16_t item = 0;
};

struct Sentence {
    const uint8_t* definition = nullptr;
    const uint8_t* templ = nullptr;
    int templateNumber = 0;
    bool ready = false;
    int slotCount = 0;
    uint32_t* request = nullptr; // owned copy: key and the definition's N values
    int bank = -1;
    SlotRecord slots[kMaxSlots];
};

struct Row {
    uint32_t time = 0;
    uint16_t sequence = 0;
    uint8_t active = 0;
    uint8_t channel = 0xFF;
    const uint8_t* definition = nullptr;
    uint32_t* request = nullptr;
};

struct Channel {
    int32_t pending = 0;
    int32_t currentRow = -1;
    uint32_t lastKey = 0xFFFF;
    uint32_t repeatCount = 0;
    Sentence sentence;
};

struct HistoryEntry {
    int16_t value = -1;
    int16_t key = -1;
};

struct Globals {
    State state{};
    AllocateFunction allocate = nullptr;
    FreeFunction free = nullptr;
    PlayCallback play = nullptr;
    VariableQuery query = nullptr;
    VariableReport report = nullptr;
    FilterCallback filter = nullptr;
    RetryCallback retry = nullptr;
    uint32_t seed = 0;
    int32_t bytesPerSecond = 0;
    Bank banks[kChannels];
    Row rows[kRows];
    Channel channels[kChannels];
    uint32_t lastAcceptedTime = 0;
    uint16_t sequence = 0;
    bool postGuard = false;
    bool serviceGuard = false;
    uint32_t random[6] = {};
    HistoryEntry history[32];
    int historyIndex = 0;
};
Globals& G();

// Finds the registered bank of a key (-1 none) and, in it, the definition of the key's id (null).
int FindBank(uint32_t key);
const uint8_t* FindDefinition(int bank, uint16_t id);

// Sentence building (the scheduler's side of it).
void ClearTableState();
void ClearRandomHistory();
void ClearSentence(Sentence& s);
// Builds a sentence for the request into its channel: 1 built, 0 nothing, -1 no templates.
int Build(const uint32_t* request);
// Reports and plays the channel's ready sentence; false when a phrase set is gone.
void PlaySentence(int channel);

} // namespace SpeechSched::detail
