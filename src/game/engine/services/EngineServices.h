#pragma once
// Small engine-core services used at start-up and by the frame.
#include <cstdint>

constexpr uint32_t kRenderSlotCount = 24;
constexpr uint32_t kRenderSlotResetValue = 0x00ABCDEF;

// Updates the sound system with the current frame time when it exists.
void AddSoundFrameTime();
// Sets the renderer's 24 render words to 0x00ABCDEF (nothing when it has none).
void ResetRenderSlots();
// Start-up callback: prepares the shader library and loads "TextureTypesLibrary.bin",
// "UsagesLibrary.bin" and "EffectsLibrary.bin" from "effects/sm3/" when the display reports shader
// capability 3, else from "effects/sm2/". Returns the libraries loaded.
int LoadEffectLibraries();
