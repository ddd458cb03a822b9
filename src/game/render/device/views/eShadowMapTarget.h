#pragma once
// The cascaded shadow-map target: record 10 of the render-target table (R32F colour, D24S8 depth,
// cascade count x 1024 by 1024; the table creates it with the other device-dependent targets), its
// texture wrapper "CSMShadowMap" that the global scopes' `SHADOWMAP_SAMPLER` points at, and the
// per-cascade viewport: cascade n draws into the n-th 1024 x 1024 square.
#include <cstdint>

struct eTextureInfo;

constexpr int kShadowMapTargetId = 10;
constexpr int kShadowCascadeSize = 1024;
constexpr uint8_t kShadowMapTextureKind = 12;

// The wrapper (lives for the whole run).
eTextureInfo& eShadowMapTexture();
// After the target table's creation (device creation and every reset): points the wrapper at the
// target's texture (null without a target) and binds it to `SHADOWMAP_SAMPLER` in the three copies
// of the global scope.
void eWrapShadowMapTarget();
// Cascade n (0..2, render thread): for 0 the shadow-map target is bound first; the viewport
// {n x 1024, 0, 1024, 1024, 0, 1}; n becomes the cascade value of the calling thread's kind. False
// for n outside 0..2 or without a target.
bool eBeginShadowCascade(int n);
// The shadow pass of a frame: for every enabled cascade view (31..33), its viewport and its
// shadow meshes.
void eDrawShadowCascades(int cascadeCount);
