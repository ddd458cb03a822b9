#pragma once
// The full-screen movie host as the front end sees it: true while one exists and plays (state 5).
// A movie of the content ("MOVIES\<name>.vp6") is played by the movie package: the VP6 decoder
// adapter, the render engine's video renderer and renderable operations (frames reach the
// renderer's movie draw), and, when the movie has sound, the legacy sound library's decoder and
// renderer, which mix it into the audio core. A movie without its file is played by a stand-in
// for the number of UI frames it was started with.
#include <cstdint>

namespace MoviePlayerZT {

inline constexpr int32_t kStatePlaying = 5;

// True when the full-screen movie host exists and is in its playing state.
bool IsMoviePlaying();
// The host's state (0 none).
int32_t GetState();

// The file name of a movie of the content: "MOVIES\<name>.vp6".
const char* FileNameOf(const char* name, char* out, uint32_t size);
// Whether the content holds the movie's file.
bool HasMovieFile(const char* name);

// Called once when a movie of PlayMovie ends (finished, skipped or stopped).
using EndCallback = void (*)(void* data);
// Plays the content's movie `name` with the movie package; a front-end key skips it when
// `maySkip`. False (nothing plays) when the file is missing or the player cannot be made.
bool PlayMovie(const char* name, bool maySkip, EndCallback onEnd = nullptr, void* data = nullptr);

// The end callback of the playing movie is not called for `data` (its owner goes away).
void ForgetEndData(void* data);

// The stand-in: plays `name` for `frames` UI frames (0: until stopped).
void Play(const char* name, uint32_t frames);
void Stop();
// One UI frame: a movie whose frames ran out (or whose stream ended) stops.
void Update();
// A front-end key: a movie that may be skipped ends; true when the key skipped one.
bool OnKey();
const char* CurrentMovie();

// What the last movie of PlayMovie showed: the frame numbers presented, in the order of their
// presentation (a number once however many host frames showed it).
struct Shown {
    uint32_t frames = 0;
    int32_t first = -1;
    int32_t last = -1;
    bool inOrder = true;
    bool sound = false;
};
const Shown& LastShown();

} // namespace MoviePlayerZT
