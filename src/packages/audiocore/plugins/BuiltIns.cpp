#include "packages/audiocore/plugins/BuiltIns.h"

namespace zt::audio::core {

std::span<PlugInDescriptor* const> BuiltInPlugIns()
{
    return {};
}

} // namespace zt::audio::core
