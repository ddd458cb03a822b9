/*
 * Requests queue up as address clones, and each is answered through the registered callbacks with
 * one IP address. Request appends an entry that owns its clone; Idle or Cancel takes an entry out
 * of the queue, tells the listeners through Complete and then destroys the clone. The choice for
 * an address pair depends on the public address held at that moment, so it should be set before
 * Idle reaches the request.
 */
#include "packages/vorn/gamelink/GmAddressDemangler.h"

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/lobby/PeerAddress.h"

namespace Vorn {

GmAddressDemangler::~GmAddressDemangler()
{
    // Requests still pending are dropped without a completion; only their clones are freed.
    for (Entry& p : m_requests)
        PeerAddress::Destroy(p.address);
    m_requests.clear();
}

int32_t GmAddressDemangler::Request(const PeerAddress& address, uint16_t port, void* ownerData)
{
    PeerAddress* copy = address.Clone();
    if (copy == nullptr)
        return -1;
    const int32_t id = ++m_lastId;
    m_requests.push_back({id, copy, port, ownerData});
    return id;
}

void GmAddressDemangler::Complete(const Entry& request, int result, const char* text, const IpAddress* address)
{
    if (result != 0 && result != kCancelled)
        Logf("Demangler Error: %d %s\n", result, text != nullptr ? text : "");
    // A listener may add or remove listeners while it is told: the slots are read by index.
    for (size_t i = 0; i < m_listeners.size(); ++i)
        if (m_listeners[i].completion != nullptr)
            m_listeners[i].completion(m_listeners[i].user, result, text, request.id, address, request.ownerData);
}

bool GmAddressDemangler::Cancel(int32_t requestId)
{
    for (size_t i = 0; i < m_requests.size(); ++i) {
        if (m_requests[i].id != requestId)
            continue;
        const Entry request = m_requests[i];
        m_requests.erase(m_requests.begin() + long(i));
        Complete(request, kCancelled, "cancelation succeeded", nullptr);
        PeerAddress::Destroy(request.address);
        return true;
    }
    return false;
}

void GmAddressDemangler::Idle()
{
    if (m_requests.empty())
        return;
    // The first request: a pair gets the address its players share a network on; any other kind
    // of address is the one it names.
    const Entry request = m_requests.front();
    // The copied entry leaves the queue before the listeners run, because a listener may call
    // Request or Cancel and so move the vector's elements.
    m_requests.erase(m_requests.begin());
    IpAddress chosen = request.address->CurrentAddress();
    if (request.address->GetKind() == PeerAddress::kAddressPair) {
        const auto* pair = static_cast<const AddressPairPeer*>(request.address);
        const bool samePublic = m_publicAddress != 0 && pair->External().Address() == m_publicAddress;
        chosen = samePublic || pair->External().Address() == 0 ? pair->Internal() : pair->External();
    }
    Complete(request, 0, nullptr, &chosen);
    PeerAddress::Destroy(request.address);
}

int GmAddressDemangler::AddListener(Completion completion, void* user)
{
    for (size_t i = 0; i < m_listeners.size(); ++i)
        if (m_listeners[i].completion == nullptr) {
            m_listeners[i] = {completion, user};
            return int(i);
        }
    m_listeners.push_back({completion, user});
    return int(m_listeners.size()) - 1;
}

void GmAddressDemangler::RemoveListener(int slot)
{
    if (slot >= 0 && size_t(slot) < m_listeners.size())
        m_listeners[size_t(slot)] = Listener{};
}

} // namespace Vorn
