/*
 * Relays voice datagrams between clients grouped into game slots. SocketCallback recognises a
 * datagram, finds its sender by id, learns or checks the source address and hands it to Route,
 * which picks the targets and sends the bytes on unchanged through SendTo. The caller opens a slot
 * with VoipTunnelAddGame before adding clients to it, refreshes their member masks, and calls
 * VoipTunnelUpdate regularly to expire talking flags and silent addresses. The receive callback
 * shares the clients, slots and id index with these calls under one lock, and events are raised
 * while it is held.
 */
#include "packages/net/VoipTunnel.h"

#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"

namespace {

constexpr uint32_t kTag = NetSel("vtun");
constexpr uint32_t kSortTag = NetSel("lsor");
constexpr int kMaxDatagram = 1024;

struct Game {
    int32_t count; // -1 while the slot is closed
    uint32_t members[kVoipGameMembers];
};

// Maps a client id to its place in the clients array. Places shift when a record is removed, so
// the index is rebuilt after each add and removal.
struct IndexEntry {
    uint32_t clientId;
    int32_t position;
};

// Message fields are big-endian: bytes 00 00 01 02 give 258.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

enum class Kind { None, Connect, Ping, Disconnect, Mic };

// Reads up to three bytes, so the caller checks the length first. A connect message is matched on
// two letters because its third byte is the version letter that Route stores.
Kind KindAt(const uint8_t* h)
{
    if (h[0] == 'C' && h[1] == 'O')
        return Kind::Connect;
    if (std::memcmp(h, "PNG", 3) == 0)
        return Kind::Ping;
    if (std::memcmp(h, "DSC", 3) == 0)
        return Kind::Disconnect;
    if (std::memcmp(h, "MIC", 3) == 0)
        return Kind::Mic;
    return Kind::None;
}

} // namespace

struct VoipTunnelRef {
    uint32_t memGroup;
    NetSocket* socket;
    // Guards the clients, index and games. VoipTunnelRemoveGame holds it while
    // VoipTunnelRemoveClient enters it again, so it has to be re-entrant.
    NetLock lock;
    VoipTunnelCallback callback;
    void* user;
    int port;
    uint32_t talkTimeout;
    // Nonzero makes SendTo use the target's own learnt port instead of the sender's source port.
    int clientPort;
    // Records 0 to count - 1 are in use without gaps, in the order they were added.
    int count;
    int maximum;
    IndexEntry* index; // sorted by client id when maximum >= 32
    int maximumGames;
    Game* games;
    VoipClient* clients;
};

