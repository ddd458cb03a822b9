#include "host/RawIcmp.h"

#include <atomic>

namespace host {

namespace {
std::atomic<IcmpStandIn*> gStandIn{nullptr};
}

void SetIcmpStandIn(IcmpStandIn* standIn) { gStandIn.store(standIn); }
IcmpStandIn* GetIcmpStandIn() { return gStandIn.load(); }

} // namespace host
