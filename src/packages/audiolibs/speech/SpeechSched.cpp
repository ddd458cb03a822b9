// The scheduler: banks and their message bindings, the pending rows, posting, row selection,
// servicing channels and playing their sentences.
#include "packages/audiolibs/speech/SpeechInternal.h"
#include "packages/dresk/Dresk.h"

#include <new>

namespace SpeechSched {
namespace detail {
namespace {

// The message binding of one definition: the key that names its message, the bound handle and
// the listener node (kept here; the bank's stored record only supplies the key's fields).
struct Binding {
    Dresk::Key key;
    Dresk::Handle handle;
    Dresk::Node node;
    // Worked out once when the message is bound. The handler looks the bank and definition up
    // again from it, so a message whose bank is not registered is dropped.
    uint32_t requestKey;
};

// Headers whose messages are bound, with their bindings. They stay for the process (the
// listeners stay linked, as they would inside the bank), and only the test shutdown frees them.
struct BoundHeader {
    const uint8_t* header;
    int count;
    Binding* bindings;
    BoundHeader* next;
};
BoundHeader* gBound = nullptr;

uint32_t Now()
{
    // Without a clock the time is 0: rows posted then share one time, none passes its age, and the
    // sequence number alone orders rows of equal priority.
    const ClockFunction clock = G().state.clock;
    return clock != nullptr ? clock() : 0;
}

void* Allocate(size_t bytes) { return G().allocate != nullptr ? G().allocate(bytes) : nullptr; }
void Release(void* block)
{
    if (block != nullptr && G().free != nullptr)
        G().free(block);
}

// Frees the request, takes the row off its channel's pending count and marks it free. The count
// drops only for an active row, so a second call on the same row changes nothing. Channel 0xFF
// equals no channel index, which keeps free rows out of the channel comparisons.
void FreeRow(int r)
{
    Row& row = G().rows[r];
    FreeRequest(row.request);
    row.request = nullptr;
    if (row.active && row.channel < kChannels)
        --G().channels[row.channel].pending;
    row.active = 0;
    row.channel = 0xFF;
    row.definition = nullptr;
}

// A maximum age of 0 never expires. The unsigned difference stays right when the clock wraps. With
// a limit of 500, a row posted at 1000 is kept at 1500 and aged at 1501. The row must be active,
// since a free one has no definition.
bool Aged(const Row& row, uint32_t now)
{
    const uint16_t maxAge = U16(row.definition + 2);
    return maxAge != 0 && now - row.time > maxAge;
}

uint16_t Priority(const uint8_t* definition) { return U16(definition + 4); }

void OnRequestMessage(const uint32_t* values, void* userData);

// Byte 0x0B of the header, set at the end, makes later calls for the same header return at once.
// The stored offsets are used unchecked here, so CheckBank must have accepted the header first. If
// an allocation fails the byte stays 0, and a later LoadHeader tries again.
void BindMessages(uint8_t* header, size_t size)
{
    const uint32_t table = U32(header + 4);
    if (table == 0 || header[0x0B] != 0)
        return;
    const int count = DefinitionCount(header);
    auto* bound = static_cast<BoundHeader*>(Allocate(sizeof(BoundHeader)));
    auto* bindings = count > 0 ? static_cast<Binding*>(Allocate(sizeof(Binding) * size_t(count))) : nullptr;
    if (bound == nullptr || (count > 0 && bindings == nullptr)) {
        Release(bound);
        Release(bindings);
        return;
    }
    // Name offsets in the records count from the end of the record table.
    const size_t names = size_t(table) + kBindingRecordSize * size_t(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t* record = header + table + kBindingRecordSize * size_t(i);
        // Allocate returns raw storage, so each binding is constructed in place. The array must
        // not move afterwards, because its handles and nodes are registered by address.
        Binding* b = new (bindings + i) Binding{};
        b->key = Dresk::Key{reinterpret_cast<const char*>(header + names + U32(record)), U16(record + 4), U16(record + 6)};
        b->requestKey = MakeRequestKey(header[8], header[9], U16(DefinitionAt(header, i)));
        b->node.SetMessage(&OnRequestMessage, b);
        Dresk::BindMessage(&b->handle, b->key);
        Dresk::AddMessageListener(&b->handle, &b->node);
    }
    *bound = BoundHeader{header, count, bindings, gBound};
    gBound = bound;
    header[0x0B] = 1;
    (void)size;
}

int PostRequest(uint32_t* request);

// The message carries no count: the definition's byte 0x0B says how many values are read, so the
// sender must supply that many unless it passes null, which gives zeros.
void OnRequestMessage(const uint32_t* values, void* userData)
{
    const uint32_t key = static_cast<const Binding*>(userData)->requestKey;
    const int bank = FindBank(key);
    const uint8_t* definition = bank >= 0 ? FindDefinition(bank, uint16_t(key)) : nullptr;
    if (definition == nullptr)
        return;
    const int n = int8_t(definition[0x0B]);
    uint32_t* request = NewRequest(key, n, reinterpret_cast<const int32_t*>(values));
    if (request != nullptr && PostRequest(request) == 0)
        FreeRequest(request);
}

// Finds a row for a new request in three steps: a free row, then an aged row of whichever channel,
// then a row of the same channel with equal or lower priority. The returned row is inactive; -1
// means the post is refused and nothing was dropped.
int ClaimRow(int channel, uint16_t priority, uint32_t now)
{
    Globals& g = G();
    for (int r = 0; r < kRows; ++r)
        if (!g.rows[r].active)
            return r;
    // From here on every row is active, so each has a definition to read.
    for (int r = 0; r < kRows; ++r)
        if (Aged(g.rows[r], now)) {
            FreeRow(r);
            return r;
        }
    // The first match by index goes, not the lowest priority. For a new priority of 5 and channel
    // rows of 7, 5 and 3 in that order, the row with 5 is replaced.
    for (int r = 0; r < kRows; ++r)
        if (g.rows[r].channel == channel && Priority(g.rows[r].definition) <= priority) {
            FreeRow(r);
            return r;
        }
    return -1;
}

int ServiceNow(int channel);

// On 1 the request belongs to its row, or was already freed with it; on 0 it still belongs to the
// caller, who must free it.
int PostRequest(uint32_t* request)
{
    Globals& g = G();
    if (g.postGuard) {
        g.postGuard = false;
        return 0;
    }
    g.postGuard = true;
    int result = 0;
    const uint32_t key = RequestKey(request);
    const int bank = FindBank(key);
    const uint8_t* definition = bank >= 0 ? FindDefinition(bank, uint16_t(key)) : nullptr;
    if (definition != nullptr) {
        const int channel = g.banks[bank].channel;
        const int threshold = int8_t(definition[9]);
        const uint32_t now = Now();
        // The draw is 0 to 99 and passes when it is not above the threshold: 49 lets through 50
        // draws of 100, 99 lets through all, a negative value none. Drawing comes before ClaimRow
        // so that a post refused by chance evicts no row.
        const int r = Random(100) > threshold ? -1 : ClaimRow(channel, Priority(definition), now);
        if (r >= 0) {
            Row& row = g.rows[r];
            // Orders posts accepted at the same clock value: two at 1000 get consecutive numbers,
            // and the next at 1001 starts again at 0.
            g.sequence = now == g.lastAcceptedTime ? uint16_t(g.sequence + 1) : 0;
            g.lastAcceptedTime = now;
            FreeRequest(row.request);
            row = Row{now, g.sequence, 1, uint8_t(channel), definition, request};
            ++g.channels[channel].pending;
            // ServiceNow plays this row without a selection, so it must be set before that call.
            g.channels[channel].currentRow = r;
            if (definition[0x0A] & kFlagServiceNow)
                ServiceNow(channel);
            // The post counts as accepted even when the immediate service built nothing, because
            // the row has taken over the request by now.
            result = 1;
        }
    }
    g.postGuard = false;
    return result;
}

// The best pending row of the channel (highest priority, then youngest, then latest sequence);
// rows past their age are freed on the way. With a follow list only its definitions count.
int SelectRow(int channel, const Definition* follow)
{
    Globals& g = G();
    const uint32_t now = Now();
    int best = -1;
    for (int r = 0; r < kRows; ++r) {
        Row& row = g.rows[r];
        if (!row.active || row.channel != channel)
            continue;
        if (Aged(row, now)) {
            FreeRow(r);
            continue;
        }
        if (follow != nullptr && !follow->Follows(U16(row.definition)))
            continue;
        if (best < 0) {
            best = r;
            continue;
        }
        const Row& b = g.rows[best];
        const uint16_t p = Priority(row.definition);
        const uint16_t bp = Priority(b.definition);
        // Ages are compared rather than times, so the order holds across a clock wrap.
        const uint32_t age = now - row.time;
        const uint32_t bestAge = now - b.time;
        if (p > bp || (p == bp && (age < bestAge || (age == bestAge && row.sequence > b.sequence))))
            best = r;
    }
    return best;
}

// Requests that the last played definition lists as its followers come first, whatever the
// priority of the others. If none is pending, the whole channel is searched.
int SelectChannelRow(int channel)
{
    const uint32_t last = G().channels[channel].lastKey;
    const int bank = FindBank(last);
    const uint8_t* definition = bank >= 0 ? FindDefinition(bank, uint16_t(last)) : nullptr;
    if (definition != nullptr) {
        const Definition d = DecodeDefinition(definition);
        if (d.FollowCount() > 0) {
            const int r = SelectRow(channel, &d);
            if (r >= 0)
                return r;
        }
    }
    return SelectRow(channel, nullptr);
}

// Builds the row's request, and while that yields nothing asks the retry callback what to do. A
// negative answer stops, 0 allows one last build, and a positive one keeps trying until a build
// succeeds. The callback gets a writable key address, so it can change the request between
// attempts. A first result of -1 (no templates) is not retried and is returned as 0.
int BuildFromRow(int r)
{
    uint32_t* request = G().rows[r].request;
    int result = Build(request);
    if (result == 0 && G().retry != nullptr) {
        for (int attempt = 0;; ++attempt) {
            const int answer = G().retry(attempt, RequestKeyAddress(request));
            if (answer >= 0)
                result = Build(request);
            if (result > 0 || answer <= 0)
                break;
        }
    }
    return result < 0 ? 0 : result;
}

int Play(int channel)
{
    Channel& c = G().channels[channel];
    if (!c.sentence.ready) {
        ClearSentence(c.sentence);
        return 0;
    }
    PlaySentence(channel);
    const uint32_t key = RequestKey(c.sentence.request);
    // Only the definition id, the low 16 bits, is compared, just as in the repeat limit of Build.
    if ((key & 0xFFFF) == (c.lastKey & 0xFFFF)) {
        ++c.repeatCount;
    } else {
        c.lastKey = key;
        c.repeatCount = 1;
    }
    // Read before ClearSentence wipes the record.
    const int slots = c.sentence.slotCount;
    ClearSentence(c.sentence);
    return slots;
}

// Builds and plays the row just posted, passing over selection, the filter callback and the
// dropping of older rows. The row is freed whether or not the build succeeds.
int ServiceNow(int channel)
{
    Globals& g = G();
    if (g.serviceGuard) {
        g.serviceGuard = false;
        return 0;
    }
    g.serviceGuard = true;
    int result = 0;
    const int r = g.channels[channel].currentRow;
    if (r >= 0 && g.rows[r].active && g.rows[r].channel == channel) {
        ClearSentence(g.channels[channel].sentence);
        const int built = BuildFromRow(r);
        // The sentence holds its own copy of the request, so the row can go before playing.
        FreeRow(r);
        if (built > 0)
            result = Play(channel);
    }
    g.serviceGuard = false;
    return result;
}

void ClearChannels()
{
    for (Channel& c : G().channels) {
        ClearSentence(c.sentence);
        c.pending = 0;
        c.currentRow = -1;
        c.lastKey = 0xFFFF;
        c.repeatCount = 0;
    }
}

void ClearRows()
{
    for (int r = 0; r < kRows; ++r) {
        FreeRow(r);
        G().rows[r] = Row{};
    }
}

} // namespace

Globals& G()
{
    // Constructed at the first call, so the state exists however early it is used.
    static Globals globals;
    return globals;
}

// Returns a position in the bank array, which is not a channel number: several banks may share a
// channel, and the bank's own field names it.
int FindBank(uint32_t key)
{
    const uint8_t id1 = uint8_t(key >> 24);
    const uint8_t id2 = uint8_t(key >> 16);
    for (int i = 0; i < kChannels; ++i) {
        const uint8_t* h = G().banks[i].header;
        if (h != nullptr && h[8] == id1 && h[9] == id2)
            return i;
    }
    return -1;
}

// `bank` must be a registered entry, as its header is read without a null test.
const uint8_t* FindDefinition(int bank, uint16_t id)
{
    const uint8_t* header = G().banks[bank].header;
    for (int i = 0; i < DefinitionCount(header); ++i) {
        const uint8_t* d = DefinitionAt(header, i);
        if (U16(d) == id)
            return d;
    }
    return nullptr;
}

// Layout: the count, the key, then the values. Three values take 8 + 12 = 20 bytes. A negative
// count becomes 0, null values become zeros, and a failed allocation returns null.
uint32_t* NewRequest(uint32_t key, int count, const int32_t* values)
{
    if (count < 0)
        count = 0;
    auto* r = static_cast<uint32_t*>(Allocate(8 + 4 * size_t(count)));
    if (r == nullptr)
        return nullptr;
    r[0] = uint32_t(count);
    r[1] = key;
    for (int i = 0; i < count; ++i)
        r[2 + i] = values != nullptr ? uint32_t(values[i]) : 0;
    return r;
}

void FreeRequest(uint32_t* request) { Release(request); }

} // namespace detail

using namespace detail;

void SetAllocFunctions(AllocateFunction allocate, FreeFunction free)
{
    G().allocate = allocate;
    G().free = free;
}

int Init(PlayCallback play, uint32_t seed, int32_t bytesPerSecond)
{
    Globals& g = G();
    if (g.allocate == nullptr || g.free == nullptr)
        return 0;
    g.play = play;
    g.query = nullptr;
    g.report = nullptr;
    g.filter = nullptr;
    g.retry = nullptr;
    g.seed = seed;
    g.bytesPerSecond = bytesPerSecond;
    g.state.post = &PostRequestArgs;
    SeedRandom(seed);
    ClearChannels();
    for (Bank& b : g.banks)
        b = Bank{};
    // The phrase-set table is forgotten too, so InitTable has to be called after Init.
    ClearTableState();
    ClearRows();
    g.lastAcceptedTime = 0;
    g.sequence = 0;
    g.postGuard = false;
    g.serviceGuard = false;
    g.state.initialised = kInitialisedMarker;
    return 1;
}

// Has no effect before Init, which itself clears the callbacks, so it must follow each Init.
void SetCallbacks(VariableQuery query, VariableReport report)
{
    if (G().state.initialised != kInitialisedMarker)
        return;
    G().query = query;
    G().report = report;
}

void SetFilterCallback(FilterCallback filter)
{
    if (G().state.initialised == kInitialisedMarker)
        G().filter = filter;
}

void SetRetryCallback(RetryCallback retry)
{
    if (G().state.initialised == kInitialisedMarker)
        G().retry = retry;
}

State* GetState() { return &G().state; }

int LoadHeader(uint8_t* header, size_t size, int channel)
{
    Globals& g = G();
    if (channel < 0 || channel >= kChannels || !CheckBank(header, size))
        return 0;
    int made = 0;
    if (FindBank(MakeRequestKey(header[8], header[9], 0)) < 0) {
        for (Bank& b : g.banks) {
            if (b.header != nullptr)
                continue;
            b = Bank{header, size, channel};
            made = 1;
            // The new entry is already in the array, so this resets its variables along with those
            // of every other bank on the channel. The value 0xFF equals no usable condition byte
            // (those are below 32), so a slot reading an unset variable matches no item.
            for (Bank& other : g.banks)
                if (other.header != nullptr && other.channel == channel)
                    std::memset(BankVariables(other.header), 0xFF, BankVariableCount(other.header));
            break;
        }
    }
    BindMessages(header, size);
    return made;
}

int GetBufferSize(int a, int b, int codec)
{
    // The product is taken in 64 bits to avoid overflow. For 44100 and 16, x is 88200; codec 1
    // gives 8820 and codec 2 gives 25200.
    const int64_t x = int64_t(a) * b / 8;
    if (codec == 1)
        return int(x / 10);
    if (codec == 2)
        return int(2 * x / 7);
    return int(x);
}

int PostRequestArgs(uint32_t key, int count, const int32_t* values)
{
    uint32_t* request = NewRequest(key, count, values);
    if (request == nullptr)
        return 0;
    const int accepted = PostRequest(request);
    if (!accepted)
        FreeRequest(request);
    return accepted;
}

// Each pass either returns or frees the row it tried, so the loop ends when the channel has no row
// left. The built sentence waits in the channel until Service plays it.
int ServiceChannel(int channel)
{
    Globals& g = G();
    if (channel < 0 || channel >= kChannels || g.channels[channel].pending == 0)
        return 0;
    for (;;) {
        const int r = SelectChannelRow(channel);
        if (r < 0)
            return 0;
        // Only an answer of exactly 1 keeps the request.
        if (g.filter != nullptr && g.filter(RequestKeyAddress(g.rows[r].request)) != 1) {
            FreeRow(r);
            continue;
        }
        ClearSentence(g.channels[channel].sentence);
        const int built = BuildFromRow(r);
        if (built <= 0) {
            FreeRow(r);
            continue;
        }
        const Row chosen = g.rows[r];
        // Drops what was posted before the chosen row, unless a row's own definition keeps it. If
        // the chosen row has time 2000 and sequence 1, rows at 1500 or at 2000 with sequence 0 go,
        // and one at 2000 with sequence 2 stays.
        for (int o = 0; o < kRows; ++o) {
            const Row& row = g.rows[o];
            if (o == r || !row.active || row.channel != channel || (row.definition[0x0A] & kFlagKeepOnNewer))
                continue;
            if (row.time < chosen.time || (row.time == chosen.time && row.sequence < chosen.sequence))
                FreeRow(o);
        }
        FreeRow(r);
        return built;
    }
}

int Service(int channel)
{
    Globals& g = G();
    if (channel < 0 || channel >= kChannels)
        return 0;
    if (g.serviceGuard) {
        g.serviceGuard = false;
        return 0;
    }
    g.serviceGuard = true;
    int result = 0;
    // A sentence prepared by an earlier ServiceChannel call is played first, without a new
    // selection.
    if (g.channels[channel].sentence.ready || ServiceChannel(channel) > 0)
        result = Play(channel);
    g.serviceGuard = false;
    return result;
}

void Reset()
{
    // Rows go first, because FreeRow lowers the pending counts that are zeroed below. A sentence
    // already built stays and can still be played.
    for (int r = 0; r < kRows; ++r)
        if (G().rows[r].active)
            FreeRow(r);
    for (Channel& c : G().channels) {
        c.pending = 0;
        c.currentRow = -1;
        c.lastKey = 0xFFFF;
        c.repeatCount = 0;
    }
}

void ShutdownForTest()
{
    Globals& g = G();
    // The listeners are unlinked before their block is released, since the nodes lie inside it.
    while (gBound != nullptr) {
        BoundHeader* b = gBound;
        gBound = b->next;
        for (int i = 0; i < b->count; ++i)
            Dresk::RemoveMessageListener(&b->bindings[i].handle, &b->bindings[i].node);
        Release(b->bindings);
        Release(b);
    }
    ClearChannels();
    ClearRows();
    // Comes last: the releases above still need the client's free function.
    g = Globals{};
}

} // namespace SpeechSched