namespace {

// Runs the callback on the calling thread with the relay's lock held, so a slow callback holds up
// both the receive path and the other calls.
void Raise(VoipTunnelRef* ref, int event, VoipClient* client, int length)
{
    if (ref->callback != nullptr)
        ref->callback(ref, event, client, length, ref->user);
}

int CompareEntries(void*, const void* a, const void* b)
{
    const uint32_t x = static_cast<const IndexEntry*>(a)->clientId, y = static_cast<const IndexEntry*>(b)->clientId;
    return x > y ? 1 : (x < y ? -1 : 0);
}

void Reindex(VoipTunnelRef* ref)
{
    if (ref->index == nullptr)
        return;
    for (int k = 0; k < ref->count; ++k)
        ref->index[k] = IndexEntry{ref->clients[k].clientId, k};
    // The sort has to be stable: equal ids then stay in order of position, which lets Find return
    // the earliest record by stepping left.
    NetMergeSort(nullptr, ref->index, ref->count, sizeof(IndexEntry), CompareEntries);
}

// Callers hold the lock. Relays for 32 clients or more use a binary search over the index, smaller
// ones scan the records; with duplicate ids both give the record added first.
VoipClient* Find(VoipTunnelRef* ref, uint32_t id)
{
    if (ref->index != nullptr) {
        int lo = 0, hi = ref->count - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (ref->index[mid].clientId == id) {
                // The first of equal ids, as the linear search would find.
                int first = mid;
                while (first > 0 && ref->index[first - 1].clientId == id)
                    --first;
                return &ref->clients[ref->index[first].position];
            }
            if (ref->index[mid].clientId < id)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return nullptr;
    }
    for (int k = 0; k < ref->count; ++k)
        if (ref->clients[k].clientId == id)
            return &ref->clients[k];
    return nullptr;
}

// Rebuilds the mask from scratch: bit i is set when the game's member i appears in the client's
// list. With members 10, 20, 30 and a list of 30 and 10, the mask is binary 101, or 5. A closed
// slot has count -1, so the loop does not run and the mask stays 0.
void Refresh(VoipTunnelRef* ref, VoipClient* c)
{
    c->memberMask = 0;
    if (c->game >= ref->maximumGames)
        return;
    const Game& g = ref->games[c->game];
    // The record can be edited through the pointer the caller holds, so the count is clamped again
    // before it bounds the reads of list.
    const int listCount = c->listCount < 0 ? 0 : (c->listCount > kVoipClientList ? kVoipClientList : c->listCount);
    for (int i = 0; i < g.count; ++i)
        for (int k = 0; k < listCount; ++k)
            if (c->list[k] == g.members[i]) {
                c->memberMask |= 1u << i;
                break;
            }
}

void SendTo(VoipTunnelRef* ref, VoipClient* target, const uint8_t* data, int length, uint16_t sourcePort)
{
    // Without 'clpt' the datagram goes to the target's address at the port the sender used, which
    // presumes that clients share one port number.
    uint16_t port = sourcePort;
    if (ref->clientPort) {
        if (target->port == 0)
            return;
        port = target->port;
    }
    const NetSockAddr to = NetMakeAddr(target->address, port);
    NetSocketSend(ref->socket, data, length, 0, &to, sizeof(to));
    Raise(ref, 5, target, length);
}

// Bytes 8 to 11 of the header mean different things by kind: a talk mask in microphone data, the
// target's client id in the other messages. The data passed on is the whole datagram, including
// any two bytes before the header.
void Route(VoipTunnelRef* ref, VoipClient* sender, const uint8_t* header, const uint8_t* data, int length,
           uint16_t sourcePort, uint32_t now)
{
    const Kind kind = KindAt(header);
    if (kind == Kind::Mic) {
        sender->flags |= 1;
        sender->lastVoice = now;
        // Clients up to version 'b', or whose version is still 0, keep the mask of all ones given
        // when they were added; later versions send a fresh mask with each microphone datagram.
        if (sender->version > 'b')
            sender->talkMask = Get32(header + 8);
        if (sender->game >= ref->maximumGames)
            return;
        const Game& g = ref->games[sender->game];
        // A member must be in both masks. With members A, B, C and A sending, a memberMask of 6 (B
        // and C) and a talkMask of 2 leave 2, so B alone receives it. Bit numbers stay below 32
        // because a game holds at most 32 members.
        const uint32_t allowed = sender->talkMask & sender->memberMask;
        for (int i = 0; i < g.count; ++i) {
            if (g.members[i] == sender->clientId || (allowed & (1u << i)) == 0)
                continue;
            if (VoipClient* target = Find(ref, g.members[i]))
                SendTo(ref, target, data, length, sourcePort);
        }
        return;
    }
    // The version is taken from the first connect message and then kept, so a repeated connect
    // does not change it.
    if (kind == Kind::Connect && sender->version == 0)
        sender->version = char(header[2]);
    if (VoipClient* target = Find(ref, Get32(header + 8)))
        SendTo(ref, target, data, length, sourcePort);
}

int SocketCallback(NetSocket* socket, int, void* user)
{
    auto* ref = static_cast<VoipTunnelRef*>(user);
    uint8_t data[kMaxDatagram];
    NetSockAddr from{};
    const int length = NetSocketRecv(socket, data, sizeof(data), 0, &from, nullptr);
    if (length <= 0)
        return 0;
    const uint8_t* header = nullptr;
    // The header may start at once or after two leading bytes. Twelve bytes cover the kind, sender
    // id and last field, so the shifted form needs 14, and it is tried first.
    if (length >= 14 && KindAt(data + 2) != Kind::None)
        header = data + 2;
    else if (length >= 12 && KindAt(data) != Kind::None)
        header = data;
    if (header == nullptr)
        return 0;
    const uint32_t now = NetLibTickMs();
    NetLockEnter(&ref->lock);
    VoipClient* sender = Find(ref, Get32(header + 4));
    if (sender != nullptr) {
        const uint32_t address = NetAddrGetAddr(from);
        const uint16_t port = NetAddrGetPort(from);
        // An address is bound once both parts are known. VoipTunnelUpdate clears the port on a
        // timeout, which makes this false and lets the id be learnt from a new source.
        const bool known = sender->port != 0 && sender->address != 0;
        if (known && (sender->address != address || sender->port != port)) {
            // Another source with this id: the client keeps its address until it times out.
            NetLockLeave(&ref->lock);
            return 0;
        }
        if (sender->address != address) {
            sender->address = address;
            Raise(ref, 2, sender, 0);
        }
        if (sender->port != port) {
            sender->port = port;
            Raise(ref, 3, sender, 0);
        }
        // Raised after the address and port are stored, so the callback sees the current source in
        // the record.
        Raise(ref, 4, sender, length);
        Route(ref, sender, header, data, length, port, now);
        sender->lastReceive = now;
    }
    NetLockLeave(&ref->lock);
    return 0;
}

} // namespace

