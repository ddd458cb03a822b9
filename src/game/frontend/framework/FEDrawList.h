#pragma once
// The UI host's draw list: the quads the movie's geometry and strings, the HUD's objects and the
// font manager's texts draw. Drawing may happen on the render thread; the list is handed to the
// renderer's quad renderer on the main thread at the next host update, so the quad renderer is
// only ever filled by the game thread. The stage's quads go into the quad renderer's UI layer,
// the last one the frame draws, over the composed picture: the 640 x 480 stage scaled to the
// renderer's virtual 2-D screen (1.5 times, centred on a widescreen one), each quad textured with
// the texture of its name key (when the texture packs hold it) at its texture coordinates and
// tinted by its colour, alpha-blended.
#include <cstdint>
#include <vector>

struct FEDrawQuad {
    // Where a quad's corner and axes are: on the 640 x 480 stage (y down), or in the world.
    static constexpr uint32_t kStage = 0;
    static constexpr uint32_t kWorld = 1;

    float corner[3] = {};
    float right[3] = {};
    float up[3] = {};
    uint32_t colour = 0xFFFFFFFFu; // ARGB
    uint32_t code = 0;             // the character or shape drawn (for inspection)
    uint32_t space = kStage;
    uint32_t texture = 0;          // the texture's name key (bStringHash), 0 for a plain quad
    // The texture's cell the quad shows: left u, top v (at the corner), right u, bottom v (at
    // corner + right + up).
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // A shaded quad (a gradient) has a colour of its own at each corner (ARGB, in the order corner,
    // corner + right, corner + right + up, corner + up) in place of `colour`.
    bool shaded = false;
    uint32_t cornerColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The quad renderer's layer it draws in; -1: the layer of the drawing thread's open
    // LayerScope, the UI layer without one.
    int32_t layer = -1;
};

namespace FEDrawList {

inline constexpr int kMaxQuads = 2048;
// The quad renderer's layers the stage draws in: the screens (the movies, the curtain, the labels)
// in the UI layer, the last one the frame draws, over the rear-view mirror; the in-race HUD in the
// HUD layer, under the mirror, which shows in the HUD's place for it.
inline constexpr int kUILayer = 23;
inline constexpr int kHudLayer = 22;

// While one is open, the quads this thread adds without a layer of their own go into `layer`.
class LayerScope {
public:
    explicit LayerScope(int32_t layer);
    ~LayerScope();
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;

private:
    int32_t mPrevious;
};

// Adds a quad (false when the frame's list is full). Safe from any thread.
bool Add(const FEDrawQuad& quad);
// Ends the frame being drawn: its quads become the frame to submit (a frame without quads leaves
// the one before). Safe from any thread.
void EndFrame();
// Main thread: hands the last ended frame's quads to the quad renderer's layers and returns how
// many quads it held. The world's quads (the name labels over the cars) are drawn where the first
// player's view sees them, over the picture (no depth test); without that view, or behind its
// camera, they are not drawn.
int Submit();
// Quads of the last ended frame, and every quad submitted so far.
int LastFrameQuads();
// A copy of the ended frame's quads that wait for the next Submit (inspection).
std::vector<FEDrawQuad> EndedQuads();
uint64_t SubmittedQuads();
void Reset();

// The hand-off between the frames' UI renders and the next host update. The main thread counts
// each UI render it puts into a frame; the render thread counts each one it ran. Before the host
// updates the movie (and submits the last frame's drawing) it waits until the renders put into
// earlier frames have run: the movie is drawn exactly once between two updates and every frame's
// drawing is submitted, whatever the threads' speed. The wait ends too once the render thread has
// no frame in flight (a frame it dropped, or no render thread); after `limitMs` it gives up and
// counts the renders as run (false then).
void RenderRecorded();
void RenderRan();
bool WaitForRecordedRenders(uint32_t limitMs);

} // namespace FEDrawList
