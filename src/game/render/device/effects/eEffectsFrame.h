#pragma once
// The effects' part of the program's frame and start-up: the display hooks of the screen effect
// (its targets at device creation and reset, the fog object), the light-pack chunk loaders and
// the world light pool at start-up; per frame the quad renderer's frame rotation, the world light
// pool's refill, and the record that draws the quad layers and the letterbox on the render thread.
#include <string>

namespace host::d3d9 {
class IDirect3DBaseTexture9;
}

// Program start-up (idempotent).
void eInstallEffects();
// The letterbox pass, the simple draw's and the screen effect's schemas and effects (render
// thread, after the effect libraries are in).
void eInitEffectsOnRenderThread();
// The device objects of the effects (the screen effect's blur targets), before the device goes.
void eReleaseEffectsDeviceObjects();
// Main thread, while the frame is recorded: the quad renderer's next frame and the world lights'
// refill at the frame's start; the record that draws the quad layers (those the frame program did
// not draw in their place), the rear-view mirror over them when `mirror` is set, and the letterbox,
// at the composition.
void eBeginEffectsFrame();
void eRecordEffectsLayers(bool mirror = false);
// The rear-view mirror over the picture: the mirror target's texture through the mirror's effect
// in the mirror's rectangle, masked by `mask` (render thread). False when the mirror's effect or
// target is missing.
bool eDrawRearViewMirror(host::d3d9::IDirect3DBaseTexture9* mask);
// One line on the run: quads, layer records drawn, mirrors drawn, light packs.
std::string eDescribeEffects();
