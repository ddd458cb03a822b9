#pragma once
// The render start-up's last step, after the global bundles are in: one render-thread call binds
// what needs those bundles (the spark, flare, skid and scrape sprite lists, the lens flare's
// ready flag, the sun's occlusion queries), the colour cubes are loaded, the engine is declared
// ready, and frames are kicked until the device can render.
#include <cstdint>

// Main thread, during boot.
void eFinishRenderStartup();
// Render thread (queued by eFinishRenderStartup).
void eHookUpRenderTextures();

// What the last start-up did.
struct eRenderStartupStats {
    uint32_t hookUps = 0;        // eHookUpRenderTextures runs
    uint32_t framesKicked = 0;   // frames kicked while waiting for the device
};
eRenderStartupStats eGetRenderStartupStats();
