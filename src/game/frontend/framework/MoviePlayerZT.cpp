#include "game/frontend/framework/MoviePlayerZT.h"

#include <string>

namespace MoviePlayerZT {
namespace {

int32_t gState = 0;
uint32_t gFramesLeft = 0;
bool gEndless = false;
std::string gMovie;

} // namespace

bool IsMoviePlaying() { return gState == kStatePlaying; }
int32_t GetState() { return gState; }

void Play(const char* name, uint32_t frames)
{
    gMovie = name != nullptr ? name : "";
    gState = kStatePlaying;
    gFramesLeft = frames;
    gEndless = frames == 0;
}

void Stop()
{
    gState = 0;
    gFramesLeft = 0;
    gEndless = false;
    gMovie.clear();
}

void Update()
{
    if (gState != kStatePlaying || gEndless)
        return;
    if (gFramesLeft > 0)
        --gFramesLeft;
    if (gFramesLeft == 0)
        Stop();
}

const char* CurrentMovie() { return gMovie.c_str(); }

} // namespace MoviePlayerZT
