#pragma once
// The draw record of a loaded solid: what the view renderer submits for a model bound to a solid
// that carries no draw record of its owner's. It is made from the solid's PC mesh on the first
// draw: one mesh entry per segment with its vertex stream and index range, the material of the
// segment's material index (the solid's material instances) and its effect, and the segment's
// samplers (texture-table index and sampler name key) over the solid's texture table. It follows
// the solid: a mesh whose device blocks moved or were made since is bound again, the texture
// table is read again on every request (a texture pack loaded later resolves it).
//
// A record the solid gives up (its mesh unloaded), and the solid's materials, stay alive until the
// render thread has drawn every frame that may have submitted them.
struct eSolid;
struct eSolidPlatform;
struct eDrawModel;
class eModel;

// The draw record of a model's solid; null when the solid has no loaded PC mesh.
eDrawModel* eSolidDrawModel(eSolid* solid);
// What a model draws: its owner's draw record, else its solid's (null: neither).
eDrawModel* eModelDrawModel(const eModel& model);
// A bone palette for the model's skinned draw: the `count` skinning matrices copied into the
// frame (their owner writes the next pose while the frame draws), at least as many as the
// model's solid has bones (those past `count` the identity). Null when the frame is full.
struct bMatrix4;
bMatrix4* eFrameSkinPalette(const eModel& model, const bMatrix4* skin, int count);
// The solid's mesh is going away: its record (if any) is retired.
void eRetireSolidDraw(eSolidPlatform* platform);
// Deletes `object` with `deleter` once the render thread has drawn every frame that may have
// submitted it (two frame kicks after now; main thread). What a draw reads of a solid that goes
// away (its record, its materials) goes this way.
void eDeleteAfterDrawnFrames(void* object, void (*deleter)(void*));

struct eSolidDrawStats {
    int made = 0;     // records made
    int rebound = 0;  // records bound again to moved or new device blocks
    int retired = 0;  // records and materials given up by their solid
    int freed = 0;    // of them, freed after the frames that could draw them
};
eSolidDrawStats eGetSolidDrawStats();
