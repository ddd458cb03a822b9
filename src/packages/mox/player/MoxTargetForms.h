#pragma once
// What an animation target wrapper asks of its runtime target: making and destroying it, the
// per-target update and render, input, movie loading and file data. The runtime's targets install
// their forms when they start; until then the defaults drive the runtime as a whole (update,
// render and file data go to the runtime-wide entries, which serve its single root), and the
// forms that need a target of their own (input, movie loading, movie size) answer nothing and
// log once that no targets are present (a script call then answers false with an empty result). Tests install recording forms and put the defaults back
// with null.
#include "packages/mox/player/MoxAuxCore.h"

#include <cstddef>
#include <cstdint>

class MoxFile;
class MoxValue;
struct MoxTarget;

// One analogue input event: position, controller and code.
struct MoxInputEvent {
    float x;
    float y;
    uint32_t controller;
    uint32_t code;
};
static_assert(sizeof(MoxInputEvent) == 16);

struct MoxTargetForms {
    MoxTarget* (*create)(const Qv::moxaux::runtime::AnimationTargetSizes& sizes);
    void (*destroy)(MoxTarget* target);
    void (*setUpdateTarget)(MoxTarget* target);
    void (*update)(MoxTarget* target, uint32_t elapsedMs, uint32_t levelMask);
    void (*render)(MoxTarget* target, uint32_t elapsedMs, uint32_t levelMask);
    void (*addInput)(MoxTarget* target, uint32_t code, uint32_t state, uint32_t controller);
    void (*setMousePosition)(MoxTarget* target, uint32_t x, uint32_t y);
    void (*addInputEvent)(MoxTarget* target, const MoxInputEvent& event);
    void (*loadMovie)(MoxTarget* target, const char* fileName, const char* targetPath);
    void (*getMovieSize)(MoxTarget* target, int32_t* width, int32_t* height);
    bool (*setFileData)(MoxTarget* target, MoxFile* file, const uint8_t* data, size_t dataSize,
                        const uint8_t* constants, size_t constantsSize, uintptr_t hostData);
    // Script calls on the target (text or value arguments); the result's text goes to `result`.
    bool (*callFunctionV)(MoxTarget* target, const char* name, char* result, uint32_t size, const char* objectPath,
                          int32_t count, const char* const* texts);
    bool (*callFunctionValuesV)(MoxTarget* target, const char* name, char* result, uint32_t size,
                                const char* objectPath, int32_t count, MoxValue* const* values);
};

// Installs the forms (copied); null, or a null member, puts the default back.
void MoxSetTargetForms(const MoxTargetForms* forms);
const MoxTargetForms& MoxGetTargetForms();
