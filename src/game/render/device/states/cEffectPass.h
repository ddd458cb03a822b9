#pragma once
// One pass of an effect technique: its name, the depth-stencil, blend and rasterizer states it
// names (counted handles into the state manager's stores), and its vertex and pixel shaders (the
// pixel shader may be null). Filled by the effect loader; applied by ApplyPass (cStateManager.h).
#include "game/render/device/states/cRenderStateAssets.h"

#include <cstddef>
#include <cstdint>

struct cVertexShader;
struct cPixelShader;

struct cEffectPass {
    static constexpr size_t kNameSize = 64;
    // Names of states are kept to this many characters (the store's name field).
    static constexpr size_t kStateNameSize = 256;

    cEffectPass();
    cEffectPass(const cEffectPass&) = delete;
    cEffectPass& operator=(const cEffectPass&) = delete;

    char name[kNameSize] = {};
    cDepthStencilStateHandle depthStencil;
    cBlendStateHandle blend;
    cRasterizerStateHandle rasterizer;
    char vertexShaderPath[kNameSize] = {};
    char pixelShaderPath[kNameSize] = {};
    cVertexShader* vertexShader = nullptr;
    cPixelShader* pixelShader = nullptr;
    // Creation serial of the pass (0, 1, 2, ... in the order passes are made): a stable stand-in
    // for the record's address where an order must repeat run to run.
    uint32_t serial = 0;

    // The effect loader's cEffect::SetDepthStencilName / SetBlendName / SetRasterizerName: the
    // handle holds the state of that name from the state manager's store (names over 127
    // characters are cut to 127, which the store's name field holds). False without a manager.
    bool SetDepthStencilName(const char* stateName);
    bool SetBlendName(const char* stateName);
    bool SetRasterizerName(const char* stateName);
    // Copies at most 63 characters.
    void SetName(const char* text);
};
