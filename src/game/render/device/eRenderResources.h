#pragma once
// The resource side of the renderer as the program uses it: what the device bring-up and the resets
// made of the render-target table, the buffer pools and the immediate geometry ring, for the run's
// report line.
#include <string>

std::string eDescribeRenderResources();
