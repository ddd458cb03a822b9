#pragma once
// The demo content's title intro: a short movie of the test pattern with a 2 kHz tone as its
// sound track, in bool-coded VP6 frames with the default models only, which the front end plays
// over the title (a key skips it; leaving the title ends it).
#include "formats/movie/MovieWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

inline constexpr const char* kDemoIntroMoviePath = "MOVIES\\intro.vp6";
inline constexpr int kDemoIntroWidth = 160;
inline constexpr int kDemoIntroHeight = 96;
// 0.4 s at 30 frames a second: it ends before the title goes on by itself.
inline constexpr int kDemoIntroFrames = 12;

inline std::vector<uint8_t> DemoIntroMovie()
{
    return MakeDemoMovie(kDemoIntroWidth, kDemoIntroHeight, kDemoIntroFrames, true);
}

} // namespace nrtools
