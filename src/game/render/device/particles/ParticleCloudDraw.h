#pragma once
// Drawing of particle clouds. A cloud of quads turns each particle into one textured quad for the
// particle batcher: its colour and size follow the particle's age along the emitter data's cubic
// curves, and the emitter data's orientation mode (0..5) chooses how the quad lies (0 faces the
// camera; 1..3 lie in a fixed plane turned by the particle's angle; 4 and 5 stretch along the
// velocity). The batcher keeps, per frame, two run lists of {texture page, first quad, count}
// (quads with flag bit 0 in a list of their own) and hands the quads to the sprite manager.
//
// The frame's particle pass draws the used clouds of one render kind for a view: quads through
// the batcher, particle models one model per particle, instanced meshes as instances of the
// template mesh of the data's mesh key.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <vector>

class eView;
class ParticleCloud;
struct EmitterData;
struct ParticleRecord;

constexpr uint32_t kParticleQuadTextureFlag = 0x1; // from the texture info: the quad's own run list
constexpr uint32_t kParticleQuadAxesFlag = 0x2;    // the quad has its own axes
constexpr float kParticleScaleDivisor = 63.75f;    // scale bytes hold trunc(s x 63.75)

struct eParticleRun {
    uint32_t page = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

// One quad as the batcher receives it.
struct eParticleQuad {
    const ParticleRecord* particle = nullptr;
    uint32_t flags = 0;
    bool hasAxes = false;
    bVector3 u{}, v{}; // the axes (scaled by the size) when hasAxes
    float size = 0;
    uint32_t colour = 0; // a << 24 | r << 16 | g << 8 | b
    float brightness = 0; // the brightness factor x 255
    float drawValue = 0;
    float distanceSquared = 0;
    bVector3 normal{};
};

class eParticleBatcher {
public:
    static eParticleBatcher& Get();

    // Empties both run lists (the start of a frame's recording).
    void BeginFrame();
    // For each run list: an empty list gets {page, 0, 0}; a list whose last run has another page
    // gets {page, last.first + last.count, 0}; the same page adds nothing.
    void BeginTexturePage(uint32_t page);
    // Counts the quad into the last run of its list and hands it on (the sprite manager, or the
    // test sink). False when the quad was dropped.
    bool AddQuad(const eParticleQuad& quad);

    const std::vector<eParticleRun>& Runs(int list) const { return mRuns[list]; }
    uint32_t QuadCount() const { return mQuads; }

    // Where quads go (default: the sprite manager). Null puts the default back.
    using Sink = bool (*)(const eParticleQuad& quad);
    void SetSink(Sink sink) { mSink = sink; }

private:
    std::vector<eParticleRun> mRuns[2];
    uint32_t mQuads = 0;
    Sink mSink = nullptr;
};

// The age fraction t = 1 - remaining life / (lifetime x 1024) (0 at birth, 1 at death).
float ParticleAgeFraction(const ParticleRecord& particle, float lifetime);
// The packed colour of a particle at age t: the colour curve times (brightness byte / 63.75) x 255,
// each channel truncated and clamped to 0..255.
uint32_t ParticleQuadColour(const EmitterData& data, float t, uint32_t brightnessByte);
// The size at age t times (size byte / 63.75).
float ParticleQuadSize(const EmitterData& data, float t, uint32_t sizeByte);
// The axes and normal of orientation mode 1..5 (unscaled); false for mode 0 (camera-facing) and
// for unknown modes.
bool ParticleQuadAxes(int mode, const ParticleRecord& particle, bVector3* u, bVector3* v, bVector3* normal);
// The quad of one particle of a cloud drawn in `mode` for a camera at `camera`.
eParticleQuad ParticleQuadOf(const ParticleRecord& particle, const EmitterData& data, int mode, const bVector3& camera);

// The particle pass of one view and render kind (the manager's used clouds of that kind). Returns
// the buffer index of the last template mesh started (0 when none).
int eDrawEmitterType(eView& view, int kind);

// The frame recording's particle pass (once per recorded frame, game thread): the particle
// effect's schema, the spark streak builder and the spark and flare lists' binds on first use; the
// glow table's reload; then for the main player view the
// batcher's runs restarted and every render kind drawn, and the world lights' flares. Returns the
// quads, models and flares recorded this frame.
struct eParticlePassStats {
    uint32_t frames = 0;
    uint32_t quads = 0;
    uint32_t flares = 0;
    // Draws of the spark and light-flare sprite lists recorded for the player view, in all.
    uint32_t sparkListDraws = 0;
    uint32_t flareListDraws = 0;
    // Draws of the smoke-ball meshes recorded for the player view, in all, and those of each of
    // the two ("XP_SMOKEBALL_CURL", "XP_SMOKEBALL_PUFF").
    uint32_t instancedMeshDraws = 0;
    uint32_t curlMeshDraws = 0;
    uint32_t puffMeshDraws = 0;
};
eParticlePassStats eRecordParticlePass();
eParticlePassStats eLastParticlePass();
