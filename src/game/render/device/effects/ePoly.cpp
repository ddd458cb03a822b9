#include "game/render/device/effects/ePoly.h"

#include <cstring>

ePoly::ePoly()
{
    std::memset(this, 0, sizeof *this);
    const float xy[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = xy[i][0];
        corners[i][1] = xy[i][1];
        uv[i][0] = st[i][0];
        uv[i][1] = st[i][1];
        for (int c = 0; c < 4; ++c)
            colours[i][c] = 0x80;
    }
    uv2[0][0] = 1.0f;
}