VoipTunnelRef* VoipTunnelCreate(int port, int maximumClients, int maximumGames)
{
    // A client names its game in 16 bits, so 65536 slots are as many as it can address.
    if (maximumClients <= 0 || maximumGames <= 0 || maximumClients > 65536 || maximumGames > 65536)
        return nullptr;
    const uint32_t group = NetMemGroupCurrent();
    // The relay and its client records share one block, so freeing ref also frees the clients. The
    // games and the index are separate allocations.
    const size_t bytes = sizeof(VoipTunnelRef) + size_t(maximumClients) * sizeof(VoipClient);
    auto* block = static_cast<uint8_t*>(NetAllocTagged(bytes, kTag, group));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, bytes);
    auto* ref = reinterpret_cast<VoipTunnelRef*>(block);
    ref->clients = reinterpret_cast<VoipClient*>(block + sizeof(VoipTunnelRef));
    ref->memGroup = group;
    ref->maximum = maximumClients;
    ref->maximumGames = maximumGames;
    ref->talkTimeout = 1000;
    ref->games = static_cast<Game*>(NetAllocTagged(size_t(maximumGames) * sizeof(Game), kTag, group));
    if (maximumClients >= 32)
        ref->index = static_cast<IndexEntry*>(NetAllocTagged(size_t(maximumClients) * sizeof(IndexEntry), kTag, group));
    ref->socket = NetSocketOpen(2, kNetSockDgram, 0);
    const NetSockAddr at = NetMakeAddr(0, uint16_t(port));
    if (ref->games == nullptr || (maximumClients >= 32 && ref->index == nullptr) || ref->socket == nullptr ||
        NetSocketBind(ref->socket, &at, sizeof(at)) != 0) {
        if (ref->socket != nullptr)
            NetSocketClose(ref->socket);
        NetFreeTagged(ref->games, kTag, group);
        NetFreeTagged(ref->index, kTag, group);
        NetFreeTagged(ref, kTag, group);
        return nullptr;
    }
    for (int g = 0; g < maximumGames; ++g)
        ref->games[g].count = -1;
    // The port is read back from the socket because binding to port 0 lets the system choose one.
    NetSockAddr bound{};
    NetSocketInfo(ref->socket, NetSel("bind"), 0, &bound, sizeof(bound));
    ref->port = NetAddrGetPort(bound);
    NetLockInit(&ref->lock, "voiptunnel");
    // Installed last: a datagram may arrive at once, and SocketCallback needs the lock, the slots
    // and the index ready.
    NetSocketSetCallback(ref->socket, kNetCallbackOnReceive, 100, ref, SocketCallback);
    return ref;
}

