#include "game/frontend/framework/FEDrawList.h"

#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/eImmediateRing.h"
#include "game/render/device/eRenderThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace FEDrawList {
namespace {

std::mutex gMutex;
std::vector<FEDrawQuad> gDrawing;
std::vector<FEDrawQuad> gEnded;
int gLastFrame = 0;
uint64_t gSubmitted = 0;
std::condition_variable gRendered;
uint64_t gRendersRecorded = 0;
uint64_t gRendersRun = 0;

void Vertex(const FEDrawQuad& q, float u, float v)
{
    AddPosition(q.corner[0] + q.right[0] * u + q.up[0] * v, q.corner[1] + q.right[1] * u + q.up[1] * v,
                q.corner[2] + q.right[2] * u + q.up[2] * v);
    AddColour(q.colour);
    AddTexCoord(u, v);
}

} // namespace

bool Add(const FEDrawQuad& quad)
{
    std::lock_guard<std::mutex> hold(gMutex);
    if (int(gDrawing.size()) >= kMaxQuads)
        return false;
    gDrawing.push_back(quad);
    return true;
}

void EndFrame()
{
    std::lock_guard<std::mutex> hold(gMutex);
    // A render that drew nothing (no new picture) leaves the frame ended before it.
    if (gDrawing.empty())
        return;
    gEnded.swap(gDrawing);
    gDrawing.clear();
    gLastFrame = int(gEnded.size());
}

int Submit()
{
    std::vector<FEDrawQuad> quads;
    {
        std::lock_guard<std::mutex> hold(gMutex);
        quads.swap(gEnded);
    }
    if (quads.empty())
        return 0;
    // Two triangles a quad, all in one batch of the current immediate frame.
    if (BeginImmediateBatch(nullptr, uint32_t(quads.size() * 6), nullptr)) {
        for (const FEDrawQuad& q : quads) {
            Vertex(q, 0, 0);
            Vertex(q, 1, 0);
            Vertex(q, 1, 1);
            Vertex(q, 0, 0);
            Vertex(q, 1, 1);
            Vertex(q, 0, 1);
        }
        EndImmediateBatch();
    }
    std::lock_guard<std::mutex> hold(gMutex);
    gSubmitted += quads.size();
    return int(quads.size());
}

int LastFrameQuads()
{
    std::lock_guard<std::mutex> hold(gMutex);
    return gLastFrame;
}

uint64_t SubmittedQuads()
{
    std::lock_guard<std::mutex> hold(gMutex);
    return gSubmitted;
}

void Reset()
{
    std::lock_guard<std::mutex> hold(gMutex);
    gDrawing.clear();
    gEnded.clear();
    gLastFrame = 0;
    gSubmitted = 0;
    gRendersRun = gRendersRecorded;
}

void RenderRecorded()
{
    std::lock_guard<std::mutex> hold(gMutex);
    ++gRendersRecorded;
}

void RenderRan()
{
    {
        std::lock_guard<std::mutex> hold(gMutex);
        ++gRendersRun;
    }
    gRendered.notify_all();
}

bool WaitForRecordedRenders(uint32_t limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock<std::mutex> hold(gMutex);
    while (gRendersRun < gRendersRecorded) {
        // A render thread with no frame in flight (or gone) has run or dropped every render put
        // into a frame: none is left to wait for.
        if (eGetFrameFlag() == 0 || IsShellEventSignalled(kShellEventRenderFinished)) {
            gRendersRun = gRendersRecorded;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            gRendersRun = gRendersRecorded;
            return false;
        }
        gRendered.wait_for(hold, std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace FEDrawList
