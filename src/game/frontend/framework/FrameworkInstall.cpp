// Installs the UI host's side of the front end at program start, unless the front-end manager's
// seam object (which derives from it) is installed already. Kept apart so that only the program
// (which links the front-end library whole) installs it; test programs install what they test.
#include "game/frontend/framework/FEHostFrontEnd.h"

namespace {
[[maybe_unused]] const bool gFrameworkInstalled = (Seam<IFrontEnd>::Installed() || Seam<IFrontEnd>::Install(&FEGetHostFrontEnd()), true);
} // namespace
