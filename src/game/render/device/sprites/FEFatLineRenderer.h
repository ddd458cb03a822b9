#pragma once
// The front end's renderer of fat-line meshes: every 4-vertex group a mesh emits becomes quads of
// the immediate quad renderer, positions taken through the renderer's matrix. A front-end draw
// makes one on the stack around the quad renderer, lets the meshes draw through it and drops it;
// it keeps no state between draws. Clipping has no visible effect (the clip routine does nothing).
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/sprites/FatLineMesh.h"

#include <cstdint>
#include <vector>

class SimpleDeferredRenderer;
struct bMatrix4;
struct eTextureInfo;

namespace FLM {

class FERenderer final : public FatLineMesh::IRenderer {
public:
    // The matrix (row vectors) is copied; identity when none is given.
    explicit FERenderer(SimpleDeferredRenderer* owner, const bMatrix4* matrix = nullptr);
    ~FERenderer() override = default;
    FERenderer(const FERenderer&) = delete;
    FERenderer& operator=(const FERenderer&) = delete;

    // Fills a quad from the rectangle record (x, y, width, height) and hands it to the clip
    // routine, which does nothing.
    void BeginClip(eTextureInfo* texture, eTextureInfo* second, const float* clipRect) override;
    void EndClip() override {}
    // Starts a batch of the quad renderer with (mode, 1).
    void BeginLines(int32_t mode) override;
    // Submits the quad renderer's batch.
    void EndLines() override;
    // (n - 2) / 2 quads of the strip, quad i from vertices 2i .. 2i+3; nothing for n < 4.
    void DrawStrip(const FatLineMesh::Vertex* vertices, int32_t count, eTextureInfo* texture, eTextureInfo* second,
                   bool matrix) override;

    const ePoly& Quad() const { return mQuad; }
    const float* Matrix() const { return mMatrix; }
    uint32_t QuadsDrawn() const { return mQuads; }

private:
    void Convert(int corner, const FatLineMesh::Vertex& v);

    float mMatrix[16];
    SimpleDeferredRenderer* mOwner;
    ePoly mQuad;
    uint32_t mQuads = 0;
};

} // namespace FLM

// One item of a front-end fat-line list: its mesh, its kind (0 and 1 pick the two line textures)
// and its override word (non-zero: no texture).
struct FEFatLineItem {
    FatLineMesh* mesh = nullptr;
    int32_t kind = 0;
    uint32_t overrideWord = 0;
};

struct FEFatLineList {
    std::vector<FEFatLineItem> items;
    eTextureInfo* mask = nullptr;
    bool clip = false;
    float clipRect[4] = {0, 0, 0, 0}; // position and size
    bool drawn = false;
};

// The texture hashes of the two item kinds.
constexpr uint32_t kFEFatLineTextureKind0 = 0xAC139715u;
constexpr uint32_t kFEFatLineTextureKind1 = 0x171625BFu;
uint32_t FEFatLineTextureHash(const FEFatLineItem& item);

// Draws the list through an FLM::FERenderer made over the quad renderer and the matrix: per item
// its texture (looked up only when it differs from the current one), the clip when the list has a
// mask and its clip switch, BeginLines(0), the mesh's strips then its joins, EndLines. Sets the
// list's drawn flag. Returns the quads added.
uint32_t FEDrawFatLineList(FEFatLineList& list, SimpleDeferredRenderer* target, const bMatrix4* matrix);