void VoipTunnelDestroy(VoipTunnelRef* ref)
{
    if (ref == nullptr)
        return;
    NetSocketClose(ref->socket); // waits out a running receive callback
    // Must follow the close, since SocketCallback enters this lock.
    NetLockDestroy(&ref->lock);
    NetFreeTagged(ref->index, kTag, ref->memGroup);
    NetFreeTagged(ref->games, kTag, ref->memGroup);
    NetFreeTagged(ref, kTag, ref->memGroup);
}

void VoipTunnelSetCallback(VoipTunnelRef* ref, VoipTunnelCallback callback, void* user)
{
    // The pointer and its user value change together under the lock, so an event cannot pair the
    // new callback with the old user value.
    NetLockEnter(&ref->lock);
    ref->callback = callback;
    ref->user = user;
    NetLockLeave(&ref->lock);
}

int VoipTunnelControl(VoipTunnelRef* ref, uint32_t selector, int value)
{
    if (selector == NetSel("clpt")) {
        ref->clientPort = value;
        return 0;
    }
    if (selector == NetSel("lprt"))
        return ref->port;
    return -1;
}

int VoipTunnelPort(VoipTunnelRef* ref) { return ref->port; }

// Returns 0 when the slot is opened and -1 when the number is out of range or the slot is already
// open; an open game keeps its members.
int VoipTunnelAddGame(VoipTunnelRef* ref, int game)
{
    if (game < 0 || game >= ref->maximumGames)
        return -1;
    NetLockEnter(&ref->lock);
    const int r = ref->games[game].count >= 0 ? -1 : 0;
    if (r == 0)
        ref->games[game].count = 0;
    NetLockLeave(&ref->lock);
    return r;
}

int VoipTunnelRemoveGame(VoipTunnelRef* ref, int game)
{
    if (game < 0 || game >= ref->maximumGames)
        return 0;
    NetLockEnter(&ref->lock);
    int removed = 0;
    // Runs backwards because a removal moves later records down by one. Those have already been
    // checked, so none is skipped.
    for (int k = ref->count - 1; k >= 0; --k)
        if (ref->clients[k].game == game) {
            VoipTunnelRemoveClient(ref, &ref->clients[k]);
            ++removed;
        }
    std::memset(ref->games[game].members, 0, sizeof(ref->games[game].members));
    ref->games[game].count = -1;
    NetLockLeave(&ref->lock);
    return removed;
}

VoipClient* VoipTunnelAddClient(VoipTunnelRef* ref, const VoipClient* client)
{
    if (client == nullptr || client->game >= ref->maximumGames)
        return nullptr;
    NetLockEnter(&ref->lock);
    Game& g = ref->games[client->game];
    if (ref->count >= ref->maximum || g.count < 0 || g.count >= kVoipGameMembers) {
        NetLockLeave(&ref->lock);
        return nullptr;
    }
    VoipClient* c = &ref->clients[ref->count++];
    *c = *client;
    if (c->listCount < 0 || c->listCount > kVoipClientList)
        c->listCount = c->listCount < 0 ? 0 : kVoipClientList;
    // Lets all members hear the client until it sends a mask of its own.
    c->talkMask = 0xFFFFFFFFu;
    // Appending leaves the mask bits of earlier members valid. No memberMask is computed here, so
    // VoipTunnelRefreshClient has to run for the clients whose lists the new member affects.
    g.members[g.count++] = c->clientId;
    Reindex(ref);
    Raise(ref, 0, c, 0);
    NetLockLeave(&ref->lock);
    return c;
}

