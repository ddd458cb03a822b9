/*
 * Turns the vertex groups that fat-line meshes emit into quads and feeds them to a deferred quad
 * renderer, one batch per list item. Drawing a list puts one renderer on the stack, and the meshes
 * call it back with their strips and joins. Each vertex passes through the matrix into a single
 * reused quad. The texture follows from the item's kind, and the quads counted on the way are the
 * result.
 */
#include "game/render/device/sprites/FEFatLineRenderer.h"

#include "game/core/math/bMatrix.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"

#include <cstring>

namespace FLM {

namespace {
// The clip routine of the front end: it does nothing.
void FEFatLineClip(const ePoly&, eTextureInfo*, eTextureInfo*) {}
} // namespace

FERenderer::FERenderer(SimpleDeferredRenderer* owner, const bMatrix4* matrix)
    : mOwner(owner)
{
    if (matrix != nullptr) {
        std::memcpy(mMatrix, &matrix->v0.x, sizeof mMatrix);
    } else {
        // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix.
        for (int i = 0; i < 16; ++i)
            mMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

void FERenderer::BeginClip(eTextureInfo* texture, eTextureInfo* second, const float* clipRect)
{
    if (clipRect == nullptr)
        return;
    const float x = clipRect[0], y = clipRect[1], w = clipRect[2], h = clipRect[3];
    const float xy[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    ePoly quad;
    for (int i = 0; i < 4; ++i) {
        quad.corners[i][0] = xy[i][0];
        quad.corners[i][1] = xy[i][1];
    }
    FEFatLineClip(quad, texture, second);
}

void FERenderer::BeginLines(int32_t mode)
{
    if (mOwner != nullptr)
        mOwner->BeginBatch(mode, 1);
}

void FERenderer::EndLines()
{
    if (mOwner != nullptr)
        mOwner->SubmitBatch();
}

// Only x and y are transformed; the last two corner values stay 1, because a vertex's z and w
// carry the first texture coordinate pair, not a depth.
void FERenderer::Convert(int corner, const FatLineMesh::Vertex& v)
{
    const float* m = mMatrix;
    float* c = mQuad.corners[corner];
    c[0] = v.x * m[0] + v.y * m[4] + m[12];
    c[1] = v.x * m[1] + v.y * m[5] + m[13];
    c[2] = 1.0f;
    c[3] = 1.0f;
    // The packed colour has red in its highest byte, so on a little-endian machine reading bytes 3
    // down to 0 gives red, green, blue, alpha.
    for (int b = 0; b < 4; ++b)
        mQuad.colours[corner][b] = v.colour[3 - b];
    mQuad.uv[corner][0] = v.z;
    mQuad.uv[corner][1] = v.w;
    mQuad.uv2[corner][0] = v.u;
    mQuad.uv2[corner][1] = v.v;
}

void FERenderer::DrawStrip(const FatLineMesh::Vertex* vertices, int32_t count, eTextureInfo* texture,
                           eTextureInfo* second, bool /*matrix*/)
{
    if (vertices == nullptr || count < 4)
        return;
    // Six vertices give (6 - 2) / 2 = 2 quads; five give 1, and the last vertex goes unused.
    const int32_t quads = (count - 2) / 2;
    for (int32_t i = 0; i < quads; ++i) {
        const FatLineMesh::Vertex* p = vertices + 2 * i;
        if (i == 0) {
            for (int c = 0; c < 4; ++c)
                Convert(c, p[c]);
        } else {
            // Corners 0 and 1 are the previous quad's corners 2 and 3.
            std::memcpy(mQuad.corners[0], mQuad.corners[2], sizeof mQuad.corners[0] * 2);
            std::memcpy(mQuad.uv[0], mQuad.uv[2], sizeof mQuad.uv[0] * 2);
            std::memcpy(mQuad.uv2[0], mQuad.uv2[2], sizeof mQuad.uv2[0] * 2);
            std::memcpy(mQuad.colours[0], mQuad.colours[2], sizeof mQuad.colours[0] * 2);
            Convert(2, p[2]);
            Convert(3, p[3]);
        }
        mQuad.flags = 13u | (1u << 8);
        // Counted before the owner check, so the total is the same with no quad renderer attached.
        ++mQuads;
        if (mOwner == nullptr)
            continue;
        mOwner->SetTexture(texture);
        if (second != nullptr)
            mOwner->SetSecondTexture(second);
        mOwner->AddPoly(mQuad);
    }
}

} // namespace FLM

uint32_t FEFatLineTextureHash(const FEFatLineItem& item)
{
    if (item.overrideWord != 0)
        return 0;
    return item.kind == 0 ? kFEFatLineTextureKind0 : (item.kind == 1 ? kFEFatLineTextureKind1 : 0);
}

uint32_t FEDrawFatLineList(FEFatLineList& list, SimpleDeferredRenderer* target, const bMatrix4* matrix)
{
    FLM::FERenderer renderer(target, matrix);
    eTextureInfo* current = nullptr;
    uint32_t currentHash = 0;
    for (FEFatLineItem& item : list.items) {
        const uint32_t hash = FEFatLineTextureHash(item);
        // A null texture never counts as current, so a failed lookup is tried again at the next
        // item, while hash 0 skips the lookup.
        if (current == nullptr || currentHash != hash) {
            current = hash != 0 ? eFindTextureInfo(hash) : nullptr;
            currentHash = hash;
        }
        const bool clipped = list.mask != nullptr && list.clip;
        if (clipped)
            renderer.BeginClip(current, list.mask, list.clipRect);
        renderer.BeginLines(0);
        if (item.mesh != nullptr) {
            item.mesh->SetTexture(current, item.mesh->TextureMatrix());
            item.mesh->DrawStrips(renderer);
            item.mesh->DrawJoins(renderer);
        }
        renderer.EndLines();
        if (clipped)
            renderer.EndClip();
    }
    list.drawn = true;
    return renderer.QuadsDrawn();
}
