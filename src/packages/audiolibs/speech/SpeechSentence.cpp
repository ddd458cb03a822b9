// Sentence building: the phrase-set table, the random generator with its no-repeat history, the
// checks of stored banks and phrase sets, and the build of a sentence from a request (templates,
// variables, conditions, slots, candidates, choices), its report and its parts.
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/audiolibs/speech/SpeechInternal.h"

#include <algorithm>
#include <iterator>

namespace SpeechSched {
namespace detail {
namespace {

// Combinations tried for a template with variable words before it fails: the odometer over every
// slot's candidates can otherwise run for ever (up to 255 candidates in each of 12 slots).
constexpr uint32_t kMaxCombinations = 1u << 16;
// A backstop only: a pass without progress ends the search, and each other pass resolves at least
// one of at most 12 slots.
constexpr int kMaxPasses = 200;

TableEntry* Table() { return G().state.table; }

// Binary search of the table by id alone, probing (low + high) / 2; the first probed entry with
// the id, or -1.
int FindById(uint16_t id)
{
    // Sets may share an id under different keys, and the table size then decides which is found:
    // with ids 5, 5, 5, 9 the first probe is position 1. An empty table skips the loop, so a null
    // table is not read.
    int low = 0;
    int high = G().state.count - 1;
    while (low <= high) {
        const int probe = (low + high) / 2;
        const uint16_t probed = U16(Table()[probe].set);
        if (probed == id)
            return probe;
        if (probed < id)
            low = probe + 1;
        else
            high = probe - 1;
    }
    return -1;
}

// The sort order of the table: id first, then key. AddRequest inserts by it and both lookups
// depend on it.
bool Less(uint16_t aId, uint32_t aKey, uint16_t bId, uint32_t bKey)
{
    return aId != bId ? aId < bId : aKey < bKey;
}

// Lower bound of (id, key) in the table.
int LowerBound(uint16_t id, uint32_t key)
{
    // Gives the place where the pair is or would be inserted, which is the count when every entry
    // sorts before it.
    int low = 0;
    int high = G().state.count;
    while (low < high) {
        const int mid = (low + high) / 2;
        const TableEntry& e = Table()[mid];
        if (Less(U16(e.set), U32(e.set + 4), id, key))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Cuts the items into m runs and makes one of them available, chosen by the seed. The first n % m
// runs get one item more: 10 items in 3 partitions give 0-3, 4-6 and 7-9, and seed 7 picks the
// second. m must not be 0, which DecodePhraseSet ensures.
void SelectPartition(PhraseSet& p)
{
    const uint32_t m = p.base[p.partitionsAt];
    const uint32_t s = G().seed % m;
    const uint32_t q = p.n / m;
    const uint32_t r = p.n % m;
    const uint32_t first = s < r ? s * (q + 1) : s * q + r;
    const uint32_t last = s < r ? (s + 1) * (q + 1) : (s + 1) * q + r;
    // Bits are only added. Item 10 is bit 2 of the second byte after the partition count.
    for (uint32_t k = first; k < last; ++k)
        p.base[p.partitionsAt + 1 + k / 8] |= uint8_t(1u << (k % 8));
}

// The scratch of one build: the slots' phrase sets and candidates, and the template's variable
// words (kept here rather than in the stored template; they live only while a template is tried).
struct Selection {
    struct SlotState {
        int32_t handle;
        int32_t forced;
        int16_t position;
        // `first` and `count` mark the slot's run in the shared candidate array, and `current` is
        // the choice within that run. A byte is enough because the array holds 255 entries.
        uint8_t first;
        uint8_t count;
        uint8_t current;
        bool resolved;
    };
    SlotState slots[kMaxSlots];
    int slotCount;
    int candidateCount;
    uint8_t candidates[kMaxCandidates];
    // Bit x of a word means that a setter slot offers condition byte x. A word of 0 means that no
    // setter has been handled yet.
    uint32_t words[128];

    // Must run before each template, or the resolved flags of a failed one would make MatchSlots
    // skip slots.
    void Reset()
    {
        for (SlotState& s : slots)
            s = SlotState{-1, -1, -1, 0, 0, 0, false};
        slotCount = 0;
        candidateCount = 0;
    }
    // Valid only once Collect has given the slot a candidate.
    uint8_t Chosen(int s) const { return candidates[slots[s].first + slots[s].current]; }
};

struct Builder {
    const uint32_t* request = nullptr;
    Definition def;
    int bank = -1;
    uint8_t* bankVariables = nullptr;
    const uint8_t* templ = nullptr;
    Selection sel;

    // Request values are numbered from 1.
    int32_t Value(int index) const { return RequestValue(request, index); }

    // Each condition names a request value, which must share at least one bit with the template's
    // mask. For mask 6 a value of 4 passes and 1 fails; a mask of 0 asks for nothing.
    bool ConditionsHold() const
    {
        for (int i = 0; i < def.conditions; ++i) {
            const uint32_t mask = TemplateConditionMask(templ, i);
            if (mask != 0 && (uint32_t(Value(def.Condition(i)[1])) & mask) == 0)
                return false;
        }
        return true;
    }

    // Reads row t of a bitmap with the first byte on top, so that triple 0 lands on bit 31 as in
    // EvaluateVariables. The bytes 0x80 0x01 give 0x80010000.
    uint32_t BitRow(size_t at, int t) const
    {
        uint32_t v = 0;
        for (size_t j = 0; j < def.nb && j < 4; ++j)
            v |= uint32_t(def.base[at + size_t(t) * def.nb + j]) << (24 - 8 * j);
        return v;
    }

    // A template fails only on a bit that differs, is relevant to it and was decided. If required
    // is 0xA0000000 and the true bits are 0x80000000, only bit 29 matters. Definitions with more
    // than 32 triples do not fit the word and pass unchecked.
    bool BitsAgree(int t, uint32_t trueBits, uint32_t undecided) const
    {
        if (def.triples > 32)
            return true;
        const uint32_t required = BitRow(def.requiredAt, t);
        const uint32_t relevant = BitRow(def.relevanceAt, t);
        return ((required ^ trueBits) & relevant & ~undecided) == 0;
    }

    // Asks the client about each triple once per build, so that all templates are judged by the
    // same answers. A positive answer is true, 0 is false and a negative one is undecided. Without
    // a query callback everything is undecided, and BitsAgree then rejects nothing.
    void EvaluateVariables(uint32_t* trueBits, uint32_t* undecided) const
    {
        *trueBits = 0;
        *undecided = 0;
        const uint8_t bankId2 = uint8_t(RequestKey(request) >> 16);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < def.triples; ++i) {
                const uint8_t* triple = def.Triple(i);
                // The first pass takes the triples that refer to a request value, the second those
                // that do not.
                if ((triple[1] != 0) != (pass == 0))
                    continue;
                // Triples past the 32nd are still queried, but their answers leave no bit.
                const uint32_t bit = i < 32 ? 1u << (31 - i) : 0;
                if (G().query == nullptr) {
                    *undecided |= bit;
                    continue;
                }
                const int r = G().query(request + 1, triple[0], triple[1] ? Value(triple[1]) : 0, bankId2);
                if (r > 0)
                    *trueBits |= bit;
                else if (r < 0)
                    *undecided |= bit;
            }
        }
    }

    // Packs which of the first 16 values count as given into one word. Each has a 2-bit mode: 1
    // counts a value other than 0, 2 a value other than -1, and other modes count nothing. With
    // modes 0x9 and the values 5 and -1 the result is 1.
    uint16_t RequestVariant() const
    {
        const uint32_t modes = U32(def.base + def.variantsAt);
        uint16_t variant = 0;
        for (int j = 0; j < 16; ++j) {
            const uint32_t mode = modes >> (2 * j) & 3;
            const int32_t v = Value(j + 1);
            if ((mode == 1 && v != 0) || (mode == 2 && v != -1))
                variant = uint16_t(variant | 1u << j);
        }
        return variant;
    }

    // Tells MatchSlots to put off a slot until some setter has filled each template word it reads.
    bool ReadsUnsetWord(const uint8_t* slot) const
    {
        for (int j = 0; j < SlotConditions(slot); ++j) {
            const SlotCondition c = SlotConditionAt(slot, j);
            if (c.source == kSourceVariable && c.TemplateVariable() && sel.words[c.variable & 0x7F] == 0)
                return true;
        }
        return false;
    }

    // Finds the slot's phrase set by id alone, by id with a request value as key, or by id with a
    // request value as forced variant. A false result fails the whole template.
    bool Resolve(int s, const uint8_t* slot)
    {
        Selection::SlotState& st = sel.slots[s];
        const uint16_t id = SlotSetId(slot);
        const int32_t value = Value(SlotValueIndex(slot));
        int position = -1;
        int32_t handle = -1;
        switch (SlotLookup(slot)) {
        case 0:
            position = FindById(id);
            if (position >= 0)
                handle = int16_t(Table()[position].handle);
            break;
        case 1:
            position = FindRequest(id, uint32_t(value), &handle);
            break;
        case 2: {
            position = FindById(id);
            if (position < 0)
                break;
            const PhraseSet p = PhraseSetOf(Table()[position]);
            // A value outside 0 to forcedVariants - 1 leaves the handle at -1, so the slot fails
            // rather than falling back to an unforced item.
            if (p.ForcingAllowed() && value >= 0 && value < p.forcedVariants) {
                handle = Table()[position].handle;
                st.forced = value;
            }
            break;
        }
        default:
            break;
        }
        if (position < 0 || handle < 0)
            return false;
        st.handle = handle;
        st.position = int16_t(position);
        return true;
    }

    // An item must pass every condition of the slot, then the forced variant, then the
    // availability test.
    bool ItemQualifies(const PhraseSet& p, const uint8_t* slot, int forced, int k) const
    {
        for (int j = 0; j < SlotConditions(slot); ++j) {
            const SlotCondition c = SlotConditionAt(slot, j);
            const uint8_t x = p.ConditionByte(k, j);
            // Bytes of 32 and up are refused before they are used as shift counts, here and
            // wherever a candidate's byte becomes a bit. An allowed mask of 9 admits bytes 0 and
            // 3.
            if (x >= 32 || !(c.allowed >> x & 1))
                return false;
            if (c.source == kSourceVariable) {
                // The word holds what the setter's candidates offer together, so this is a
                // necessary test only. Consistent repeats it for the items finally chosen.
                if (c.TemplateVariable() && !(sel.words[c.variable & 0x7F] >> x & 1))
                    return false;
                if (c.BankVariable() && bankVariables[c.variable] != x)
                    return false;
            } else if (c.FromRequest() && !(uint32_t(Value(c.source)) >> x & 1)) {
                return false;
            }
        }
        if (forced >= 0 && !p.ForcedAllows(k, forced))
            return false;
        return p.Available(k);
    }

    // Gathers the items a slot may use. Items absent from the set's history are preferred; if all
    // qualifying ones are in it, only the one used longest ago is taken. With items 2, 5 and 7 at
    // ages 1, 3 and 0 the result is 7; were the age of 7 equal to 2, it would be 5.
    bool Collect(int s, const uint8_t* slot)
    {
        Selection::SlotState& st = sel.slots[s];
        const PhraseSet p = PhraseSetOf(Table()[st.position]);
        const int conditions = SlotConditions(slot);
        // A slot with more conditions than the set's items have condition bytes fits no item.
        if (conditions > p.v)
            return false;
        // Refuses the set as a whole, before looking at its items, when a request value shares no
        // bit with the set's mask.
        for (int j = 0; j < conditions; ++j) {
            const SlotCondition c = SlotConditionAt(slot, j);
            if (c.FromRequest() && (uint32_t(Value(c.source)) & p.Mask(j)) == 0)
                return false;
        }
        st.first = uint8_t(sel.candidateCount);
        st.count = 0;
        int oldest = -1;
        int oldestAge = 0;
        for (int k = 0; k < p.n; ++k) {
            if (!ItemQualifies(p, slot, st.forced, k))
                continue;
            const int age = p.Age(k);
            if (age == 0) {
                if (sel.candidateCount < kMaxCandidates) {
                    sel.candidates[sel.candidateCount++] = uint8_t(k);
                    ++st.count;
                }
            } else if (age > oldestAge) {
                oldestAge = age;
                oldest = k;
            }
        }
        if (st.count == 0 && oldest >= 0 && sel.candidateCount < kMaxCandidates) {
            sel.candidates[sel.candidateCount++] = uint8_t(oldest);
            st.count = 1;
        }
        // Publishes the condition bytes of the candidates, which lets slots that read these words
        // be resolved.
        for (int j = 0; j < conditions; ++j) {
            const SlotCondition c = SlotConditionAt(slot, j);
            if (c.source == kSourceSetter && c.TemplateVariable())
                for (int i = 0; i < st.count; ++i)
                    sel.words[c.variable & 0x7F] |= 1u << p.ConditionByte(sel.candidates[st.first + i], j);
        }
        return st.count > 0;
    }

    // Resolves slots in passes, since a reader may stand before its setter. If slot 0 reads a word
    // that slot 1 sets, the first pass resolves slot 1 and the second slot 0. There is no
    // backtracking: one slot without a set or candidate fails the template.
    bool MatchSlots()
    {
        const int k = TemplateSlots(templ);
        if (TemplateMode(templ) == 1 || TemplateMode(templ) == 3 || k > kMaxSlots)
            return false;
        std::fill(std::begin(sel.words), std::end(sel.words), 0u);
        sel.slotCount = k;
        for (int pass = 0; pass < kMaxPasses - 1; ++pass) {
            bool all = true;
            bool progress = false;
            for (int s = 0; s < k; ++s) {
                if (sel.slots[s].resolved)
                    continue;
                const uint8_t* slot = TemplateSlot(templ, s);
                if (ReadsUnsetWord(slot)) {
                    all = false;
                    continue;
                }
                if (!Resolve(s, slot) || !Collect(s, slot))
                    return false;
                sel.slots[s].resolved = true;
                progress = true;
            }
            if (all)
                return true;
            if (!progress)
                return false; // readers whose words no slot sets wait for ever
        }
        return false;
    }

    // Whether the chosen items of every slot agree on the template's variable words.
    bool Consistent()
    {
        // The words are rebuilt from the chosen items alone; those left by MatchSlots cover all
        // candidates and would accept too much.
        std::fill(std::begin(sel.words), std::end(sel.words), 0u);
        for (int s = 0; s < sel.slotCount; ++s) {
            const uint8_t* slot = TemplateSlot(templ, s);
            const PhraseSet p = PhraseSetOf(Table()[sel.slots[s].position]);
            for (int j = 0; j < SlotConditions(slot); ++j) {
                const SlotCondition c = SlotConditionAt(slot, j);
                if (c.source == kSourceSetter && c.TemplateVariable())
                    sel.words[c.variable & 0x7F] |= 1u << p.ConditionByte(sel.Chosen(s), j);
            }
        }
        // Readers are checked only after all setters have been applied, because a reader may come
        // first in the template.
        for (int s = 0; s < sel.slotCount; ++s) {
            const uint8_t* slot = TemplateSlot(templ, s);
            const PhraseSet p = PhraseSetOf(Table()[sel.slots[s].position]);
            for (int j = 0; j < SlotConditions(slot); ++j) {
                const SlotCondition c = SlotConditionAt(slot, j);
                if (c.source == kSourceVariable && c.TemplateVariable() &&
                    !(sel.words[c.variable & 0x7F] >> p.ConditionByte(sel.Chosen(s), j) & 1))
                    return false;
            }
        }
        return true;
    }

    // Picks one candidate per slot. Without template words the slots are independent and each is
    // drawn on its own; with them, combinations are tried until the chosen items agree.
    bool ChooseLines()
    {
        bool found = true;
        if (TemplateWords(templ) == 0) {
            for (int s = 0; s < sel.slotCount; ++s) {
                Selection::SlotState& st = sel.slots[s];
                if (st.count == 0)
                    return false;
                // The table position serves as the history key, and what is remembered is the
                // index within the slot's candidates, not the item number.
                st.current = uint8_t(RandomNoRepeat(st.count, st.position));
                if (st.current >= st.count)
                    st.current = 0;
            }
        } else {
            for (int s = 0; s < sel.slotCount; ++s) {
                Selection::SlotState& st = sel.slots[s];
                // Shuffles the slot's run in place, so that the first combination that agrees is a
                // random one although the search below is in fixed order.
                for (int i = st.count - 1; i >= 1; --i) {
                    const int j = Random(uint32_t(i + 1));
                    std::swap(sel.candidates[st.first + i], sel.candidates[st.first + j]);
                }
                st.current = 0;
            }
            found = false;
            for (uint32_t tried = 0; tried < kMaxCombinations; ++tried) {
                if (Consistent()) {
                    found = true;
                    break;
                }
                int s = sel.slotCount - 1;
                // Steps like an odometer with the last slot fastest: for 2 and 3 candidates the
                // order is 0-0, 0-1, 0-2, 1-0 and so on. Running past the first slot leaves s at
                // -1.
                for (; s >= 0; --s) {
                    if (++sel.slots[s].current < sel.slots[s].count)
                        break;
                    sel.slots[s].current = 0;
                }
                if (s < 0)
                    break; // every combination tried
            }
        }
        // These values are written into the bank's data and stay there for later builds. Where two
        // slots set the same variable, the later one wins.
        for (int s = 0; s < sel.slotCount; ++s) {
            const uint8_t* slot = TemplateSlot(templ, s);
            const PhraseSet p = PhraseSetOf(Table()[sel.slots[s].position]);
            for (int j = 0; j < SlotConditions(slot); ++j) {
                const SlotCondition c = SlotConditionAt(slot, j);
                if (c.source == kSourceSetter && c.BankVariable())
                    bankVariables[c.variable] = p.ConditionByte(sel.Chosen(s), j);
            }
        }
        return found;
    }

    bool Store(int number, Sentence& out)
    {
        // The definition's count, at most 127, decides how many values are copied, so the local
        // array is large enough.
        const int n = def.values;
        int32_t values[128];
        for (int i = 0; i < n; ++i)
            values[i] = Value(i + 1);
        // A copy is needed because the caller frees the pending row after building. It is made
        // before the old request is released, so a failed allocation leaves the sentence as it
        // was.
        uint32_t* copy = NewRequest(RequestKey(request), n, values);
        if (copy == nullptr)
            return false;
        FreeRequest(out.request);
        out.request = copy;
        out.definition = def.base;
        out.templ = templ;
        out.templateNumber = number;
        out.bank = bank;
        out.slotCount = sel.slotCount;
        for (int s = 0; s < kMaxSlots; ++s)
            out.slots[s] = SlotRecord{};
        // Candidate indexes become item numbers here, as the selection ends with the build.
        for (int s = 0; s < sel.slotCount; ++s)
            out.slots[s] = SlotRecord{sel.slots[s].handle, sel.slots[s].forced, sel.slots[s].position, sel.Chosen(s)};
        out.ready = true;
        return true;
    }
};

// Whether the template reads request value `index` through a slot or a slot condition.
bool TemplateUsesValue(const uint8_t* templ, int index)
{
    for (int s = 0; s < TemplateSlots(templ); ++s) {
        const uint8_t* slot = TemplateSlot(templ, s);
        if (SlotValueIndex(slot) == index)
            return true;
        for (int j = 0; j < SlotConditions(slot); ++j)
            if (SlotConditionAt(slot, j).source == index)
                return true;
    }
    return false;
}

} // namespace

bool Definition::Follows(uint16_t definitionId) const
{
    for (int i = 0; i < FollowCount(); ++i)
        if (Follow(i) == definitionId)
            return true;
    return false;
}

// Turns the stored definition into fields and section offsets from its start. It reads only the
// fixed 12 bytes, so CheckDefinition can call it before the sections are checked.
Definition DecodeDefinition(const uint8_t* p)
{
    Definition d;
    d.base = p;
    d.id = U16(p);
    d.maxAge = U16(p + 2);
    d.priority = U16(p + 4);
    d.templates = p[6];
    d.triples = p[7];
    // One byte holds two counts: 0x23 means a repeat limit of 3 and 2 conditions.
    d.repeatLimit = p[8] & 0xF;
    d.conditions = p[8] >> 4;
    d.threshold = int8_t(p[9]);
    d.flags = p[10];
    d.values = int8_t(p[11]);
    // Bytes per template row in the bitmaps, one bit per triple: 9 triples need 2.
    d.nb = (size_t(d.triples) + 7) / 8;
    d.triplesAt = 0x0C + Aligned(2 * size_t(d.templates));
    d.requiredAt = d.triplesAt + Aligned(3 * size_t(d.triples));
    // The relevance rows follow the required rows without padding; only the two together are
    // aligned.
    d.relevanceAt = d.requiredAt + size_t(d.templates) * d.nb;
    d.conditionsAt = d.requiredAt + Aligned(2 * size_t(d.templates) * d.nb);
    d.variantsAt = d.conditionsAt + Aligned(3 * size_t(d.conditions));
    // The variants section, a word of modes and one 16-bit entry per template, exists only with
    // its flag. Otherwise the follow list starts in its place.
    d.followAt = (d.flags & kFlagVariants) ? d.variantsAt + Aligned(2 * size_t(d.templates) + 4) : d.variantsAt;
    return d;
}

// Says how many plays ago item k was used: 1 is the latest, 0 means not in the ring. The first
// ring byte is the next cell to write. With 4 cells and write 1, age 1 is cell 0 and age 2 is cell
// 3.
int PhraseSet::Age(int k) const
{
    if (h == 0)
        return 0;
    const uint8_t* ring = base + historyAt;
    const int write = ring[0];
    for (int a = 1; a <= h; ++a)
        if (ring[1 + (write - a + h) % h] == k)
            return a;
    return 0;
}

void PhraseSet::AddToHistory(int k)
{
    if (h == 0)
        return;
    uint8_t* ring = base + historyAt;
    // Overwrites the oldest cell; the index then moves on and wraps to 0 after cell h - 1.
    if (ring[0] < h)
        ring[1 + ring[0]] = uint8_t(k);
    ring[0] = uint8_t(ring[0] + 1 >= h ? 0 : ring[0] + 1);
}

// Walks the sections in stored order and checks each bound before reading there. `out` is written
// only on success.
bool DecodePhraseSet(uint8_t* set, size_t size, PhraseSet* out)
{
    if (set == nullptr || size < 0x10)
        return false;
    PhraseSet p;
    p.base = set;
    p.id = U16(set);
    p.partitioned = (set[2] & 0x80) != 0;
    p.v = set[2] & 0x7F;
    p.n = set[3];
    p.key = U32(set + 4);
    p.h = set[8];
    // The speech data is addressed in steps of 256 bytes: a stored 0 means 256, a stored 7 means
    // 2048.
    p.unit = (uint32_t(set[9]) + 1) * 256;
    p.endPosition = U16(set + 0x0A);
    p.forcedVariants = U16(set + 0x0C);
    // Each item takes v + 2 bytes: 10 items with 3 condition bytes end at 16 + 50 = 66, before
    // alignment.
    size_t at = 0x10 + size_t(p.n) * (p.v + 2);
    p.masksAt = Aligned(at);
    at = p.masksAt + 4 * size_t(p.v);
    if (at > size)
        return false;
    if (p.partitioned) {
        p.partitionsAt = at;
        if (at + 1 > size || set[at] == 0)
            return false; // no partitions to choose from
        at += 1 + (size_t(p.n) + 7) / 8;
    }
    if (p.h > 0) {
        p.historyAt = at;
        // The write index must lie inside the ring, because Age and AddToHistory use it as it
        // stands.
        if (at + 1 + p.h > size || set[at] >= p.h)
            return false;
        at += 1 + size_t(p.h);
    }
    p.forcedAt = at;
    // One bit per item and forced variant.
    if (p.ForcingAllowed())
        at += (size_t(p.n) * p.forcedVariants + 7) / 8;
    if (at > size)
        return false;
    // Items lie in order inside the set's speech data.
    for (int k = 0; k < p.n; ++k)
        if (p.Next(k) < p.Position(k))
            return false;
    // The bytes really used, which may be fewer than the client handed over.
    p.size = at;
    *out = p;
    return true;
}

// Decodes anew at each use. The result is not tested, since AddRequest let only decodable sets
// into the table; the client must therefore keep a set's layout unchanged.
PhraseSet PhraseSetOf(const TableEntry& entry)
{
    PhraseSet p;
    DecodePhraseSet(entry.set, entry.size, &p);
    return p;
}

namespace {

// Follows every offset a build will use, so that Build and PlaySentence can read the definition,
// its templates and slots without bounds tests.
bool CheckDefinition(const uint8_t* bank, size_t size, size_t at, size_t reserved)
{
    if (at < reserved || at + 0x0C > size)
        return false;
    const Definition d = DecodeDefinition(bank + at);
    if (d.values < 0)
        return false;
    size_t end = at + d.followAt;
    if (d.flags & kFlagFollowList) {
        if (end + 2 > size)
            return false;
        // The list is a count byte, one more byte, and 2 bytes per id.
        end += 2 + 2 * size_t(bank[end]);
    }
    if (end > size)
        return false;
    const uint8_t bankVariables = BankVariableCount(bank);
    for (int i = 0; i < d.templates; ++i) {
        // Template offsets count 4-byte units from the definition: a stored 16 is 64 bytes on.
        // Slot offsets count the same way from their template.
        const size_t t = at + 4 * size_t(U16(bank + at + 0x0C + 2 * i));
        if (t + 8 > size)
            return false;
        const uint8_t* tp = bank + t;
        const int k = TemplateSlots(tp);
        const int words = TemplateWords(tp);
        // ConditionsHold reads the template's masks by the definition's count, so the two counts
        // must be equal.
        if (k > kMaxSlots || tp[4] != d.conditions || t + 8 + Aligned(size_t(k)) + 4 * size_t(d.conditions) > size)
            return false;
        for (int s = 0; s < k; ++s) {
            const size_t sp = t + 4 * size_t(tp[8 + s]);
            if (sp + 8 > size)
                return false;
            const int c = SlotConditions(bank + sp);
            if (c < 0 || sp + 8 + 8 * size_t(c) > size)
                return false;
            for (int j = 0; j < c; ++j) {
                const SlotCondition cond = SlotConditionAt(bank + sp, j);
                // A report number indexes the triples when the sentence is played.
                if (cond.report != kNone && cond.report >= d.triples)
                    return false;
                // A template without words may not name one, as ChooseLines would then skip the
                // agreement test.
                if (cond.TemplateVariable() && (cond.variable & 0x7F) >= words)
                    return false;
                if (cond.variable != kNone && cond.BankVariable() && cond.variable >= bankVariables)
                    return false;
            }
        }
    }
    return true;
}

bool NameInside(const uint8_t* bank, size_t size, size_t at)
{
    // The name must also end inside the data, or reading it as a string would run past the bank.
    return at < size && std::memchr(bank + at, 0, size - at) != nullptr;
}

} // namespace

bool CheckBank(const uint8_t* bank, size_t size)
{
    if (bank == nullptr || size < kBankHeaderSize || bank[0] != 3 || bank[1] != 21)
        return false;
    const size_t definitions = DefinitionCount(bank);
    // The 2-byte definition offsets follow the header, and the bank variables come after them.
    const size_t variablesAt = kBankHeaderSize + Aligned(2 * definitions);
    // The bank variables are written while sentences are built: no definition may lie on them.
    const size_t reserved = variablesAt + BankVariableCount(bank);
    if (reserved > size)
        return false;
    for (size_t i = 0; i < definitions; ++i)
        if (!CheckDefinition(bank, size, 4 * size_t(U16(bank + kBankHeaderSize + 2 * i)), reserved))
            return false;
    const uint32_t bindings = U32(bank + 4);
    if (bindings != 0) {
        const size_t names = size_t(bindings) + kBindingRecordSize * definitions;
        if (names > size)
            return false;
        // Each binding record starts with the offset of its name, counted from the end of the
        // records, as BindMessages uses it.
        for (size_t i = 0; i < definitions; ++i)
            if (!NameInside(bank, size, names + U32(bank + bindings + kBindingRecordSize * i)))
                return false;
    }
    return true;
}

// Only forgets the table: its storage belongs to the client and is not freed.
void ClearTableState()
{
    State& s = G().state;
    s.table = nullptr;
    s.handleCounter = 0;
    s.capacity = 0;
    s.count = 0;
}

void ClearRandomHistory()
{
    for (HistoryEntry& e : G().history)
        e = HistoryEntry{};
    G().historyIndex = 0;
}

// Sentences have to be emptied through here, since a plain assignment would leak the request copy.
void ClearSentence(Sentence& s)
{
    FreeRequest(s.request);
    s = Sentence{};
}

// Returns 1 with the sentence stored in the bank's channel, 0 when no template fits or the request
// cannot be used, and -1 for a definition without templates. The first template that passes every
// test wins. The caller keeps the request.
int Build(const uint32_t* request)
{
    const uint32_t key = RequestKey(request);
    Builder b;
    b.request = request;
    b.bank = FindBank(key);
    if (b.bank < 0)
        return 0;
    const uint8_t* definition = FindDefinition(b.bank, uint16_t(key));
    if (definition == nullptr)
        return 0;
    b.def = DecodeDefinition(definition);
    b.bankVariables = BankVariables(G().banks[b.bank].header);
    Channel& channel = G().channels[G().banks[b.bank].channel];
    // With a limit of 2, a definition played twice in a row is refused until one with another id
    // has been played on the channel.
    if ((channel.lastKey & 0xFFFF) == b.def.id && b.def.repeatLimit != 0 && channel.repeatCount >= b.def.repeatLimit)
        return 0;
    uint32_t trueBits = 0;
    uint32_t undecided = 0;
    b.EvaluateVariables(&trueBits, &undecided);

    // Templates by weight, drawn without replacement, then the weightless ones in order.
    const int count = b.def.templates;
    if (count == 0)
        return -1;
    // A template count is one byte, so 256 entries hold them all.
    uint8_t order[256];
    uint8_t weighted[256];
    int ordered = 0;
    int remaining = 0;
    uint32_t total = 0;
    for (int t = 0; t < count; ++t) {
        const uint32_t w = TemplateWeight(b.def.Template(t));
        if (w > 0) {
            weighted[remaining++] = uint8_t(t);
            total += w;
        }
    }
    while (remaining > 0) {
        // For weights 1 and 3 the draw is 0 to 3: 0 picks the first, the others the second. The
        // picked one and its weight are then removed, so the rest keep their proportions.
        const uint32_t r = Random(total);
        uint32_t running = 0;
        int pick = remaining - 1;
        for (int i = 0; i < remaining; ++i) {
            running += TemplateWeight(b.def.Template(weighted[i]));
            if (running > r) {
                pick = i;
                break;
            }
        }
        order[ordered++] = weighted[pick];
        total -= TemplateWeight(b.def.Template(weighted[pick]));
        std::copy(weighted + pick + 1, weighted + remaining, weighted + pick);
        --remaining;
    }
    for (int t = 0; t < count; ++t)
        if (TemplateWeight(b.def.Template(t)) == 0)
            order[ordered++] = uint8_t(t);

    const bool variants = (b.def.flags & kFlagVariants) != 0;
    const uint16_t requestVariant = variants ? b.RequestVariant() : 0;
    for (int i = 0; i < ordered; ++i) {
        const int t = order[i];
        b.templ = b.def.Template(t);
        // The template's own chance in percent, drawn anew in each build: 0 never passes, 100
        // always does.
        if (Random(100) >= b.templ[1])
            continue;
        if (!b.ConditionsHold() || !b.BitsAgree(t, trueBits, undecided))
            continue;
        // The variant must be equal, so a value given but not expected rejects the template just
        // like a missing one.
        if (variants && U16(b.def.base + b.def.variantsAt + 4 + 2 * size_t(t)) != requestVariant)
            continue;
        b.sel.Reset();
        if (!b.MatchSlots() || !b.ChooseLines())
            continue;
        // When the request copy cannot be allocated, the build ends here without trying further
        // templates.
        return b.Store(t, channel.sentence) ? 1 : 0;
    }
    return 0;
}

// Reports the sentence to the client, then hands out its parts in slot order. The sentence must be
// ready, as its definition, template and request are read directly.
void PlaySentence(int channelIndex)
{
    Globals& g = G();
    Sentence& s = g.channels[channelIndex].sentence;
    const Definition def = DecodeDefinition(s.definition);
    const uint32_t* request = s.request;
    const uint8_t bankId2 = uint8_t(RequestKey(request) >> 16);
    // Phrase sets are found again by handle: adding sets moves the table's entries.
    bool found = true;
    for (int i = 0; i < s.slotCount; ++i) {
        SlotRecord& r = s.slots[i];
        // The remembered position is trusted only while it still holds the same handle.
        if (r.position < 0 || r.position >= g.state.count || g.state.table[r.position].handle != r.handle)
            r.position = int16_t(FindIndexByHandle(r.handle));
        found = found && r.position >= 0;
    }
    if (g.report != nullptr) {
        for (int i = 0; i < def.triples; ++i) {
            const uint8_t* triple = def.Triple(i);
            // A value is reported only if the played template reads it.
            if ((triple[2] == 0 || triple[2] == 3) && triple[1] != 0 && TemplateUsesValue(s.templ, triple[1]))
                g.report(request + 1, triple[0], RequestValue(request, triple[1]), bankId2);
        }
        for (int i = 0; i < s.slotCount; ++i) {
            if (s.slots[i].position < 0)
                continue;
            const uint8_t* slot = TemplateSlot(s.templ, i);
            const PhraseSet p = PhraseSetOf(g.state.table[s.slots[i].position]);
            for (int j = 0; j < SlotConditions(slot); ++j) {
                // Reported as a bit, the form in which conditions are matched: condition byte 5 is
                // sent as 32.
                const SlotCondition c = SlotConditionAt(slot, j);
                if (c.report != kNone)
                    g.report(request + 1, def.Triple(c.report)[0], int32_t(1u << p.ConditionByte(s.slots[i].item, j)),
                             bankId2);
            }
        }
    }
    // One missing phrase set silences the whole sentence, although the reports above have already
    // gone out.
    if (g.play == nullptr || s.bank < 0 || g.banks[s.bank].header == nullptr || !found)
        return;
    for (int i = 0; i < s.slotCount; ++i) {
        const SlotRecord& r = s.slots[i];
        PhraseSet p = PhraseSetOf(g.state.table[r.position]);
        const int k = r.item;
        // Takes the played item out of a partitioned set's available ones, in the client's data.
        if (p.partitioned)
            p.base[p.partitionsAt + 1 + k / 8] &= uint8_t(~(1u << (k % 8)));
        uint64_t offset = uint64_t(p.Position(k)) * p.unit;
        // The forced variants lie one after another, each endPosition units long. With 40 units of
        // 256 bytes, variant 2 starts 20480 bytes further on.
        if (r.forced >= 0)
            offset += uint64_t(r.forced) * p.endPosition * p.unit;
        const PartRecord part{uint32_t(r.handle),
                              uint32_t(offset),
                              uint32_t(p.Next(k) - p.Position(k)) * p.unit,
                              RequestKey(request),
                              uint32_t(channelIndex),
                              p.key,
                              bankId2,
                              i == 0 ? uint32_t(def.flags & kFlagServiceNow) : 0u};
        // The record is a local, so the callback must copy whatever it wants to keep.
        g.play(&part);
        p.AddToHistory(k);
    }
}

} // namespace detail

using namespace detail;

size_t GetTableMemSize(int count) { return count > 0 ? size_t(count) * sizeof(TableEntry) : 0; }

void InitTable(int count, TableEntry* storage)
{
    State& s = G().state;
    // Table positions are 16-bit in the sentence records.
    s.capacity = storage != nullptr && count > 0 ? std::min(count, 32767) : 0;
    s.table = storage;
    for (int i = 0; i < s.capacity; ++i)
        storage[i] = TableEntry{0, 0, nullptr};
    // The entries are cleared, so no record is left: a count kept from an earlier table would
    // name cleared (or missing) entries. Handles keep counting, so none is reused.
    s.count = 0;
}

int AddRequest(uint8_t* phraseSet, size_t size)
{
    State& s = G().state;
    PhraseSet p;
    if (s.table == nullptr || !DecodePhraseSet(phraseSet, size, &p))
        return -1;
    const int position = LowerBound(p.id, p.key);
    // Exactly this pair of id and key is already in the table.
    if (position < s.count && U16(s.table[position].set) == p.id && U32(s.table[position].set + 4) == p.key)
        return -1;
    // A full table refuses every set, also one that would sort before the last entry (moving the
    // entries up would write past the storage).
    if (position >= s.capacity || s.count >= s.capacity)
        return -1;
    // Writes into the client's data, so it comes after every refusal.
    if (p.partitioned)
        SelectPartition(p);
    // Entries after the new one move up by a position while handles stay the same, which is why a
    // sentence keeps both.
    std::copy_backward(s.table + position, s.table + s.count, s.table + s.count + 1);
    const int32_t handle = s.handleCounter++;
    s.table[position] = TableEntry{handle, uint32_t(p.size), phraseSet};
    ++s.count;
    return handle;
}

// A miss leaves `handle` untouched; Resolve counts on that and starts it at -1.
int FindRequest(uint16_t id, uint32_t key, int32_t* handle)
{
    const State& s = G().state;
    if (s.table == nullptr)
        return -1;
    int low = 0;
    int high = s.count - 1;
    while (low <= high) {
        const int probe = (low + high) / 2;
        const TableEntry& e = s.table[probe];
        const uint16_t eid = U16(e.set);
        const uint32_t ekey = U32(e.set + 4);
        if (eid == id && ekey == key) {
            if (handle != nullptr)
                *handle = e.handle;
            return probe;
        }
        if (Less(eid, ekey, id, key))
            low = probe + 1;
        else
            high = probe - 1;
    }
    return -1;
}

int FindIndexByHandle(int32_t handle)
{
    const State& s = G().state;
    // The table is sorted by id and key, not by handle, so this has to be a linear search.
    for (int i = 0; i < s.count; ++i)
        if (s.table[i].handle == handle)
            return i;
    return -1;
}

// Scales the upper 16 bits of the step to the range: 0x8000 with n = 100 gives 50. The result is
// below n for n up to 65536, and 0 for n = 0.
uint16_t Random(uint32_t n)
{
    const uint32_t r = Ulmt::RandomStep(G().random);
    return uint16_t(((r >> 16) * n) >> 16);
}

// Redraws until the value is not among the recent ones of this key. After 32 failed draws it takes
// the least recent of the values drawn, so it always ends.
uint16_t RandomNoRepeat(uint32_t n, int32_t key)
{
    if (key == -1)
        return Random(n);
    Globals& g = G();
    const int16_t key16 = int16_t(key);
    // At most half of the range is barred, so free values remain: n = 5 bars 2, n = 30 bars 10,
    // and n = 1 bars none.
    const uint32_t window = std::min<uint32_t>(n / 2, 10);
    // Rank (0 = newest) of the value among the last `window` entries of this key; -1 when absent.
    auto rankOf = [&](uint16_t value) {
        uint32_t rank = 0;
        for (int i = 1; i <= 32 && rank < window; ++i) {
            const HistoryEntry& e = g.history[(g.historyIndex - i + 32) % 32];
            // The ring of 32 is shared by all keys. Entries of other keys do not count towards the
            // rank, but they do push older ones out.
            if (e.key != key16)
                continue;
            if (uint16_t(e.value) == value)
                return int(rank);
            ++rank;
        }
        return -1;
    };
    int taken = -1;
    int bestRank = -1;
    uint16_t remembered = 0;
    for (int draw = 0; draw < 32 && taken < 0; ++draw) {
        const uint16_t v = Random(n);
        const int rank = rankOf(v);
        if (rank < 0)
            taken = v;
        else if (rank > bestRank) {
            bestRank = rank;
            remembered = v;
        }
    }
    const uint16_t result = taken >= 0 ? uint16_t(taken) : remembered;
    // Fallback results are recorded as well; plain draws with key -1 are not.
    g.history[g.historyIndex] = HistoryEntry{int16_t(result), key16};
    g.historyIndex = (g.historyIndex + 1) % 32;
    return result;
}

void SeedRandom(uint32_t seed)
{
    // Without this, values remembered from before would influence draws after the seeding, and
    // equal seeds could give different results.
    ClearRandomHistory();
    const uint32_t x = seed * 65537u;
    Ulmt::SeedRandomState(G().random, x);
    // The signed remainder lies between -31 and 31, so 1 to 63 steps are thrown away. Seed 1 gives
    // x = 65537, remainder 1 and 31 steps.
    const int steps = 32 - int32_t(x) % 32;
    for (int i = 0; i < steps; ++i)
        Ulmt::RandomStep(G().random);
}

} // namespace SpeechSched
