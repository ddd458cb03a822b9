/*
 * Builds the path of a region's hot-position file and converts between that file's text and
 * HotPosition records. Reading runs from ReadHotPositions, which loads the file, to
 * ParseHotPositions, which steps through the text with a CommandScript. Writing formats everything
 * into one fixed buffer first and then sends it to the file. Both directions clamp the record
 * count to kMaxHotPositions, and no state is kept between calls.
 */
#include "game/render/world/HotPosition.h"

#include "game/core/commandscript/CommandScript.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

bool HotPositionPath(const char* region, char* out, size_t capacity)
{
    if (out != nullptr && capacity > 0)
        out[0] = '\0';
    if (out == nullptr || region == nullptr || region[0] == '\0')
        return false;
    if (std::strpbrk(region, "\\/:") != nullptr || std::strstr(region, "..") != nullptr)
        return false;
    const int written = std::snprintf(out, capacity, "TRACKS\\HotPosition%s.HOT", region);
    // snprintf returns the length the full path needs, without the terminator, so a result equal
    // to capacity is already a cut path. Region "L2RA" gives 26 characters and needs a capacity of
    // 27.
    if (written < 0 || size_t(written) >= capacity) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int ParseHotPositions(const char* name, const char* text, HotPosition* records, int n)
{
    if (records == nullptr || n <= 0)
        return 0;
    n = std::min(n, kMaxHotPositions);
    // Clearing comes before the text check, so slots without a command, or all of them for null
    // text, read as zero records.
    std::fill(records, records + n, HotPosition{});
    if (text == nullptr)
        return 0;
    CommandScript script(name != nullptr ? name : "", text, false);
    int count = 0;
    while (count < n && script.FindCommand("HOTPOSITION:") != nullptr) {
        HotPosition& r = records[count];
        script.GetVector3(r.position);
        script.GetNextArgument(); // "Angle"
        r.angle = uint16_t(script.GetShort());
        r.speed = 0.0f;
        // The speed is optional: a command that ends after its angle keeps 0.
        if (script.HasArgument()) {
            script.GetNextArgument(); // "Speed"
            r.speed = script.GetFloat();
        }
        ++count;
    }
    return count;
}

int ReadHotPositions(const char* path, HotPosition* records, int n)
{
    if (records != nullptr && n > 0)
        std::fill(records, records + std::min(n, kMaxHotPositions), HotPosition{});
    if (path == nullptr || !bFileExists(path))
        return 0;
    int size = 0;
    void* data = bGetFile(path, &size, 0);
    if (data == nullptr)
        return 0;
    // The copy adds the terminator that the parser's C string needs, and lets the file data be
    // freed before parsing.
    const std::string text(static_cast<const char*>(data), size_t(std::max(size, 0)));
    bFree(data);
    return ParseHotPositions(path, text.c_str(), records, n);
}

void FormatHotPositions(const char* path, const HotPosition* records, int n, char* out, size_t capacity)
{
    if (out == nullptr || capacity == 0)
        return;
    out[0] = '\0';
    size_t used = 0;
    // snprintf reports the untruncated length, so used stops at capacity - 1. Later calls then
    // have one byte left and write only the terminator.
    auto append = [&](int written) {
        if (written > 0)
            used = std::min(capacity - 1, used + size_t(written));
    };
    append(std::snprintf(out, capacity, "//\r\n// HotPosition - %s\r\n//\r\n\r\n", path != nullptr ? path : ""));
    for (int i = 0; records != nullptr && i < std::min(n, kMaxHotPositions); ++i) {
        const HotPosition& r = records[i];
        append(std::snprintf(out + used, capacity - used,
                             "HOTPOSITION: %8.2f,%8.2f,%8.2f  Angle = 0x%04x  Speed = %.2f\r\n", double(r.position[0]),
                             double(r.position[1]), double(r.position[2]), unsigned(r.angle), double(r.speed)));
    }
}

bool WriteHotPositions(const char* path, const HotPosition* records, int n)
{
    if (path == nullptr)
        return false;
    bFile* file = bOpen(path, BFILE_WRITE);
    if (file == nullptr)
        return false;
    char text[1024];
    FormatHotPositions(path, records, n, text, sizeof text);
    bWrite(file, text, int(std::strlen(text)));
    bFlush(file);
    bClose(file);
    return true;
}
