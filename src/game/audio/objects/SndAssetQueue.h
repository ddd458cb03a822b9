#pragma once
// What the sound object graph asks of the audio asset manager: place an asset request, withdraw
// the requests that name an object, and tell whether requests of a state or a manager are still
// queued. The asset manager installs itself with `SetSndAssetQueue`; until then the built-in
// stand-in places nothing (every request answers -1) and has nothing pending. Tests install a
// recording one and put the stand-in back with null.
#include <cstdint>

class SndBase;
class CSTATE_Base;
class CSTATEMGR_Base;

// An asset request: bank index (-1 none), asset type, name key (the name hash of the name), name,
// folder index, allocate-from-top flag, requester (null for none) and an extra word (the
// requesting state's car context).
struct SndAssetRequest {
    int32_t bankIndex = -1;
    int32_t type = 0;
    uint32_t nameKey = 0;
    const char* name = "";
    int32_t folder = 0;
    uint8_t fromTop = 0;
    SndBase* requester = nullptr;
    void* extra = nullptr;
};

class SndAssetQueue {
public:
    virtual ~SndAssetQueue() = default;
    // The entry index, or -1 when the request was not placed.
    virtual int32_t QueueAsset(const SndAssetRequest& request, int32_t category)
    {
        (void)request, (void)category;
        return -1;
    }
    // Removes every pending request whose requester is `object`.
    virtual void RemoveRequestsOf(const SndBase* object) { (void)object; }
    // True while a pending request names an object of `state` (a manager: of any of its states).
    virtual bool HasPendingForState(const CSTATE_Base* state) { (void)state; return false; }
    virtual bool HasPendingForManager(const CSTATEMGR_Base* manager) { (void)manager; return false; }
};

SndAssetQueue& GetSndAssetQueue();
// Installs `queue` (null: the stand-in) and returns what was installed.
SndAssetQueue* SetSndAssetQueue(SndAssetQueue* queue);
