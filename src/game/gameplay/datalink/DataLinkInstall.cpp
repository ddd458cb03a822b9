// Installs the gameplay layer's answers to the data layer at program start. Kept apart so that only
// the program (which links the gameplay library whole) installs them; tests install what they test.
#include "game/gameplay/datalink/DataLink.h"

namespace {
[[maybe_unused]] const bool gDataLinkInstalled = (DataLink::InstallAll(), true);
} // namespace
