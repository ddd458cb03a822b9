#pragma once
// The resource side of the renderer as the program uses it: what the run made and released of the
// render-target table, the buffer pools and blocks, the immediate geometry ring and the textures,
// for the run's report line (counts over the whole run, so the line means the same after the
// device's shutdown).
#include <string>

std::string eDescribeRenderResources();
