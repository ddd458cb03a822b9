#pragma once
// Reading the HUD's texts off a picture of the game: each character of a text the HUD draws at a
// known place on the 640 x 480 stage (a 640 x 480 picture shows the stage one pixel a unit) is
// compared, pixel by pixel, with the glyphs of the demo font drawn there from the font's own dots,
// and read as the character whose glyph matches best.
#include "demo/DemoFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hud_picture {

struct Picture {
    const std::vector<uint8_t>* rgba = nullptr; // rows top first
    uint32_t width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return &(*rgba)[(size_t(y) * width + size_t(x)) * 4]; }
};

struct ReadText {
    std::string text;
    // The lowest match of a character read: the pixels both on its glyph and in ink over the pixels
    // on either (1 for a perfect match, 0 when nothing of the glyph is there).
    double worstMatch = 1.0;
    double meanMatch = 0.0;
};

// The glyph of `code` at text scale `scale` with its cell's top-left at (x, y): whether the pixel
// (px, py) lies on one of its dots (sampled at the pixel's centre).
inline bool GlyphCovers(uint32_t code, double x, double y, double scale, int px, int py)
{
    const int u = int((px + 0.5 - x) / scale), v = int((py + 0.5 - y) / scale);
    if (u < 0 || v < 0 || u >= nrtools::kDemoFontCellWidth || v >= nrtools::kDemoFontLineHeight)
        return false;
    return nrtools::DemoFontCoverage(code, u, v) >= 128;
}

// Reads `count` characters of a text drawn from (x, y) at `scale` (the text's height over the
// font's line height) in pixels `ink` tells apart, each as the best of `alphabet`; the text is
// looked for within two pixels of (x, y) (the rasteriser's pixel centres and the texture's
// filtering move a glyph by up to a pixel) and read where its glyphs match best.
inline ReadText ReadAt(const Picture& picture, double x, double y, double scale, int count, const std::string& alphabet,
                       const std::function<bool(const uint8_t*)>& ink, bool nudge = false)
{
    ReadText read;
    double sum = 0.0;
    const double advance = nrtools::kDemoFontAdvance * scale;
    const int w = int(nrtools::kDemoFontCellWidth * scale), h = int(nrtools::kDemoFontLineHeight * scale);
    for (int k = 0; k < count; ++k) {
        // A glyph of a scaled text lands on its own fraction of a pixel (the advance is no whole
        // number of pixels at a third of the font's size), so each is matched within a pixel of
        // its cell, across.
        char best = '?';
        double bestShare = -1.0;
        for (int shift = (nudge ? -1 : 0); shift <= (nudge ? 1 : 0); ++shift) {
            const double cellX = x + k * advance + shift;
            for (char c : alphabet) {
                int both = 0, either = 0;
                for (int py = int(y); py < int(y) + h; ++py)
                    for (int px = int(cellX); px < int(cellX) + w; ++px) {
                        if (px < 0 || py < 0 || px >= int(picture.width) || py >= int(picture.height))
                            continue;
                        const bool inked = ink(picture.At(px, py));
                        const bool glyph = GlyphCovers(uint32_t(uint8_t(c)), cellX, y, scale, px, py);
                        both += inked && glyph ? 1 : 0;
                        either += inked || glyph ? 1 : 0;
                    }
                // A blank (a space) matches a cell without ink.
                const double share = either > 0 ? double(both) / either : 1.0;
                if (share > bestShare) {
                    bestShare = share;
                    best = c;
                }
            }
        }
        read.text += best;
        read.worstMatch = std::min(read.worstMatch, bestShare);
        sum += bestShare;
    }
    read.meanMatch = count > 0 ? sum / count : 0.0;
    return read;
}

inline ReadText Read(const Picture& picture, double x, double y, double scale, int count, const std::string& alphabet,
                     const std::function<bool(const uint8_t*)>& ink)
{
    ReadText best;
    best.meanMatch = -1.0;
    const double advance = nrtools::kDemoFontAdvance * scale;
    const bool nudge = std::fabs(advance - std::round(advance)) > 0.01;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const ReadText r = ReadAt(picture, x + dx, y + dy, scale, count, alphabet, ink, nudge);
            if (r.meanMatch > best.meanMatch)
                best = r;
        }
    return best;
}

} // namespace hud_picture
