/*
 * Works out plane byte sizes from the pixel count, with each chroma plane a quarter of the luma
 * plane.
 */
#include "packages/movie/VideoRenderable.h"

namespace zt::movie {

void GetPlaneLayout(int32_t width, int32_t height, int32_t format, int32_t planeCount, uint32_t sizes[3])
{
    // At 320 x 240, n is 76800: three planes take 76800, 19200 and 19200 bytes, one plane takes
    // 115200.
    const uint32_t n = uint32_t(width) * uint32_t(height);
    if (format == kFormatBorderless || format == kFormatBordered) {
        if (planeCount != 1) {
            sizes[0] = n;
            sizes[1] = n >> 2;
            sizes[2] = n >> 2;
        } else {
            sizes[0] = (n / 2) * 3;
            sizes[1] = sizes[2] = 0;
        }
    } else if (format == 2 && planeCount == 1) {
        sizes[0] = 3 * n;
        sizes[1] = sizes[2] = 0;
    } else if (format == 3 && planeCount == 1) {
        sizes[0] = 4 * n;
        sizes[1] = sizes[2] = 0;
    }
}

} // namespace zt::movie
