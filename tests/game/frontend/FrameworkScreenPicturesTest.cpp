#include "game/frontend/framework/FEScreenPictures.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/render/public/IRenderer.h"
#include "host/d3d9/gl/GlDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The render thread as the screen updates see it: each frame's pass is handed over at the end of
// the update that recorded it and presents (taking the picture asked for by then) either before the
// next update asks for anything (an idle machine) or only once the main thread waits for it or has
// finished that next update (a loaded one).
class PacedRenderThread : public IRenderer {
public:
    void WaitForRenderThread(int32_t) override { FinishPass(); }

    void HandOver(int32_t frame)
    {
        mInFlight = true;
        mFrame = frame;
    }
    void FinishPass()
    {
        if (!mInFlight)
            return;
        mInFlight = false;
        const std::string named = host::d3d9::gl::TakeRequestedPicture();
        if (!named.empty())
            pictured.push_back({mFrame, named});
    }

    struct Picture {
        int32_t frame;
        std::string name;
    };
    std::vector<Picture> pictured;

private:
    bool mInFlight = false;
    int32_t mFrame = 0;
};

} // namespace

// A screen settled on top is pictured in the frame recorded by the update it settles in, whether
// the render thread finished the frame before early or is still drawing it while that update runs.
TEST(FrontEndScreenPictures, TheSettledScreenIsPicturedInTheFrameItsUpdateRecords)
{
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "render thread behind" : "render thread idle");
        PacedRenderThread render;
        IRenderer* previous = Seam<IRenderer>::Install(&render);
        FEScreenPictures::Reset();
        (void)host::d3d9::gl::TakeRequestedPicture();
        FE::MoxMenuScreen screen(74, "PerformanceTuning");
        // Update 0 puts the screen on top; update kSettleUpdates is the one it has settled in.
        for (int32_t update = 0; update <= FEScreenPictures::kSettleUpdates + 2; ++update) {
            if (!loaded)
                render.FinishPass();
            FEScreenPictures::Note(&screen);
            render.FinishPass(); // the pass of the frame before ends, if it is still running
            render.HandOver(update);
        }
        render.FinishPass();
        Seam<IRenderer>::Install(previous);
        ASSERT_EQ(render.pictured.size(), 1u);
        EXPECT_EQ(render.pictured[0].frame, FEScreenPictures::kSettleUpdates);
        EXPECT_EQ(render.pictured[0].name, "screen_01_PerformanceTuning");
    }
    FEScreenPictures::Reset();
}
