#include "packages/net/Telemetry.h"

#include <cstring>

#include "packages/net/FieldText.h"
#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoFrame.h"

namespace {

constexpr uint32_t kTag = NetSel("telm");
constexpr uint32_t kLogKind = NetSel("&lgr");
constexpr uint32_t kBeginKind = NetSel("&beg");
constexpr int kFilterRoom = 32;
constexpr int kTextSize = 1024;
enum : int { kEmpty = 1, kFull = 2, kHalted = 4 };

struct Event {
    uint32_t module;
    uint32_t group;
    uint32_t seconds;
    char text[16];
};
static_assert(sizeof(Event) == 28, "an event is 28 bytes");

struct Filter {
    int verdict;
    uint32_t module;
    uint32_t group;
};

bool CodeValid(uint32_t code)
{
    for (int k = 0; k < 4; ++k) {
        const char c = char(code >> (24 - 8 * k));
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool TextKept(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("./+-=_~", c);
}

} // namespace

struct TelemetryRef {
    ProtoFrameRef* frame;
    uint32_t memGroup;
    bool connected;
    char auth[128];
    int authFlag;
    uint32_t address;
    int port;
    uint32_t baseTime;
    char country[4];
    char disabledList[kTextSize];
    bool countryDisabled;
    bool disabled;
    int secure;
    char logChar;
    int capacity;
    int readIndex;
    int writeIndex;
    int flags;
    int overwrite;
    bool added;
    int threshold;
    uint32_t interval;
    uint32_t lastFlush;
    int ident;
    Filter filters[kFilterRoom];
    int filterCount;
    char records[kTextSize];
    char packet[kTextSize];
    Event* ring;
};

namespace {

int Count(const TelemetryRef* t)
{
    if (t->flags & kEmpty)
        return 0;
    if (t->flags & kFull)
        return t->capacity;
    return (t->writeIndex - t->readIndex + t->capacity) % t->capacity + 1;
}

bool Enqueue(TelemetryRef* t, const Event& e)
{
    if (t->flags & kFull) {
        if (!t->overwrite)
            return false;
        t->readIndex = (t->readIndex + 1) % t->capacity;
    }
    if (t->flags & kEmpty) {
        t->readIndex = t->writeIndex = 0;
        t->flags &= ~kEmpty;
    } else {
        t->writeIndex = (t->writeIndex + 1) % t->capacity;
    }
    t->ring[t->writeIndex] = e;
    t->added = true;
    if ((t->writeIndex + 1) % t->capacity == t->readIndex)
        t->flags |= kFull;
    return true;
}

bool Dequeue(TelemetryRef* t, Event* e)
{
    if (t->flags & kEmpty)
        return false;
    t->flags &= ~kFull;
    *e = t->ring[t->readIndex];
    if (t->readIndex == t->writeIndex)
        t->flags |= kEmpty;
    else
        t->readIndex = (t->readIndex + 1) % t->capacity;
    return true;
}

void CheckCountry(TelemetryRef* t)
{
    t->countryDisabled = false;
    const int n = int(std::strlen(t->disabledList));
    for (int k = 0; k + 1 < n && t->country[0] != 0; k += 3)
        if (NetStrNCmpI(t->disabledList + k, t->country, 2) == 0)
            t->countryDisabled = true;
}

void SendPacket(TelemetryRef* t)
{
    if (ProtoFrameStatus(t->frame, NetSel("stat"), nullptr, 0) != kFrameUp) {
        FieldTextSetString(t->packet, kTextSize, "AUTH", t->auth);
        char host[20];
        NetStrCopy(host, NetAddressText(t->address), sizeof(host));
        if (ProtoFrameConnect(t->frame, host, t->address, t->port) == 0)
            ProtoFrameSetSecure(t->frame, t->secure); // a connect starts plain: the setting follows it
    }
    ProtoFrameSend(t->frame, kLogKind, 0, t->packet, -1);
}

void Flush(TelemetryRef* t)
{
    if (t->auth[0] == 0 && !t->authFlag)
        return;
    if (t->flags & kEmpty) {
        t->lastFlush = NetLibTickMs();
        return;
    }
    if (t->address == 0 || t->port == 0 || t->frame == nullptr)
        return;
    t->records[0] = 0;
    Event e;
    for (int k = 0; k < kTelemetryBatch && Dequeue(t, &e); ++k) {
        char record[48];
        const auto ch = [&](uint32_t code, int i) { return char(code >> (24 - 8 * i)); };
        NetFormat(record, sizeof(record), "%s%08X/%c/%c%c%c%c/%c%c%c%c/%s", k > 0 ? "," : "",
                  e.seconds - t->baseTime / 1000, t->logChar != 0 ? t->logChar : '-', ch(e.module, 0),
                  ch(e.module, 1), ch(e.module, 2), ch(e.module, 3), ch(e.group, 0), ch(e.group, 1),
                  ch(e.group, 2), ch(e.group, 3), e.text);
        NetStrCat(t->records, record, kTextSize);
    }
    t->packet[0] = 0;
    FieldTextSetString(t->packet, kTextSize, "STR", t->records);
    SendPacket(t);
    t->lastFlush = NetLibTickMs();
}

} // namespace

TelemetryRef* TelemetryCreate(int capacity, int overwrite)
{
    if (capacity <= 0)
        capacity = 64;
    if (capacity > (1 << 20))
        return nullptr;
    const uint32_t group = NetMemGroupCurrent();
    const size_t bytes = sizeof(TelemetryRef) + size_t(capacity) * sizeof(Event);
    auto* block = static_cast<uint8_t*>(NetAllocTagged(bytes, kTag, group));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, bytes);
    auto* t = reinterpret_cast<TelemetryRef*>(block);
    t->ring = reinterpret_cast<Event*>(block + sizeof(TelemetryRef));
    t->memGroup = group;
    t->capacity = capacity;
    t->flags = kEmpty | kHalted;
    t->overwrite = overwrite;
    t->threshold = capacity * 75 / 100 > 0 ? capacity * 75 / 100 : 1;
    t->interval = 15000;
    return t;
}

void TelemetryDestroy(TelemetryRef* ref)
{
    if (ref == nullptr)
        return;
    if (ref->connected)
        TelemetryDisconnect(ref);
    NetFreeTagged(ref, kTag, ref->memGroup);
}

int TelemetrySetServer(TelemetryRef* t, const char* text)
{
    const char* port = std::strchr(text, ',');
    const char* locale = port != nullptr ? std::strchr(port + 1, ',') : nullptr;
    const char* auth = locale != nullptr ? std::strchr(locale + 1, ',') : nullptr;
    if (auth == nullptr)
        return int(NetSel("miss"));
    t->address = FieldTextGetAddress(text, 0);
    t->port = FieldTextGetNumber(port + 1, 0);
    t->country[0] = 0;
    if (auth - (locale + 1) >= 4) {
        t->country[0] = locale[3];
        t->country[1] = locale[4];
        t->country[2] = 0;
    }
    CheckCountry(t);
    NetStrCopy(t->auth, auth + 1, sizeof(t->auth));
    t->baseTime = NetLibTickMs();
    return 0;
}

int TelemetryConnect(TelemetryRef* t)
{
    NetMemGroupPush(t->memGroup);
    t->frame = ProtoFrameCreate(8192);
    NetMemGroupPop();
    t->connected = t->frame != nullptr;
    return t->connected ? 1 : 0;
}

void TelemetryDisconnect(TelemetryRef* t)
{
    t->lastFlush = 0;
    TelemetryUpdate(t);
    t->connected = false;
    if (t->frame != nullptr) {
        ProtoFrameDisconnect(t->frame);
        ProtoFrameDestroy(t->frame);
        t->frame = nullptr;
    }
}

void TelemetryEvent(TelemetryRef* t, uint32_t module, uint32_t group, const char* text)
{
    if (!CodeValid(module) || !CodeValid(group))
        return;
    int verdict = 1;
    const uint32_t any = NetSel("****");
    for (int k = 0; k < t->filterCount; ++k) {
        const Filter& f = t->filters[k];
        if ((f.module == any || f.module == module) && (f.group == any || f.group == group))
            verdict = f.verdict;
    }
    if (verdict != 1)
        return;
    Event e{};
    e.module = module;
    e.group = group;
    e.seconds = NetLibTickMs() / 1000;
    for (int k = 0; text != nullptr && text[k] != 0 && k < 15; ++k)
        e.text[k] = TextKept(text[k]) ? text[k] : '_';
    Enqueue(t, e);
}

void TelemetryUpdate(TelemetryRef* t)
{
    if (!t->connected || t->frame == nullptr)
        return;
    ProtoFrameUpdate(t->frame);
    uint32_t kind = 0, code = 0;
    const char* body = nullptr;
    while (ProtoFramePeek(t->frame, &kind, &code, &body) >= 0) {
        if (kind == kBeginKind)
            t->ident = FieldTextGetNumber(FieldTextFind(body, "IDENT"), 0);
        ProtoFrameRecv(t->frame, nullptr, nullptr, nullptr, 0);
        if (kind == kLogKind && !(t->flags & kEmpty) && !(t->flags & kHalted) && !t->countryDisabled && !t->disabled)
            Flush(t); // the server took a batch: the next one
    }
    if (t->added && (t->flags & kEmpty) && ProtoFrameStatus(t->frame, NetSel("obuf"), nullptr, 0) == 0)
        t->added = false;
    if ((t->flags & kHalted) || t->countryDisabled || t->disabled)
        return;
    if (Count(t) >= t->threshold || uint32_t(NetLibTickMs() - t->lastFlush) > t->interval)
        Flush(t);
}

int TelemetryControl(TelemetryRef* t, uint32_t selector, int value, const char* text)
{
    if (selector == NetSel("auth")) {
        t->authFlag = value;
    } else if (selector == NetSel("cdbl")) {
        NetStrCopy(t->disabledList, text != nullptr ? text : "", sizeof(t->disabledList));
        CheckCountry(t);
    } else if (selector == NetSel("halt")) {
        t->flags = value != 0 ? t->flags | kHalted : t->flags & ~kHalted;
    } else if (selector == NetSel("logc")) {
        const char c = char(value);
        if (value != 0 && !(value > 0 && value < 128 &&
                            ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             c == '+' || c == '-' || c == '=' || c == '~')))
            return -1;
        t->logChar = c;
    } else if (selector == NetSel("secu")) {
        t->secure = value != 0 ? 1 : 0;
    } else if (selector == NetSel("thrs")) {
        if (value >= 0 && value <= 100) {
            t->threshold = t->capacity * value / 100;
            if (t->threshold < 1)
                t->threshold = 1;
        }
    } else if (selector == NetSel("time")) {
        if (value >= 0)
            t->interval = uint32_t(value);
    } else if (selector == NetSel("unbl")) {
        t->disabled = value <= 0;
    }
    return 0;
}

