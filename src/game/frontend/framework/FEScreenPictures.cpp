/*
 * Counts the updates the same screen and movie have stayed on top and, at the settle count, asks
 * the renderer for one picture. Note drives this from file-level state: the screen and movie last
 * seen, the counter and the set of movies already pictured, whose size gives the next number.
 */
#include "game/frontend/framework/FEScreenPictures.h"

#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/render/public/NextFramePicture.h"

#include <cctype>
#include <cstdio>
#include <set>

namespace FEScreenPictures {
namespace {

const FE::MoxMenuScreen* gTop = nullptr;
std::string gTopMovie;
int32_t gUpdatesOnTop = 0;
std::set<std::string> gPictured;

} // namespace

std::string PictureName(int32_t order, const char* movie)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "screen_%02d_", int(order));
    std::string name = prefix;
    // The prefix counts towards the 64-character limit, so a long movie name loses its end and
    // never its number.
    for (const char* p = movie != nullptr ? movie : ""; *p != '\0' && name.size() < 64; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        name += std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_';
    }
    return name;
}

void Note(const FE::MoxMenuScreen* top)
{
    const std::string movie = top != nullptr && top->GetMovieName() != nullptr ? top->GetMovieName() : "";
    // The update that first sees a screen or movie only restarts the count, so the request falls
    // on the tenth update after it.
    if (top != gTop || movie != gTopMovie) {
        gTop = top;
        gTopMovie = movie;
        gUpdatesOnTop = 0;
        return;
    }
    // Testing for equality gives one attempt per stay; a refused request waits until the top
    // screen or movie changes.
    if (top == nullptr || movie.empty() || ++gUpdatesOnTop != kSettleUpdates || gPictured.count(movie) != 0)
        return;
    // The picture is of the frame this update leads to, however far behind the render thread runs.
    if (RequestNextFramePicture(PictureName(int32_t(gPictured.size() + 1), movie.c_str())))
        gPictured.insert(movie);
}

void Reset()
{
    gTop = nullptr;
    gTopMovie.clear();
    gUpdatesOnTop = 0;
    gPictured.clear();
}

} // namespace FEScreenPictures