void VoipTunnelRemoveClient(VoipTunnelRef* ref, VoipClient* client)
{
    NetLockEnter(&ref->lock);
    const long position = client - ref->clients;
    if (position < 0 || position >= ref->count) {
        NetLockLeave(&ref->lock);
        return;
    }
    // Raised before anything moves, so the callback still gets the complete record of the
    // departing client.
    Raise(ref, 1, client, 0);
    if (client->game < ref->maximumGames) {
        Game& g = ref->games[client->game];
        for (int i = 0; i < g.count; ++i)
            if (g.members[i] == client->clientId) {
                // Closes the gap in the member list: removing i = 1 of 4 moves two ids down.
                // Members after it change their bit numbers, hence the refresh further down.
                std::memmove(&g.members[i], &g.members[i + 1], size_t(g.count - i - 1) * sizeof(uint32_t));
                g.members[--g.count] = 0;
                break;
            }
    }
    // Saved first, because after the move below client points at the record that followed it.
    const uint16_t game = client->game;
    std::memmove(client, client + 1, size_t(ref->count - position - 1) * sizeof(VoipClient));
    --ref->count;
    for (int k = 0; k < ref->count; ++k)
        if (ref->clients[k].game == game)
            Refresh(ref, &ref->clients[k]);
    Reindex(ref);
    NetLockLeave(&ref->lock);
}

// The pointer refers to a place in the array, not to the client itself: once an earlier record is
// removed, that place holds a different client.
VoipClient* VoipTunnelFindClient(VoipTunnelRef* ref, uint32_t clientId)
{
    NetLockEnter(&ref->lock);
    VoipClient* c = Find(ref, clientId);
    NetLockLeave(&ref->lock);
    return c;
}

bool VoipTunnelCopyClient(VoipTunnelRef* ref, uint32_t clientId, VoipClient* out)
{
    NetLockEnter(&ref->lock);
    const VoipClient* c = Find(ref, clientId);
    if (c != nullptr)
        *out = *c;
    NetLockLeave(&ref->lock);
    return c != nullptr;
}

// To be called after the client's list or its game's membership has changed, as Route tests the
// stored mask and not the list.
void VoipTunnelRefreshClient(VoipTunnelRef* ref, VoipClient* client)
{
    NetLockEnter(&ref->lock);
    Refresh(ref, client);
    NetLockLeave(&ref->lock);
}

void VoipTunnelUpdate(VoipTunnelRef* ref)
{
    NetLockEnter(&ref->lock);
    const uint32_t now = NetLibTickMs();
    for (int k = 0; k < ref->count; ++k) {
        VoipClient& c = ref->clients[k];
        // Unsigned subtraction stays right when the tick counter wraps: now 5 and last 0xFFFFFFFB
        // give 10.
        if ((c.flags & 1) && uint32_t(now - c.lastVoice) > ref->talkTimeout)
            c.flags &= ~1;
        if (c.port != 0 && uint32_t(now - c.lastReceive) >= kVoipSilenceMs) {
            // The record stays registered with its address. Port 0 marks the source as unknown
            // and, with 'clpt' on, stops forwarding to this client.
            c.port = 0;
            Raise(ref, 6, &c, 0);
        }
    }
    NetLockLeave(&ref->lock);
}

