#pragma once
// The drivers' name labels over the cars, drawn with the front end's fonts: the car render side
// places each label (rows of `placement`: side, up, forward; translation: the label's centre) and
// this draws the text there, centred on it, through the font's 3-D text.
#include <cstdint>

struct bMatrix4;
class eView;

// Installs the car render side's text hook (keeping its other hooks).
void FEInstallCarNameLabels();
// One label: the font of `fontKey` (none: nothing drawn), `scale` world units per font unit, and
// the render side's colour word (0xRRGGBBAA) turned into the font's 0xAARRGGBB. Returns the
// character quads drawn.
int FEDrawCarNameLabel(uint32_t fontKey, const char* text, const bMatrix4& placement, float scale, uint32_t colour);
// The font's colour word of a render colour word 0xRRGGBBAA.
constexpr uint32_t FECarLabelColour(uint32_t rgba) { return (rgba << 24) | (rgba >> 8); }
