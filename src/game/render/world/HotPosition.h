#pragma once
// Hot positions: car positions saved to and read back from a text file per track region,
// "TRACKS\\HotPosition<region>.HOT": a comment header naming the file, then one line per record,
// "HOTPOSITION: x, y, z  Angle = 0x....  Speed = s" (CR LF line ends; positions with two decimals).
// The caller keeps up to kMaxHotPositions of them.
#include <cstddef>
#include <cstdint>

struct HotPosition {
    float position[3] = {};
    uint16_t angle = 0; // 65536 = a full turn
    float speed = 0.0f;
};

constexpr int kMaxHotPositions = 5;

// "TRACKS\\HotPosition<region>.HOT"; false (out emptied) for an empty region name, one holding a
// path separator ('\\', '/', ':') or "..", or one that does not fit.
bool HotPositionPath(const char* region, char* out, size_t capacity);
// Clears n records (at most kMaxHotPositions are read), then reads the file's HOTPOSITION
// commands in order; the number read (0 when the file does not exist).
int ReadHotPositions(const char* path, HotPosition* records, int n);
// Parses the text of a hot-position file the same way.
int ParseHotPositions(const char* name, const char* text, HotPosition* records, int n);
// Writes the header and one line per record (at most kMaxHotPositions); false when the file
// cannot be opened.
bool WriteHotPositions(const char* path, const HotPosition* records, int n);
// The text WriteHotPositions writes.
void FormatHotPositions(const char* path, const HotPosition* records, int n, char* out, size_t capacity);
