// Network state, its status selectors and the idle-callback table.
#include "packages/net/NetworkState.h"

#include <cstdio>
#include <cstring>

#include "host/NetworkAdapter.h"
#include "host/Thread.h"
#include "packages/net/NetAlloc.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/UpnpClient.h"

namespace {

constexpr uint32_t kTag = NetSel("ncon");
constexpr int kThreadPriorityHighest = 2;

struct NetworkStateRecord {
    uint32_t memGroup;
    int online;
    UpnpClient* upnp;
};

struct IdleEntry {
    NetIdleCallback callback;
    void* user;
};

NetworkStateRecord* gState = nullptr;
IdleEntry gIdle[kNetIdleEntries];
uint32_t gLastDispatch = 0;
bool gDispatched = false;
char gMacText[14];

} // namespace

int NetworkStartup(const void*)
{
    if (gState != nullptr)
        return -1;
    const uint32_t group = NetMemGroupCurrent();
    NetworkStateRecord* st = static_cast<NetworkStateRecord*>(NetAllocTagged(sizeof(NetworkStateRecord), kTag, group));
    if (st == nullptr)
        return -2;
    st->memGroup = group;
    st->online = 0;
    st->upnp = nullptr;
    NetSocketStartup(kThreadPriorityHighest);
    st->upnp = UpnpClientCreate();
    gState = st;
    return 0;
}

int NetworkShutdown(const void*)
{
    if (gState == nullptr)
        return -1;
    UpnpClientRelease(gState->upnp);
    gState->upnp = nullptr;
    NetIdleClear();
    gState->online = 0;
    NetSocketShutdown(0);
    NetFreeTagged(gState, kTag, gState->memGroup);
    gState = nullptr;
    return 0;
}

int NetworkConnect(int, int, int)
{
    if (gState == nullptr)
        return -1;
    if (gState->online == 0) {
        gState->online = 1;
        if (gState->upnp != nullptr)
            UpnpClientControl(gState->upnp, NetSel("macr"), int(NetSel("dscg")), 0, nullptr);
    }
    return 0;
}

int NetworkDisconnect()
{
    if (gState != nullptr && gState->online == 1)
        gState->online = 0;
    return 0;
}

int NetworkStatus(uint32_t selector, int /*value*/, void* buffer, int bufferLength)
{
    if (selector == NetSel("open"))
        return gState != nullptr ? 1 : 0;
    if (gState == nullptr)
        return -1;
    if (selector == NetSel("addr"))
        return int(NetworkLocalAddress());
    if (selector == NetSel("conn"))
        return int(gState->online == 1 ? NetSel("+onl") : NetSel("-dsc"));
    if (selector == NetSel("macx")) {
        uint8_t status[240] = {};
        const int r = NetworkMacAddress(status, sizeof(status));
        if (buffer != nullptr && bufferLength > 0)
            std::memcpy(buffer, status, size_t(bufferLength < 6 ? bufferLength : 6));
        // Without an adapter the caller must not take the zero bytes for an address.
        return r == 0 ? 1 : -1;
    }
    if (selector == NetSel("bbnd"))
        return 1;
    if (selector == NetSel("onln"))
        return gState->online == 1 ? 1 : 0;
    if (selector == NetSel("type"))
        return 4;
    return -1;
}

int NetworkMacAddress(uint8_t* buffer, int bufferLength)
{
    if (buffer == nullptr || bufferLength < 6)
        return -1;
    uint8_t address[6];
    if (!host::GetAdapterAddress(address))
        return -1;
    std::memcpy(buffer, address, 6);
    return 0;
}

const char* NetworkMacAddressText()
{
    if (gState == nullptr)
        return "";
    if (gMacText[0] == 0) {
        uint8_t bytes[16] = {};
        if (NetworkStatus(NetSel("macx"), 0, bytes, sizeof(bytes)) > 0) {
            gMacText[0] = '$';
            for (int k = 0; k < 6; ++k)
                std::snprintf(gMacText + 1 + 2 * k, 3, "%02x", bytes[k]);
            gMacText[13] = 0;
        }
    }
    return gMacText;
}

UpnpClient* NetworkUpnpClient() { return gState != nullptr ? gState->upnp : nullptr; }

int NetIdleAdd(NetIdleCallback callback, void* user)
{
    for (IdleEntry& e : gIdle) {
        if (e.callback == callback && e.user == user)
            return -1;
        if (e.callback == nullptr) {
            e = IdleEntry{callback, user};
            return 0;
        }
    }
    return -2;
}

int NetIdleDel(NetIdleCallback callback, void* user)
{
    for (IdleEntry& e : gIdle) {
        if (e.callback != nullptr && e.callback == callback && e.user == user) {
            e = IdleEntry{};
            return 0;
        }
    }
    return -1;
}

void NetIdleDispatch()
{
    if (NetworkStatus(NetSel("open"), 0, nullptr, 0) == 0)
        return;
    const uint32_t now = NetLibTickMs();
    if (!gDispatched) {
        gLastDispatch = NetLibTickMs() - kNetIdleMinimumMs;
        gDispatched = true;
    }
    if (uint32_t(NetLibTickMs() - gLastDispatch) < kNetIdleMinimumMs)
        return;
    gLastDispatch = now;
    for (const IdleEntry& e : gIdle) {
        if (e.callback != nullptr)
            e.callback(e.user, now);
    }
}

void NetIdleClear()
{
    for (IdleEntry& e : gIdle)
        e = IdleEntry{};
}
