#pragma once
// Pictures of the front end's screens: once a screen has stayed on top of the screen stack for
// kSettleUpdates updates (its movie in and drawn), the GL device is asked for a picture of the next
// presented frame as "screen_NN_<movie>", NN counting the movies in the order first pictured; the
// pass in flight (the frame before) is waited for first, so the picture is of the frame that update
// leads to. A
// movie is pictured once. The device writes it only when the run asked for screen pictures
// (nightrun --device gl --pictures DIR --picture-screens); otherwise the request is left unserved.
#include <cstdint>
#include <string>

namespace FE {
class MoxMenuScreen;
}

namespace FEScreenPictures {

inline constexpr int32_t kSettleUpdates = 10;

// Called once a screen-manager update with the screen on top (null for none).
void Note(const FE::MoxMenuScreen* top);
// The name the next picture of `movie` takes as the `order`-th (from 1): "screen_NN_<movie>", with
// the characters a file name may not hold made '_'.
std::string PictureName(int32_t order, const char* movie);
// Forgets what was pictured (tests).
void Reset();

} // namespace FEScreenPictures
