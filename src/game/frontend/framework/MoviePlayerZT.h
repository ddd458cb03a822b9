#pragma once
// The full-screen movie host as the front end sees it: true while one exists and plays (state 5).
// Until the movie player is built, a stand-in drives the states: a movie "plays" for the number of
// frames it was started with.
#include <cstdint>

namespace MoviePlayerZT {

inline constexpr int32_t kStatePlaying = 5;

// True when the full-screen movie host exists and is in its playing state.
bool IsMoviePlaying();
// The host's state (0 none).
int32_t GetState();

// The stand-in: plays `name` for `frames` UI frames (0: until stopped).
void Play(const char* name, uint32_t frames);
void Stop();
// One UI frame: a movie whose frames ran out stops.
void Update();
const char* CurrentMovie();

} // namespace MoviePlayerZT
