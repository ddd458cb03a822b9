#pragma once
// Looking for a police light bar's colours in a picture of the game: the lamps' strong blue and
// red, and how many pixels of them lie away from every vehicle drawn (a vehicle's paint may be of a
// lamp's blue or red; the buildings, the street, its cones and the sky hold neither).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lamp_picture {

// A pixel (RGBA) of a light bar's blue or red lamp. A lamp's red holds about as much green as blue
// (lit, glowing over a white roof or a grey wall), where a traffic cone's orange holds far more
// green than blue (240, 112, 24 painted, 188, 62, 7 lit by the street): the cone is no lamp.
inline bool BlueLamp(const uint8_t* p) { return p[2] > 100 && p[2] > 2 * std::max(p[0], p[1]) + 40; }
inline bool RedLamp(const uint8_t* p)
{
    return p[0] > 100 && p[0] > 2 * std::max(p[1], p[2]) + 40 && p[1] < p[2] + 24;
}

// A part of the picture, in pixels: x0 <= x < x1, y0 <= y < y1.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The pixels of a lamp's colour (a pixel of both colours counts twice) lying in none of `away`, in
// a `width` x `height` RGBA picture, rows top first.
inline size_t StrayLamps(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                         const std::vector<Box>& away)
{
    size_t stray = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 4;
            if (at + 4 > rgba.size())
                return stray;
            const uint8_t* p = &rgba[at];
            const bool blue = BlueLamp(p), red = RedLamp(p);
            if (!blue && !red)
                continue;
            const bool onVehicle =
                std::any_of(away.begin(), away.end(), [&](const Box& b) { return b.Holds(int(x), int(y)); });
            stray += onVehicle ? 0 : (blue ? 1 : 0) + (red ? 1 : 0);
        }
    return stray;
}

} // namespace lamp_picture
