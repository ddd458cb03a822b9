#pragma once
// Looking into a running runtime: instance counts by character type over the display tree, and
// the script profiler's controls.
#include <cstdint>

// Counters in this order: loaded movies, sprites, buttons, static texts, dynamic texts, morphs,
// shapes, custom controls.
struct MoxMovieClipInfo {
    int32_t nMovies;
    int32_t nSprites;
    int32_t nButtons;
    int32_t nStaticTexts;
    int32_t nDynamicTexts;
    int32_t nMorphs;
    int32_t nShapes;
    int32_t nCustomControls;
};

// Adds the instances of the display tree (from the render root, through sprites, movie roots
// and buttons) to the record, which the caller clears first. With `enable` false it prints a
// notice and changes nothing; a null record is reported.
void MoxGetMovieClipMetrics(MoxMovieClipInfo* info, bool enable);

// The script profiler: on asks for the host's clock (reported when it is missing); the threshold
// is in milliseconds, the buffer size in kilobytes (the low 24 bits; a change frees the buffer).
void MoxEnableProfiler(bool on);
bool MoxIsProfilerEnabled();
void MoxSetProfilerThreshold(uint32_t milliseconds);
uint32_t MoxGetProfilerThreshold();
void MoxSetProfilerBufferSize(uint32_t kilobytes);
uint32_t MoxGetProfilerBufferSize();
