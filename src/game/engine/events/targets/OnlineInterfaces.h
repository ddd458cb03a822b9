#pragma once
// What events reach of the online game layer.
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

class IOnlineServices : public Targets::GlobalInstance<IOnlineServices> {
public:
    virtual ~IOnlineServices() = default;
    virtual bool IsOnlineLoggedIn() const = 0;
    // True when the online active game has a connected peer.
    virtual bool HasConnectedPeer() const = 0;
    // The online status record's status (0 when all is well).
    virtual int GetStatus() const = 0;
    // The statistics tracker: records an entry, then submits.
    virtual void RecordStat(uint32_t entry, uint32_t id, uint32_t count, float value, uint32_t last) = 0;
    virtual void SubmitStats() = 0;
};
