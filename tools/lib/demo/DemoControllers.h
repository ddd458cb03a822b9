#pragma once
// The demo's controller configurations: for the human driver, the collection "InputPlayer" of the
// attribute class "controller", mapping the driving actions to the controls of the PC control
// table (the rows the keyboard's default layout binds: arrow keys and W/A/S/D for gas, brake and
// steering, space for the handbrake, the shift, nitrous and camera keys, and G for the world map).
#include "formats/VaultWriter.h"

#include <cstdint>

namespace nrtools {

// The type of a configuration's elements (20 bytes: control key, control-name pointer slot, map
// type, low and high thresholds).
constexpr const char* kControllerMapEntryType = "ControllerMapEntry";
constexpr uint32_t kControllerMapEntrySize = 20;
constexpr const char* kDemoDriverConfig = "InputPlayer";
// The actions the configuration maps.
constexpr uint32_t kDemoDriverActions = 17;
// The front end's configuration (its pad input's queue): the arrow keys, Enter, Backspace and
// Escape of the control table's front-end rows as the front-end actions, on a press.
constexpr const char* kDemoFrontEndConfig = "FrontEnd";
// The world map's cursor configuration (the key its screen's queue asks for): the arrow keys as
// the front-end directions, analogue, so the cursor moves while a key is held.
constexpr uint32_t kDemoWorldMapConfigKey = 0x82D21520u;
// Collections of the class "controller".
constexpr uint32_t kDemoControllerCollections = 3;

// The class and its one collection; the database needs the type above.
void AddDemoControllerConfig(VaultWriter& w);

} // namespace nrtools
