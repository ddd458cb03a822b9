// Adapter address from the kernel's interface list (packet-family entries carry the address).
#include "host/NetworkAdapter.h"

#include <atomic>
#include <cstring>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace host {

namespace {
std::atomic<AdapterAddressSource> gSource{nullptr};

bool SystemAdapterAddress(uint8_t address[6])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET)
            continue;
        if ((i->ifa_flags & IFF_LOOPBACK) != 0 || (i->ifa_flags & IFF_UP) == 0)
            continue;
        const sockaddr_ll* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
        if (ll->sll_halen != 6)
            continue;
        uint8_t zero[6] = {};
        if (std::memcmp(ll->sll_addr, zero, 6) == 0)
            continue;
        std::memcpy(address, ll->sll_addr, 6);
        found = true;
    }
    freeifaddrs(list);
    return found;
}
} // namespace

bool GetAdapterAddress(uint8_t address[6])
{
    const AdapterAddressSource s = gSource.load();
    return s != nullptr ? s(address) : SystemAdapterAddress(address);
}

void SetAdapterAddressSource(AdapterAddressSource source) { gSource.store(source); }

} // namespace host
