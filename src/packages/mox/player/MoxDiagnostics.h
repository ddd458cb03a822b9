#pragma once
// Looking into a running runtime: XML-like dumps of the clip tree and of the load queue, the
// dynamic text fields, instance counts by character type over the display tree, the script
// profiler's controls, and the zombie list with its release. Everything prints through the
// runtime's debug output.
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

// The clip tree of the current target's levels in the level mask (bit depth & 31) as XML, hidden
// clips included; nothing without an animation target.
void MoxDumpMovieClipTree(uint32_t levelMask);
// One line per dynamic text field on the levels in the mask; nothing without an animation target.
void MoxDumpDynamicText(uint32_t levelMask);
// The load queue as XML: one SWFFile element per load entry with its imports and exports, and the
// total. The arguments are not used. Nothing without an animation target.
void MoxDumpLoadedFiles(uint8_t unused0, uint8_t unused1);

// Prints the zombie list, newest first, with each zombie's file and external-reference count.
void MoxDumpZombies();
// Takes zombies out of the zombie list, newest first: every zombie with `force`, else those no
// script refers to any more. Each goes back to the normal state, its file back to resolved; the
// handle lets go of its instance (and with it of the file) and the next collection takes it.
void MoxReleaseZombies(bool force);
// The same for a caller that already holds the runtime lock (shutdown).
void MoxReleaseZombiesLocked(bool force);
