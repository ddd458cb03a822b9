#pragma once
// The UI host's draw list: the quads the movie's geometry and strings (and the font manager's
// texts) draw. Drawing may happen on the render thread; the list is handed to the renderer's
// immediate drawing on the main thread at the next host update (one batch per frame), so the
// immediate ring is only ever filled by the thread that owns it.
#include <cstdint>

struct FEDrawQuad {
    float corner[3] = {};
    float right[3] = {};
    float up[3] = {};
    uint32_t colour = 0xFFFFFFFFu; // ARGB
    uint32_t code = 0;             // the character or shape drawn (for inspection)
};

namespace FEDrawList {

inline constexpr int kMaxQuads = 2048;

// Adds a quad (false when the frame's list is full). Safe from any thread.
bool Add(const FEDrawQuad& quad);
// Ends the frame being drawn: its quads become the frame to submit (a frame without quads leaves
// the one before). Safe from any thread.
void EndFrame();
// Main thread: hands the last ended frame to the immediate ring (when the renderer has one) and
// returns how many quads it held.
int Submit();
// Quads of the last ended frame, and every quad submitted so far.
int LastFrameQuads();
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
