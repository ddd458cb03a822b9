// Pictures of presented frames: the frame list of --picture-frames and PNG files through libpng.
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "host/d3d9/gl/GlDevice.h"

namespace host::d3d9::gl {

// Accepts a comma-separated list of frame numbers and first-last ranges, counted from 1: "1,5-7"
// yields 1, 5, 6 and 7. Duplicates merge in the set. Empty text, spaces, frame 0, a reversed range
// or a trailing comma return false, and the set may then still hold the entries read before the
// fault.
bool ParsePictureFrames(const std::string& text, std::set<uint32_t>* frames) {
    frames->clear();
    size_t i = 0;
    auto number = [&](uint32_t* out) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        uint64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + uint64_t(text[i] - '0');
            // Checked after each digit, so the 64-bit value cannot wrap however long the run of
            // digits is.
            if (value > 0xFFFFFFFFu) return false;
            ++i;
        }
        *out = uint32_t(value);
        return true;
    };
    while (i < text.size()) {
        uint32_t first = 0, last = 0;
        if (!number(&first) || first == 0) return false;
        last = first;
        if (i < text.size() && text[i] == '-') {
            ++i;
            if (!number(&last) || last < first || last - first > 100000) return false;
        }
        // The test sits after the insert because last may be 0xFFFFFFFF, where a loop condition of
        // f <= last would stay true for good.
        for (uint32_t f = first;; ++f) {
            frames->insert(f);
            if (f == last) break;
        }
        if (i < text.size()) {
            if (text[i] != ',') return false;
            ++i;
            if (i == text.size()) return false;
        }
    }
    return !frames->empty();
}

namespace {

// Creates file_path, but names path in its messages, so the user sees the picture asked for and
// not the temporary name.
bool WritePngFile(const std::string& file_path, const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height,
                  std::string* error) {
    FILE* file = std::fopen(file_path.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        *error = "libpng could not start";
        return false;
    }
    // libpng reports a failure by jumping back here, so this point must be set before the first
    // call that writes. The branch frees both structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        *error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rgba + size_t(y) * width * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show only now.
    const bool ok = std::fclose(file) == 0;
    if (!ok) *error = "cannot finish " + path;
    return ok;
}

} // namespace

// The picture is written under a temporary name and renamed when whole, so whoever reads the
// folder while the program runs (a viewer, a test) never finds a picture cut short.
bool WritePng(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height, std::string* error) {
    const std::string partial = path + ".part";
    if (!WritePngFile(partial, path, rgba, width, height, error)) {
        std::remove(partial.c_str());
        return false;
    }
    // The file is already closed here; on failure the temporary file is removed as well.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        *error = "cannot rename " + partial + " to " + path;
        return false;
    }
    return true;
}

} // namespace host::d3d9::gl
