#pragma once
// The program tests' pictures: PNG files read and written, and a picture compared with the
// committed reference picture of its scene (tests/app/references/<scene>.png) by its peak
// signal-to-noise ratio over the red, green and blue channels. A picture that changes shows here
// first, and its reference is then written again on purpose:
//
//     NIGHTRUN_UPDATE_REFERENCES=1 build/tests/program_tests --gtest_filter=...   (or `make references`)
//
// writes each compared picture over its reference and passes. The references are the software
// rasteriser's (Mesa's llvmpipe) pictures of the plain build; another rasteriser may round
// differently, which the bound allows for up to a few pixels' worth.
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace reference_picture {

struct Image {
    std::vector<uint8_t> rgba; // rows top first
    uint32_t width = 0, height = 0;
    bool Empty() const { return rgba.empty(); }
};

// The RGBA pixels of a PNG file (empty when it cannot be read).
inline Image ReadPng(const std::filesystem::path& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    Image out;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
        return {};
    out.width = image.width;
    out.height = image.height;
    return out;
}

// The pixels of a PNG file as ReadPng, their size in *width and *height.
inline std::vector<uint8_t> ReadPngPixels(const std::filesystem::path& path, uint32_t* width, uint32_t* height)
{
    Image image = ReadPng(path);
    *width = image.width;
    *height = image.height;
    return std::move(image.rgba);
}

inline bool WritePng(const std::filesystem::path& path, const Image& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

// The peak signal-to-noise ratio of b against a over red, green and blue, in decibels: infinite for
// equal pictures, 0 for pictures of different sizes.
inline double Psnr(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.Empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const double d = double(a.rgba[i + c]) - double(b.rgba[i + c]);
            sum += d * d;
        }
    const double mse = sum / (double(a.width) * a.height * 3.0);
    return mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The fine detail of a picture between two rows (the Laplacian's magnitude over red, green and
// blue, summed over rows `rowFrom` to `rowTo` - 1 and every column but the edges): what motion blur
// or a softer filter lowers. The program tests read it between the HUD's rows (101 to 399).
inline double Detail(const Image& p, uint32_t rowFrom = 101, uint32_t rowTo = 399)
{
    double sum = 0.0;
    auto at = [&](uint32_t x, uint32_t y, int c) { return double(p.rgba[(size_t(y) * p.width + x) * 4 + c]); };
    for (uint32_t y = rowFrom < 1 ? 1 : rowFrom; y < rowTo && y + 1 < p.height; ++y)
        for (uint32_t x = 1; x + 1 < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::fabs(4.0 * at(x, y, c) - at(x - 1, y, c) - at(x + 1, y, c) - at(x, y - 1, c) -
                                 at(x, y + 1, c));
    return sum;
}

// The difference of two pictures of one size, each channel's absolute difference times four, opaque.
inline Image Difference(const Image& a, const Image& b)
{
    Image out;
    out.width = a.width;
    out.height = a.height;
    out.rgba.assign(a.rgba.size(), 255);
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) * 4;
            out.rgba[i + c] = uint8_t(d > 255 ? 255 : d);
        }
    return out;
}

// 40 dB: a picture whose pixels all differ by one level still passes (48 dB), while a change
// covering a few hundred pixels of a 640 x 480 picture by a clearly visible amount fails (a car
// moved by a metre, a missing sign, a colour grade gone).
constexpr double kMinPsnr = 40.0;

inline std::filesystem::path ReferenceFolder()
{
    return std::filesystem::path(NIGHTRUN_REFERENCE_DIR);
}

// Where a picture that differs from its reference is kept with its difference image: the test
// folders' root ($NIGHTRUN_TEST_TMP, else the system's temporary folder), "picture-differences",
// which outlives the test's own folder.
inline std::filesystem::path DifferenceFolder()
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    const std::filesystem::path root =
        base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path() / "nightrun-program-tests";
    return root / "picture-differences";
}

// Whether the picture at `picture` matches the reference of `scene` within `minPsnr`. A picture
// that does not is kept as "<scene>.png" with its difference image "<scene>.difference.png" in
// DifferenceFolder(), and the message says where; with NIGHTRUN_UPDATE_REFERENCES set the picture
// becomes the reference.
inline ::testing::AssertionResult MatchesReference(const std::filesystem::path& picture, const std::string& scene,
                                                   double minPsnr = kMinPsnr)
{
    const Image shown = ReadPng(picture);
    if (shown.Empty())
        return ::testing::AssertionFailure() << "no picture at " << picture;
    const std::filesystem::path reference = ReferenceFolder() / (scene + ".png");
    const char* update = std::getenv("NIGHTRUN_UPDATE_REFERENCES");
    if (update && *update && std::string(update) != "0") {
        std::error_code failed;
        std::filesystem::create_directories(reference.parent_path(), failed);
        if (!WritePng(reference, shown))
            return ::testing::AssertionFailure() << "could not write the reference " << reference;
        std::printf("reference picture %s written from %s\n", reference.c_str(), picture.c_str());
        return ::testing::AssertionSuccess();
    }
    const Image expected = ReadPng(reference);
    if (expected.Empty())
        return ::testing::AssertionFailure()
               << "no reference picture " << reference << " for " << picture
               << " (NIGHTRUN_UPDATE_REFERENCES=1 writes it)";
    if (expected.width != shown.width || expected.height != shown.height)
        return ::testing::AssertionFailure() << picture << " is " << shown.width << " x " << shown.height
                                             << ", its reference " << reference << " " << expected.width << " x "
                                             << expected.height;
    const double psnr = Psnr(expected, shown);
    if (psnr >= minPsnr)
        return ::testing::AssertionSuccess() << scene << ": " << psnr << " dB";
    std::error_code failed;
    std::filesystem::create_directories(DifferenceFolder(), failed);
    const std::filesystem::path kept = DifferenceFolder() / (scene + ".png");
    const std::filesystem::path difference = DifferenceFolder() / (scene + ".difference.png");
    const bool written = WritePng(kept, shown) && WritePng(difference, Difference(expected, shown));
    return ::testing::AssertionFailure() << picture << " differs from its reference " << reference << ": " << psnr
                                         << " dB, under " << minPsnr << " dB; kept as " << kept << ", difference image "
                                         << (written ? difference.string() : std::string("(not written)"))
                                         << " (NIGHTRUN_UPDATE_REFERENCES=1 writes the picture as the reference)";
}

} // namespace reference_picture
