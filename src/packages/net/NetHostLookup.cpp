// Host-name lookups on their own threads, and the local address toward a destination.
#include "packages/net/NetHostLookup.h"

#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/Thread.h"
#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"

namespace {

// Turns host names into IPv4 addresses on separate threads, and finds the local address this host
// uses toward a destination. NetHostLookup settles names made of digits and dots before it
// returns; for others LookupThread resolves a copy of the name and publishes the outcome in the
// record. The caller and the thread each give the record up once through Release and must not
// touch it afterwards. NetSocketLocalAddressFor runs on the caller's thread and tries the
// configured override, then the route the system picks, then the machine's own host name.
constexpr uint32_t kTag = NetSel("twsk");
std::atomic<NetResolver> gResolver{nullptr};

bool SystemResolve(const char* name, uint32_t* address)
{
    addrinfo hints{};
    // IPv4 is asked for because the result is read as a sockaddr_in below; another family would be
    // misread.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    *address = ntohl(a->sin_addr.s_addr);
    freeaddrinfo(list);
    return true;
}

bool Resolve(const char* name, uint32_t* address)
{
    const NetResolver r = gResolver.load();
    return r != nullptr ? r(name, address) : SystemResolve(name, address);
}

void Release(NetHostLookupRecord* record)
{
    // The exchange returns the earlier value: the first of two releasers reads 0 and leaves, the
    // second reads 1 and frees. A record without a thread starts at 1, so the caller's single
    // release frees it.
    if (record->release.exchange(1) == 1) {
        // Copied out first, because the free needs the group after the record is destroyed.
        const uint32_t group = record->memGroup;
        record->~NetHostLookupRecord();
        NetFreeTagged(record, kTag, group);
    }
}

uint32_t LookupThread(void* argument)
{
    NetHostLookupRecord* record = static_cast<NetHostLookupRecord*>(argument);
    uint32_t address = 0;
    if (Resolve(record->name, &address)) {
        // The address is stored before the done word, so a poller that reads 1 finds it in place.
        record->address.store(address);
        record->done.store(1);
    } else {
        record->done.store(-1);
    }
    Release(record);
    return 0;
}

// Four decimal parts of at most 255, the first three ending in '.', the last at the end.
bool ParseDotted(const char* text, uint32_t* address)
{
    uint32_t result = 0;
    const char* p = text;
    for (int k = 0; k < 4; ++k) {
        if (*p < '0' || *p > '9')
            return false;
        uint32_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + uint32_t(*p++ - '0');
            // Checked after each digit, so v never passes 255 * 10 + 9 = 2559 and a long run of
            // digits cannot overflow.
            if (v > 255)
                return false;
        }
        result = (result << 8) | v;
        if (k < 3 && *p++ != '.')
            return false;
    }
    if (*p != 0)
        return false;
    *address = result;
    return true;
}

} // namespace

int NetHostLookupDone(NetHostLookupRecord* record) { return record->done.load(); }
void NetHostLookupFree(NetHostLookupRecord* record) { Release(record); }

void NetHostLookupSetResolver(NetResolver resolver) { gResolver.store(resolver); }

NetHostLookupRecord* NetHostLookup(const char* name, int timeoutMs)
{
    if (timeoutMs < 0 || name == nullptr)
        return nullptr;
    const uint32_t group = NetSocketMemGroup();
    void* block = NetAllocTagged(sizeof(NetHostLookupRecord), kTag, group);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(NetHostLookupRecord));
    NetHostLookupRecord* record = new (block) NetHostLookupRecord();
    record->memGroup = group;
    record->doneFn = NetHostLookupDone;
    record->freeFn = NetHostLookupFree;
    // An empty name is not dotted and goes to the thread. "1.2.3" does count as dotted, so it ends
    // with -2 instead of being looked up.
    bool dotted = *name != 0;
    for (const char* p = name; *p; ++p)
        dotted &= (*p >= '0' && *p <= '9') || *p == '.';
    if (dotted) {
        uint32_t address = 0;
        if (ParseDotted(name, &address)) {
            record->address.store(address);
            record->done.store(1);
        } else {
            record->address.store(0);
            record->done.store(-2);
        }
        record->release.store(1); // nothing else holds it: the first free releases it
        return record;
    }
    // The thread reads this copy, so the caller's string need not outlive the call.
    NetStrCopy(record->name, name, sizeof(record->name));
    host::ThreadHandle t = host::CreateThread(LookupThread, record, 0, false, nullptr);
    if (t == nullptr) {
        record->done.store(-1);
        // No thread will release the record, so the caller's free must be the one that frees it.
        record->release.store(1);
        return record;
    }
    host::SetThreadName(t, "NetLookup");
    host::CloseThreadHandle(t);
    return record;
}

int NetSocketLocalAddressFor(NetSockAddr* result, int resultLength, const NetSockAddr* destination,
                             int destinationLength)
{
    if (resultLength != destinationLength)
        return -1;
    if (destination->family != kNetAfInet || resultLength < int(sizeof(NetSockAddr))) {
        std::memset(result, 0, size_t(resultLength > 0 ? resultLength : 0));
        return -3;
    }
    *result = *destination;
    uint32_t address = NetSocketLocalOverride();
    if (address == 0) {
        // Connecting a datagram socket only picks the route; nothing is sent.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            std::memcpy(&to.sin_port, destination->port, 2);
            std::memcpy(&to.sin_addr, destination->addr, 4);
            if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
                sockaddr_in me{};
                // After the connect the socket's own name holds the source address chosen for that
                // route.
                socklen_t len = sizeof(me);
                if (getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len) == 0)
                    address = ntohl(me.sin_addr.s_addr);
            }
            close(fd);
        }
    }
    // Still 0 means no override and no usable route. This fallback calls the system directly, not
    // the installed resolver; if it fails too, the result carries address 0 and the call still
    // returns 0.
    if (address == 0) {
        char name[256] = {};
        if (gethostname(name, sizeof(name) - 1) == 0)
            SystemResolve(name, &address);
    }
    NetAddrSetAddr(*result, address);
    return 0;
}

uint32_t NetworkLocalAddress()
{
    const NetSockAddr to = NetMakeAddr(0xC0A80101, 79);
    NetSockAddr me{};
    if (NetSocketLocalAddressFor(&me, sizeof(me), &to, sizeof(to)) != 0)
        return 0;
    return NetAddrGetAddr(me);
}