int TelemetryStatus(TelemetryRef* t, uint32_t selector, void* buffer, int bufferLength)
{
    if (selector == NetSel("ctry"))
        return t->countryDisabled ? 0 : 1;
    if (selector == NetSel("evth"))
        return t->readIndex;
    if (selector == NetSel("evtt"))
        return t->writeIndex;
    if (selector == NetSel("full"))
        return (t->flags & kFull) ? 1 : 0;
    if (selector == NetSel("mpty"))
        return (t->flags & kEmpty) ? 1 : 0;
    if (selector == NetSel("halt"))
        return (t->flags & kHalted) ? 1 : 0;
    if (selector == NetSel("locl")) {
        if (t->country[0] == 0 || buffer == nullptr || bufferLength <= 0)
            return -1;
        NetStrCopy(static_cast<char*>(buffer), t->country, bufferLength);
        return 0;
    }
    if (selector == NetSel("maxe"))
        return t->capacity;
    if (selector == NetSel("mflt"))
        return kFilterRoom;
    if (selector == NetSel("nabl"))
        return !(t->flags & kHalted) && !t->countryDisabled && !t->disabled ? 1 : 0;
    if (selector == NetSel("nflt"))
        return t->filterCount;
    if (selector == NetSel("nume"))
        return Count(t);
    if (selector == NetSel("ssiz"))
        return t->capacity * int(sizeof(Event)) + 12;
    if (selector == NetSel("time"))
        return int(t->interval);
    return -1;
}
