#pragma once
// The render states' place in the program: the state manager and the effect manager made with the
// render globals, the default states made and applied on the render thread before the effect
// libraries load (the texture-filtering option limits the sampler filters), the usage library
// loaded from "effects/sm3/" or "effects/sm2/", the defaults applied again after a device reset,
// and one line for the run's report.
#include <string>

// Makes the state manager and the effect manager of the render globals (once).
void eCreateRenderStateObjects();
// Deletes them: the program's render thread does so once the display has shut down and the device
// is gone. The run's report keeps the figures they held.
void eDestroyRenderStateObjects();
// On the render thread (or at once without a render thread): the default states, made current and
// sent. Call after the attribute database has been loaded.
void ePrepareRenderStates();
// The effect library file at `path`: "UsagesLibrary.bin" is read into the effect manager's usages;
// the other libraries are not handled here (false).
bool eLoadEffectLibraryFile(const char* path);
// After a device reset: every default sent again (the device's states are back to their defaults).
void eRestoreRenderStatesAfterReset();
// The shader model the libraries are chosen for: 3 or 2 (0 without a device).
int eRenderShaderCapability();
// The display's shutdown, before the device goes: the device objects made here are released.
void eReleaseRenderStateDeviceObjects();
std::string eDescribeRenderStates();
