#pragma once
// The views' part of the program's frame: the main thread's update of the views before a frame is
// recorded (settings from the display configuration, the per-frame update, the snapshots and the
// draw list), and the shadow pass recorded into the frame (every enabled cascade's viewport and
// shadow meshes, the casters of the render sort per cascade, then the main target again).
#include <cstdint>
#include <string>
#include <vector>

// The display option that switches the simple shadow path on (0 off, the default).
constexpr int kSimpleShadowPathOption = 18;

// Main thread, before the frame's recording: the view settings and the render switches from the
// display options, then the views' frame update and the draw list.
void eUpdateRenderViewsForFrame();
// The views the last update chose to draw.
const std::vector<int>& eFrameDrawList();
// Records the shadow pass when world shadows are on: the shadow-map target cleared and every
// enabled cascade's shadow meshes; the render target stays the shadow map. False when nothing was
// recorded.
bool eRecordShadowPass();
// The cascade's square of the shadow map bound again (the casters of the render sort follow), and
// after the last cascade the main target.
bool eRecordShadowCascadeBegin(int cascade);
bool eRecordShadowPassEnd();
// After a cascade's car layer (render thread): counts the draws the layer handed the device.
bool eRecordShadowCascadeCarsEnd();
uint32_t eShadowCascadeCarDraws();
// One line on the views of the run: mode, views drawn, cascades, shadow meshes, gamma.
std::string eDescribeViews();
