#pragma once
// The plug-ins the core registers itself (`PlugInRegistry::RegisterBuiltIns`), in registration order.
#include "packages/audiocore/PlugIn.h"

#include <span>

namespace zt::audio::core {

std::span<PlugInDescriptor* const> BuiltInPlugIns();

} // namespace zt::audio::core
