#pragma once
// What the car render side asks of the damage model for a car's damage skins: whether the car's
// deformable body (its damage system) is ready, and the building of the skin models from the model
// keys of the car's installed parts with their part slots, whose progress the render side follows
// (0 none, 1 while the skins are being built, 2 built); then, for the drawing, the damage zone of a
// part slot, where its damage part has taken it and whether it is still on the car, the damaged
// body's box and the attached parts' markers. Reached through Seam<IDamageSkins>; the default below
// is never ready, builds nothing and knows no damage part, so cars are drawn without damage skins.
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
    // The damage zone of a car part slot: the number of the damage part standing for it, 0xFFFF when
    // there is none (or the damage model is not loaded).
    virtual uint32_t DamageZoneOf(IAttachmentSystem* system, int slot)
    {
        (void)system, (void)slot;
        return 0xFFFFu;
    }
    // Where the slot's damage part has taken the part's model on the car: from the model's own
    // space to where the part now lies in it (car model space, render axes, row vectors; identity
    // while the part sits as the damage geometry has it), following the part as it moves and bends
    // with the car as the damage model holds the car. The drawing places the result on the car as
    // drawn (its pivot, height and lean); false without a damage part.
    virtual bool PartCarMatrix(IAttachmentSystem* system, int slot, float matrix[16])
    {
        (void)system, (void)slot, (void)matrix;
        return false;
    }
    // Whether the slot's part is still on the car (false once its damage part has come off: the
    // piece is then drawn by its own fragment, not by the car).
    virtual bool IsPartAttached(IAttachmentSystem* system, int slot)
    {
        (void)system, (void)slot;
        return true;
    }
    // The damaged body's box in car space (render axes), for the shadow's damaged shape; false while
    // there is none.
    virtual bool DamagedBounds(IAttachmentSystem* system, float low[3], float high[3])
    {
        (void)system, (void)low, (void)high;
        return false;
    }
    // The damage model's marker of an attached part in car space (its key the part slot's letter,
    // its index the attachment's), which follows the deformed body; false while the damage model is
    // not loaded or has no such marker.
    virtual bool FindDamageMarker(IAttachmentSystem* system, uint32_t letter, int index, float matrix[16])
    {
        (void)system, (void)letter, (void)index, (void)matrix;
        return false;
    }
    // The damage model's markers of the attached parts are bound by the render side once the
    // damage model is loaded: forget every one bound so far, then bind one (the slot's letter, the
    // attachment's marker key and index, its matrix in car space, render axes). A bound marker
    // follows the damage part of its slot (the body where the slot has none).
    virtual void ResetDamageMarkers(IAttachmentSystem* system) { (void)system; }
    virtual void SetDamageMarker(IAttachmentSystem* system, uint32_t letter, uint32_t key, int index,
                                 const float matrix[16])
    {
        (void)system, (void)letter, (void)key, (void)index, (void)matrix;
    }
    // The damage model's own marker of that key nearest to a point (car space, render axes); false
    // when it has none of that key.
    virtual bool NearestDamageMarker(IAttachmentSystem* system, uint32_t key, const float position[3],
                                     float matrix[16])
    {
        (void)system, (void)key, (void)position, (void)matrix;
        return false;
    }
    // Whether the damage system is active (its parts loaded and moving).
    virtual bool IsAttachmentActive(IAttachmentSystem* system) { (void)system; return false; }
    // The pose of an attachment node (marker key and index) in the world, physics axes (row vectors);
    // false when the system has no such node.
    virtual bool AttachmentNodePose(IAttachmentSystem* system, uint32_t key, int index, float matrix[16])
    {
        (void)system, (void)key, (void)index, (void)matrix;
        return false;
    }
};
