// Installs the front end behind its seam at program start. Kept apart so that only the program
// (which links the front-end library whole) installs it; test programs install what they test.
#include "game/frontend/framework/FEFrontEnd.h"
#include "game/frontend/worldmap/WorldMapGameServices.h"

namespace {
[[maybe_unused]] const bool gFrontEndInstalled = (FEFrontEnd::Install(), FE::InstallGameWorldMapServices(), true);
} // namespace
