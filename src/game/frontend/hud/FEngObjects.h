#pragma once
// Finding, measuring and placing the UI engine's objects, for the HUD and the front end.
//
// The functions work in the engine's terms. Every object has a type number (1 image, 2 string,
// 5 group, ...; FEngObjectType maps our kinds onto them), a position and a size:
// - an image's position is its centre: our images keep their top-left corner in (x, y), so their
//   position is (x + width / 2, y + height / 2) and their size (width, height), signed;
// - a string's position is its anchor (x, y) and its size the scale its font draws at (the
//   object's height over the font's line height, 1 without either), on both axes; its extent is
//   the text's width and height at that scale, and its justification flags move the text's
//   top-left from the anchor by -w/2 (centre x) or -w (right), and -h/2 (centre y) or -h (bottom);
// - a group's position is (x, y) and its size (width, height); its children's coordinates are
//   relative to it. A group's corners come from its children; a group without children (or whose
//   children give no bound) reports its own position.
// Results are in the coordinates of the object's parent (the stage for top-level objects).
//
// Every function accepts a null object: it returns null, false or 0 and leaves its outputs
// unchanged. A string whose font id is not registered has no extent: the functions that need one
// leave their outputs (or the position) unchanged.
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/hud/FEPackage.h"

#include <cstddef>
#include <cstdint>

// The engine's object type numbers.
namespace FEngType {
inline constexpr uint32_t kImage = 1, kString = 2, kGroup = 5, kMovie = 7, kColouredImage = 9, kAnimatedImage = 10,
                          kSimpleImage = 11, kMultiImage = 12;
} // namespace FEngType

// The type number of an object (0 for null).
uint32_t FEngObjectType(const FEObject* object);

// The sentinel that marks that no child of a group gave a bound (and -40000 for the largest).
inline constexpr float kFEngNoBound = 40000.0f;

// A rectangle: left/top and right/bottom bounds.
struct FERect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// ---- lookup ----

// The object with that name hash in the named package (a package not loaded yet is requested);
// null for a null name or when the package or the object is missing.
FEObject* FEngFindObject(const char* packageName, uint32_t nameHash);
// The same, but only a group (type 5) or only an image (type 1).
FEObject* FEngFindGroup(const char* packageName, uint32_t nameHash);
FEObject* FEngFindImage(const char* packageName, uint32_t nameHash);

// ---- texture coordinates ----

// Sets the top-left (u, v) of a layer (0-2), keeping its bottom-right, and marks the object's
// texture coordinates changed. False, changing nothing, for a null object or a layer above 2.
bool FEngSetTopLeftUV(FEObject* object, float u, float v, uint32_t layer);
// The same for the bottom-right corner.
bool FEngSetBottomRightUV(FEObject* object, float u, float v, uint32_t layer);
// Layer 0 becomes the column from (x - 1, 0) to (x, 1).
bool FEngSetUVColumn(FEObject* object, float x);

// ---- geometry ----

void FEngGetTopLeft(const FEObject* object, float& x, float& y);
void FEngGetBottomRight(const FEObject* object, float& x, float& y);
void FEngGetCentre(const FEObject* object, float& x, float& y);
// An image's signed size, a string's extent, a group's bottom-right less its top-left; 0, 0 for
// any other type.
void FEngGetSize(const FEObject* object, float& width, float& height);
// The object's rectangle placed at its position: rotated about its pivot (the bounds of the
// rotated corners) when its rotation is not the identity; a group's is the union of its
// children's scaled by its |size|, a side no child gave being 0. False only for null.
bool FEngGetScreenRect(const FEObject* object, FERect& rect);
// True when (x, y) lies within the object's screen rectangle, bounds included.
bool FEngIsPointInside(float x, float y, const FEObject* object);
// Moves the object so that its centre lands on (x, y) (for a string: the middle of its text);
// z stays as it is.
void FEngSetCentre(FEObject* object, float x, float y);

// ---- text ----

inline constexpr size_t kFEngFormatBufferSize = 1024;

// Formats into the shared 1024-character buffer with the front end's formatter and sets the
// string's text, cut to the string's capacity less one; marks the text changed. Returns the
// formatted length (before the cut); 0 for a null object.
size_t FEngSetStringFormatted(const FEFormatArg* args, size_t count, const char* format, FEObject* string);
template <typename... A>
size_t FEngSetStringFormatted(FEObject* string, const char* format, const A&... values)
{
    if constexpr (sizeof...(A) == 0) {
        return FEngSetStringFormatted(nullptr, 0, format, string);
    } else {
        const FEFormatArg args[] = {FEFormatArg(values)...};
        return FEngSetStringFormatted(args, sizeof...(A), format, string);
    }
}
// The last formatted text longer than its string's capacity, whole (empty before any).
const char* FEngLastCutText();

// ---- the pieces the package's drawing shares ----

// The text a string shows: its own text when string flag bit 1 is set or its text key has no
// localised text, else the key's localised text.
const char* FEngDisplayedText(const FEObject& string);
// The scale a string's font draws at (its size on both axes).
float FEngTextScale(const FEObject& string);
// The string's extent at its scale; false, leaving the outputs, when its font is not registered.
// Lines break at newlines and, with string flag bit 4 and a wrap width (in font units), between
// words that would pass it; the leading goes between lines.
bool FEngTextExtent(const FEObject& string, float& width, float& height);
// The top-left's offset from the anchor for an extent, by the justification flags.
void FEngJustificationOffset(const FEObject& string, float width, float height, float& x, float& y);
