#pragma once
// Host names resolve without blocking the caller: a dotted address is parsed at once, any other
// name gets a lookup thread of its own. The caller polls the record's done function and releases
// it exactly once through its free function; whoever of the thread and the caller finishes second
// frees it. Also: which local IPv4 address this host uses toward a destination.
#include <atomic>
#include <cstdint>

#include "packages/net/NetUtil.h"

struct NetHostLookupRecord {
    std::atomic<int> done; // 0 pending, 1 resolved, -1 did not resolve, -2 malformed dotted address
    std::atomic<uint32_t> address; // host order
    int (*doneFn)(NetHostLookupRecord* record);
    void (*freeFn)(NetHostLookupRecord* record);
    char name[64];
    std::atomic<int> release;
    uint32_t memGroup;
};

// Null when the time-out is negative or the record cannot be allocated.
NetHostLookupRecord* NetHostLookup(const char* name, int timeoutMs);
int NetHostLookupDone(NetHostLookupRecord* record);
void NetHostLookupFree(NetHostLookupRecord* record);

// Replaces the resolver the lookup threads call (null restores the system's): returns true and the
// host-order address when the name resolves. Tests use it to hold a lookup open.
using NetResolver = bool (*)(const char* name, uint32_t* address);
void NetHostLookupSetResolver(NetResolver resolver);

// The destination with its address replaced by this host's address toward it. -1 when the
// lengths differ, -3 (result cleared) when the destination is not IPv4, else 0.
int NetSocketLocalAddressFor(NetSockAddr* result, int resultLength, const NetSockAddr* destination,
                             int destinationLength);
// This host's address (host order) toward 192.168.1.1 port 79; no datagram is sent.
uint32_t NetworkLocalAddress();
