// Reference-counted port-mapping client that records its controls.
#include "packages/net/UpnpClient.h"

#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetUtil.h"

struct UpnpClient {
    uint32_t memGroup;
    int references;
    int controls;
    uint32_t lastSelector;
    int lastValue;
};

namespace {
constexpr uint32_t kTag = NetSel("upnp");
UpnpClient* gClient = nullptr;
UpnpClientRecord gLastRecord{};
} // namespace

UpnpClient* UpnpClientCreate()
{
    if (gClient == nullptr) {
        const uint32_t group = NetMemGroupCurrent();
        gClient = static_cast<UpnpClient*>(NetAllocTagged(sizeof(UpnpClient), kTag, group));
        if (gClient == nullptr)
            return nullptr;
        std::memset(gClient, 0, sizeof(UpnpClient));
        gClient->memGroup = group;
        gLastRecord = UpnpClientRecord{};
    }
    ++gClient->references;
    gLastRecord.references = gClient->references;
    return gClient;
}

void UpnpClientRelease(UpnpClient* client)
{
    if (client == nullptr || client != gClient)
        return;
    gLastRecord.references = --client->references;
    if (client->references == 0) {
        NetFreeTagged(client, kTag, client->memGroup);
        gClient = nullptr;
    }
}

int UpnpClientControl(UpnpClient* client, uint32_t selector, int value, int /*value2*/, void* /*pointer*/)
{
    if (client == nullptr)
        return -1;
    ++client->controls;
    client->lastSelector = selector;
    client->lastValue = value;
    gLastRecord.controls = client->controls;
    gLastRecord.lastSelector = selector;
    gLastRecord.lastValue = value;
    return 0;
}

UpnpClientRecord UpnpClientRecorded() { return gLastRecord; }
