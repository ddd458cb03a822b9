#pragma once
// Engine services over the attribute database: its load at start-up and the summary of what it
// holds, the loading-screen instance, the attribute sample curve, the element count used by the
// physics and render set-up, and the exchange of the allocator used while blocks load.
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Instance.h"

#include <cstdint>
#include <string>

// Attribute class of the loading screens ("loadingscreen").
constexpr uint32_t kLoadingScreenClass = 0x6810F431;
// Attribute class of the sample curves.
constexpr uint32_t kSampleCurveClass = 0xE1800567;
// The attribute whose element count GetAttributeCount answers.
constexpr uint32_t kAttributeCountKey = 0xF1E1032A;

// An instance of the loading-screen class bound to the collection; without data (no database, no
// such collection) it reads the database's default data, so every field reads as zero.
Attrib::Gen::Accessor LoadingScreenInstance(uint32_t collectionKey);

// The layout of a sample-curve record: the range [lo, hi] as two floats, then an array of float
// samples stored in the layout (an 8-byte array header followed by the values).
struct SampleCurveLayout {
    static constexpr uint32_t kLoOffset = 0;
    static constexpr uint32_t kHiOffset = 4;
    static constexpr uint32_t kSamplesOffset = 8;
    static constexpr uint32_t kMinimumSize = 16;
};

// The value of the sample curve of collection `collectionKey` at x: with n samples,
// t = n * (x - lo) / (hi - lo); the first sample below the first (t < 0, or x below lo for an
// empty range), the last beyond the last (floor(t) + 1 >= n), otherwise the linear interpolation
// between samples floor(t) and floor(t) + 1. 0 for a curve without samples (missing data).
float EvaluateSampleCurve(float x, uint32_t collectionKey);

// The element count of the attribute 0xF1E1032A of the instance (1 for a single value, 0 when
// absent).
uint32_t GetAttributeCount(const Attrib::Instance& instance);

// Collects the attribute database's garbage, so that blocks go back to the allocator they came
// from, then installs `allocator` for block loading and returns the previous one.
Attrib::AllocatorHooks SwapBlockLoadingAllocator(const Attrib::AllocatorHooks& allocator);

// The start-up step that loads "GLOBAL\ATTRIBUTES.BIN" through the file layer and creates the
// attribute database "db" from it. False (the reason written to the debug output) when the pack
// is missing or malformed; the game then runs on the database's absence (every lookup empty).
bool LoadAttributeDatabase();

// What the attribute database holds now, and what its garbage collection has done.
struct AttributeDatabaseSummary {
    bool loaded = false; // a database exists
    uint32_t classes = 0;
    uint32_t collections = 0;
    uint32_t collectionsWithParent = 0;
    bool globalVault = false; // "db" is loaded
    bool carsVault = false;   // "cars" is loaded
    uint64_t garbageRuns = 0;
    uint64_t garbageDestroyed = 0; // collections and classes
};
AttributeDatabaseSummary SummarizeAttributeDatabase();
// The summary as one line of text, for the program's run report.
std::string DescribeAttributeDatabase();
