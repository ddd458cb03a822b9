/*
 * Supplies the defaults for readers that cannot mark or seek, and a skip that works for any reader
 * by reading into a scratch buffer.
 */
#include "physics/base/stream/hkStreamReader.h"

int hkStreamReader::skip(int count)
{
    char scratch[512];
    int done = 0;
    while (done < count) {
        // Skipping 1200 bytes asks for 512, 512 and 176.
        const int want = count - done < int(sizeof(scratch)) ? count - done : int(sizeof(scratch));
        const int got = read(scratch, want);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

int hkStreamReader::placeMark(int)
{
    return HK_FAILURE;
}

int hkStreamReader::seek(int, SeekOrigin)
{
    return HK_FAILURE;
}
