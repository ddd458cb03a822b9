#pragma once
// What events reach of the front end: the front-end manager's requests, the localiser (FELocalizer),
// the black-curtain timer, the world-map and garage screens, and front-end state managers.
#include "game/engine/events/targets/HudFlasherTargets.h"
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

namespace FE {

// Header of a front-end message handed to the front-end manager.
struct FEMessage {
    uint32_t type;
    uint32_t size; // bytes of the whole message
};

// Carried by the post-mission request: a kind and a copy of the post-mission text, always
// terminated (a longer text is cut at 511 characters); all zero when no text is given.
struct FEPostMissionFlowMessage : FEMessage {
    static constexpr uint32_t kTextSize = 512;
    uint32_t kind;
    char text[kTextSize];
};

} // namespace FE

// A state manager of the front end; deleting it runs its teardown.
class FEStateManager {
public:
    virtual ~FEStateManager() = default;
};

class FEManager : public Targets::GlobalInstance<FEManager> {
public:
    virtual ~FEManager() = default;
    // kind: 6 pause menu, 7 messenger, 11 post-mission flow, 14 milestones, others from callers.
    virtual void OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, const FE::FEMessage* message) = 0;
    virtual void QueueFlow(uint32_t flowKey, uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual void ShowWorldMap(int mode) = 0;
};

// Front-end services outside the manager.
class IFrontEndServices : public Targets::GlobalInstance<IFrontEndServices> {
public:
    virtual ~IFrontEndServices() = default;
    virtual int GetCurrentLanguage() const = 0;
    // The UI-runtime host's black-curtain timer; false when the host does not exist.
    virtual bool StartBlackCurtain() = 0;
    virtual void StopBlackCurtain() = 0;
    // FEWorldMapStateManager's open request.
    virtual void RequestWorldMapOpen() = 0;
    // GarageFE::Close: closes the garage front end's pending state.
    virtual void CloseGarage() = 0;
};

// The localised text of `key` from the front end's string table (FELocalizer); "" when the table or
// the string is missing.
inline const char* FELocalize(uint32_t key)
{
    FELocalizer* table = FELocalizer::Get();
    const char* text = table != nullptr ? table->GetString(key) : nullptr;
    return text != nullptr ? text : "";
}
// -1 without a front end.
inline int FEGetCurrentLanguage()
{
    return IFrontEndServices::Get() != nullptr ? IFrontEndServices::Get()->GetCurrentLanguage() : -1;
}
