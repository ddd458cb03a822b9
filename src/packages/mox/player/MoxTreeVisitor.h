#pragma once
// Whole-tree passes over the clip handles through one visitor: after the timelines advanced, the
// update refreshes mask matrices (and lifts a mask's alpha to 51) and records each button's
// world matrix; two debug entries print the dynamic text fields and the instance tree as XML.
//
// The visitor walks a handle and, below a sprite or button, its display list, calling up to
// four hooks at every handle and ORing their results. While the skip-hidden flag is set (the
// default), undefined handles, handles waiting for a movie and invisible instances are skipped
// with everything below them.
#include <cstdint>

class MoxCIH;
class MoxDisplayList;

using MoxVisitorHook = int32_t (*)(MoxCIH* handle, int32_t argument);

// The hook slots 1..4 (others are ignored), the skip-hidden flag and the depth counter.
void MoxSetVisitorHook(int32_t slot, MoxVisitorHook hook);
MoxVisitorHook MoxGetVisitorHook(int32_t slot);
void MoxSetVisitorSkipHidden(bool skip);
int32_t MoxGetVisitorDepth();

int32_t MoxVisit(MoxCIH* handle, int32_t argument);
// Visits every handle of a list in order; the ORed result.
int32_t MoxVisitList(MoxDisplayList* list, int32_t argument);

// The update's hooks. The custom-control hook decides once, from its members, whether a sprite
// is a geometry control (`_type`), a host control ("_CustomControlType") or neither, and binds a
// control to a custom-control render item drawn over the shape that is its first child.
int32_t MoxCustomControlHook(MoxCIH* handle, int32_t argument);
int32_t MoxMaskHook(MoxCIH* handle, int32_t argument);
int32_t MoxButtonHook(MoxCIH* handle, int32_t argument);
// The debug hooks.
int32_t MoxDynamicTextListHook(MoxCIH* handle, int32_t argument);
int32_t MoxTreeDumpHook(MoxCIH* handle, int32_t argument);

// The walk the update makes over the root levels in the level mask (bit depth & 31) after the
// timelines advanced: custom-control, mask and button hooks installed for the walk, the previous hooks put back.
void MoxVisitAfterUpdate(MoxDisplayList* levels, uint32_t levelMask = ~0u);
// The debug entries: every handle, hidden ones included, on the levels whose bit (depth & 31) is
// set in the level mask.
void MoxDumpDynamicTexts(MoxDisplayList* levels, uint32_t levelMask = ~0u);
void MoxDumpTree(MoxDisplayList* levels, uint32_t levelMask = ~0u);

// The shared ancestor stack the matrix hooks use: deeper nesting is reported and the matrix is
// left as it was, nothing is written past the stack.
constexpr int32_t kMoxMatrixHelperSize = 20;
// The XML dump indents with at most this many tabs.
constexpr int32_t kMoxMaxDumpIndent = 64;
