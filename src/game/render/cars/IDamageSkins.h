#pragma once
// What the car render side asks of the damage model for a car's damage skins: whether the car's
// deformable body (its damage system) is ready, and the building of the skin models from the model
// keys of the car's installed parts with their part slots, whose progress the render side follows
// (0 none, 1 while the skins are being built, 2 built). Reached through Seam<IDamageSkins>; the
// default below is never ready and builds nothing, so cars are drawn without damage skins.
#include "game/engine/Seam.h"

#include <cstdint>

class IAttachmentSystem;

// One request: the car's damage system, `count` model keys with the part slot of each, and the car
// type's name (the build's label is "Create Damage Skin - <name>").
struct DamageSkinRequest {
    IAttachmentSystem* system = nullptr;
    const uint32_t* modelKeys = nullptr;
    const int32_t* slots = nullptr;
    int count = 0;
    const char* carTypeName = "";
};

class IDamageSkins {
public:
    static constexpr const char* kSubsystem = "damage skins";
    virtual ~IDamageSkins() = default;

    // Whether the damage system is ready to have skins built for it.
    virtual bool IsReady(IAttachmentSystem* system) { (void)system; return false; }
    // Starts building; false when the request is not taken (nothing was started).
    virtual bool BuildDamageSkin(const DamageSkinRequest& request) { (void)request; return false; }
    // The progress of the damage system's last build: 0 none, 1 building, 2 built.
    virtual int DamageSkinState(IAttachmentSystem* system) { (void)system; return 0; }
    // Forgets what was kept for the damage system's skins (the system itself may be gone: it is
    // only a key here).
    virtual void ReleaseDamageSkin(IAttachmentSystem* system) { (void)system; }
};
