#pragma once
// The runtime instance of a trigger record: a volume in the world (an event start, a checkpoint, a
// finish line, a speed trap, a shop door, a safe house, a pick-up point) that reports the objects
// entering and leaving it, shows a minimap icon and may carry visible posts (a particle effect and
// a world model, one or two of them).
//
// The trigger owns a world trigger volume. While the trigger is switched on, the volume is
// registered with the world's trigger system, which reports overlaps back through the event
// EGTriggerInternal (its record is the volume's event block {0xC34649C0, collection key}); the
// event calls OnTrigger, which keeps the occupant list and turns the reports into "MTriggerInside"
// and "MTriggerExit" messages, the record's optional "EnterMessage" and its event-sequencer
// stimulus. Activities switch their connected triggers on and off by counting (Activate,
// Deactivate); scripts and the cops-and-robbers mode switch them outside the count.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/world/public/WTrigger.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class IconMarker;
class IParticleEffect;
class WorldModel;
class IEventParameters;
namespace GameCore::Lua {
struct MessageDescriptor;
}

class GTrigger : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kTrigger;
    static constexpr const char* kTemplateName = "trigger";

    // Kind bits of the instance flag word (set once at construction; 0x8 is runtime state).
    static constexpr uint16_t kPostsSuppressed = 0x0008;
    static constexpr uint16_t kBarrierPosts = 0x0010;
    static constexpr uint16_t kSpeedTrap = 0x0100;
    static constexpr uint16_t kEventTrigger = 0x0200;
    static constexpr uint16_t kFinishLine = 0x0400;
    static constexpr uint16_t kCheckpoint = 0x0800;
    static constexpr uint16_t kCashKind = 0x1000;
    static constexpr uint16_t kCarLot = 0x2000;
    static constexpr uint16_t kChopShop = 0x4000;
    static constexpr uint16_t kSafeHouse = 0x8000;

    // The world volume's flags besides the shape code (bits 4-7); bit 8 is its enabled bit.
    static constexpr uint32_t kWorldFlags = 0x4810D01u;
    // The event type id of EGTriggerInternal, the first word of the volume's event block.
    static constexpr uint32_t kEventTag = 0xC34649C0u;
    // The buffer an "EnterMessage" is built in.
    static constexpr size_t kEnterMessageBytes = 1024;

    // Attribute keys the trigger reads.
    static uint32_t PositionKey();
    static constexpr uint32_t kEffectNameKey = 0x5EF34802u;   // text: the posts' particle effect
    static constexpr uint32_t kPostSpacingKey = 0x394ABBC6u;  // float: half the spacing of two posts
    static constexpr uint32_t kExitMessageKey = 0xB2AC32C7u;  // bool: send "MTriggerExit"
    static constexpr uint32_t kSpeedTrapIconKey = 0x1BB16F14u; // bool: speed-trap icon kind 13 (else 14)

    explicit GTrigger(const uint32_t& collectionKey);
    ~GTrigger() override;
    GTrigger(const GTrigger&) = delete;
    GTrigger& operator=(const GTrigger&) = delete;
    int GetType() const override { return kTypeCode; }

    // ---- place ----
    // The trigger's world position and unit forward direction.
    void GetPosition(bVector3* out) const override { *out = mWorldTrigger.position; }
    void GetDirection(bVector3* out) const override { *out = mDirection; }
    // Moves the trigger (and its registered volume) and turns it to the direction.
    void SetPosition(const bVector3& position, const bVector3& direction);
    void SetPlacement(const bVector3& position, const bVector3& direction) { SetPosition(position, direction); }
    // False when switched off; else whether `point`, relative to the object's position, lies in
    // the volume (the world trigger system's test).
    bool IsPointInside(ISimable* object, const bVector3& point) const;

    // ---- switching ----
    // Counted switching by activities: the first activation puts the trigger into the world (not
    // for the cash kinds, which only ToggleShown shows); Deactivate switches it off.
    void Activate();
    void Deactivate();
    // on: counts an activation; off: counts one down and deactivates at 0 or below.
    void AddActivation(bool on);
    int GetActivationCount() const { return mActivations; }
    // Registers or unregisters the world volume, builds or destroys the posts, shows or hides
    // the models.
    void SetEnabled(bool on);
    void SetTriggerEnabled(bool on) override { SetEnabled(on); }
    void Disable() { SetTriggerEnabled(false); }
    bool IsEnabled() const { return mEnabled != 0; }
    bool IsInWorld() const { return mInWorld != 0; }
    // Switches a trigger on or off outside the activities' counting (null: nothing); `showIcon`
    // shows its icon when it is switched on. Every trigger's posts and every icon are refreshed.
    static void ToggleShown(GTrigger* trigger, bool showIcon);

    // ---- occupants ----
    // An entry (kind 1) or exit (kind 2) report of the world's trigger system.
    void OnTrigger(ISimable* object, int kind) override;
    // The simulation handles of the objects inside, in order of entry. Handles are never given
    // twice, so a car destroyed inside (with no exit report) is not taken for a new car that
    // later takes its place in memory.
    const std::vector<HSIMABLE>& GetOccupants() const { return mOccupants; }
    // Empties the occupant list without exit messages.
    void ResetOccupants() { mOccupants.clear(); }
    void ResetActivation() override { ResetOccupants(); }
    // Every trigger: posts destroyed, occupants emptied.
    static void ResetAll();

    // ---- posts and icon ----
    void RefreshPosts();
    void DestroyPosts();
    // Every trigger's posts, then every icon.
    static void RefreshAll();
    // Places or removes the ground posts of barrier triggers whose icon lies in the section.
    static void OnSectionChanged(int section, bool loaded);
    bool IsShownOnHud() const;
    void ShowIcon();
    void HideIcon();
    IconMarker* GetIcon() const { return mIcon; }
    // The icon's flag byte, for the script functions that read it (null without an icon).
    uint8_t* GetWorldIconRecord() override;
    uint32_t GetTriggerFlags() const override { return GetFlags(); }
    bool HasPost(int index) const { return index >= 0 && index < 2 && mPostPoints[index].w != 0.0f; }
    const bVector4& GetPostPoint(int index) const { return mPostPoints[index & 1]; }
    IParticleEffect* GetPostEffect(int index) const { return mEffects[index & 1]; }
    WorldModel* GetPostModel(int index) const { return mModels[index & 1]; }
    bool AreVisualsShown() const { return mVisualsShown != 0; }

    // The trigger named by the event's "racefinish" attribute, or null.
    static GTrigger* FindRaceFinish(IEventParameters* event);

    // ---- the world volume ----
    const WTrigger& GetWorldTrigger() const { return mWorldTrigger; }
    WTrigger& GetWorldTrigger() { return mWorldTrigger; }

    // Builds an "EnterMessage" of the reflected type in `buffer` (zeroed first): the type and
    // the "Gameplay" port, then the fields at their places, "fSender" instance fields given the
    // sender key and "fElement" object fields the object handle. False, with nothing built,
    // when the type's fields do not fit the buffer.
    static bool BuildEnterMessage(const GameCore::Lua::MessageDescriptor& type, uint32_t senderKey, uint32_t handle,
                                  uint8_t* buffer, size_t bufferBytes);

private:
    void ReadVolume();
    void ReadKind();
    void MakeIcon(int iconType, uint32_t colour, const char* iconName);
    void Register();
    void Unregister();
    void SwitchOn();
    void BuildPosts();
    void ShowPosts(bool show);
    bool PlacePostsOnGround();
    void ShowModels(bool show);
    void StartEffects(bool start);
    void SendEnterMessage(ISimable* object);
    static void OnEffectDestroyed(void* user);

    WTrigger mWorldTrigger;
    bVector3 mDirection{0.0f, 0.0f, 1.0f};
    uint32_t mInWorld = 0;
    std::vector<HSIMABLE> mOccupants;
    uint32_t mEventBlock[2] = {kEventTag, 0};
    IParticleEffect* mEffects[2] = {nullptr, nullptr};
    WorldModel* mModels[2] = {nullptr, nullptr};
    bVector4 mPostPoints[2] = {};
    IconMarker* mIcon = nullptr;
    uint8_t mVisualsShown = 0;
    uint8_t mEnabled = 0;
    int mActivations = 0;
};
