#pragma once
// The views' part of the program's frame: the main thread's update of the views before a frame is
// recorded (settings from the display configuration, the per-frame update, the snapshots and the
// draw list), and the shadow pass recorded into the frame (every enabled cascade's viewport and
// shadow meshes, then the main target again).
#include <string>
#include <vector>

// Main thread, before the frame's recording.
void eUpdateRenderViewsForFrame();
// The views the last update chose to draw.
const std::vector<int>& eFrameDrawList();
// Records the shadow pass when world shadows are on; false when nothing was recorded.
bool eRecordShadowPass();
// One line on the views of the run: mode, views drawn, cascades, shadow meshes, gamma.
std::string eDescribeViews();
