#pragma once
// Wires the sprite manager, the instance render manager and the template instanced meshes into
// the renderer: the frame kick (sprite frame, instanced-mesh slots), the device bring-up and the
// reset (sprite buffers with 1,024 sprites, the instance buffer), the device's shutdown (both
// released while the device is still there) and the draw path's instance queue. Called once when
// the render thread starts, before the device exists.
void eInstallSpriteHooks();

// The frame recording's sprite draw: a frame record that draws the sprite manager's two passes for
// the first player's view on the render thread, after the particle pass has added the sprites.
void eRecordSpriteDraw();

// What the sprites and the instancing did in the run, one line for the run's report.
#include <string>
std::string eDescribeSprites();