// Sorts pointers to the elements and moves the elements themselves only at the end, so large
// elements are not copied in every merge pass.
void NetMergeSort(void* context, void* elements, int count, int elementSize,
                  int (*compare)(void* context, const void* a, const void* b))
{
    if (count < 2 || elementSize <= 0)
        return;
    constexpr int kStackElements = 512;
    constexpr int kStackElementSize = 1024;
    uint8_t* base = static_cast<uint8_t*>(elements);
    void* stackA[kStackElements];
    void* stackB[kStackElements];
    int stackRuns[kStackElements];
    uint8_t stackTemp[kStackElementSize];
    const bool heapArrays = count >= kStackElements;
    void** a = stackA;
    void** b = stackB;
    int* runs = stackRuns;
    uint8_t* temp = stackTemp;
    void* block = nullptr;
    void* tempBlock = nullptr;
    if (heapArrays) {
        // One block holds both pointer arrays and then the run lengths; the ints come last so that
        // the pointers stay aligned.
        block = NetAllocTagged(size_t(count) * (2 * sizeof(void*) + sizeof(int)), kSortTag, NetMemGroupCurrent());
        if (block == nullptr)
            return;
        a = static_cast<void**>(block);
        b = a + count;
        runs = reinterpret_cast<int*>(b + count);
    }
    if (elementSize > kStackElementSize) {
        tempBlock = NetAllocTagged(size_t(elementSize), kSortTag, NetMemGroupCurrent());
        if (tempBlock == nullptr) {
            NetFreeTagged(block, kSortTag, NetMemGroupCurrent());
            return;
        }
        temp = static_cast<uint8_t*>(tempBlock);
    }
    for (int k = 0; k < count; ++k)
        a[k] = base + size_t(k) * size_t(elementSize);
    // Ascending runs.
    int runCount = 0;
    int start = 0;
    // k == count closes the last run. Values 30, 10, 20 give runs of 1 and 2; sorted input gives
    // one run and needs no merging.
    for (int k = 1; k <= count; ++k)
        if (k == count || compare(context, a[k - 1], a[k]) > 0) {
            runs[runCount++] = k - start;
            start = k;
        }
    // Pairwise merges, alternating between the two pointer arrays.
    while (runCount > 1) {
        int out = 0, at = 0, merged = 0;
        for (int r = 0; r < runCount; r += 2) {
            const int left = runs[r];
            // An odd run at the end is merged with an empty one, which copies it across so that b
            // holds all the pointers before the swap.
            const int right = r + 1 < runCount ? runs[r + 1] : 0;
            int i = at, j = at + left;
            const int iEnd = at + left, jEnd = at + left + right;
            int o = at;
            while (i < iEnd && j < jEnd)
                b[o++] = compare(context, a[i], a[j]) > 0 ? a[j++] : a[i++];
            while (i < iEnd)
                b[o++] = a[i++];
            while (j < jEnd)
                b[o++] = a[j++];
            // Overwriting runs in place works because out never passes r, and both lengths of the
            // pair were already read.
            runs[out++] = left + right;
            at += left + right;
            ++merged;
        }
        (void)merged;
        runCount = out;
        void** swap = a;
        a = b;
        b = swap;
    }
    // a[k] points at the element that belongs at position k: follow the cycles.
    for (int k = 0; k < count; ++k) {
        uint8_t* slot = base + size_t(k) * size_t(elementSize);
        if (a[k] == slot)
            continue;
        // Saves the first element of a cycle and then fills each hole from its source. For 30, 10,
        // 20: 30 is saved, 10 goes to slot 0, 20 to slot 1, and the saved 30 to slot 2.
        std::memcpy(temp, slot, size_t(elementSize));
        int hole = k;
        for (;;) {
            uint8_t* source = static_cast<uint8_t*>(a[hole]);
            const int from = int((source - base) / elementSize);
            // Marks the slot as settled, so the outer loop skips it when it gets there.
            a[hole] = base + size_t(hole) * size_t(elementSize);
            if (from == k) {
                std::memcpy(base + size_t(hole) * size_t(elementSize), temp, size_t(elementSize));
                break;
            }
            std::memcpy(base + size_t(hole) * size_t(elementSize), source, size_t(elementSize));
            hole = from;
        }
    }
    NetFreeTagged(tempBlock, kSortTag, NetMemGroupCurrent());
    NetFreeTagged(block, kSortTag, NetMemGroupCurrent());
}
