// Pictures of presented frames: the frame list, the PNG file (read back with libpng) and the
// gamma ramp applied as the display would.
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "tests/gldevice/GlDeviceFixture.h"

namespace gltest {
namespace {

// Reads a PNG through libpng's simplified API and returns its pixels as tightly packed RGBA rows,
// top row first. On failure it returns an empty vector and leaves width and height alone, so
// callers start them at 0 and check the size before indexing.
std::vector<uint8_t> GlpReadPng(const std::string& path, uint32_t* width, uint32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng requires the structure to be zeroed with its version set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Setting the format after the header is read makes libpng convert to RGBA whatever the file
    // stores. PNG_IMAGE_SIZE depends on it, so it must come before the buffer is sized.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return pixels;
}

// The accepted lists are single numbers and inclusive ranges joined by commas. Refused are frame
// 0, a reversed range, a trailing comma, empty text, letters, a range as long as 1-200000, and a
// number beyond 32 bits.
TEST(GlPictures, FrameListsAreReadOrRefused) {
    struct Case {
        const char* text;
        bool ok;
        std::set<uint32_t> frames;
    };
    const Case cases[] = {{"5", true, {5}},
                          {"1,60,120-122", true, {1, 60, 120, 121, 122}},
                          {"7-7", true, {7}},
                          {"0", false, {}},
                          {"3-1", false, {}},
                          {"1,", false, {}},
                          {"", false, {}},
                          {"a", false, {}},
                          {"1-200000", false, {}},
                          {"99999999999", false, {}}};
    for (const Case& c : cases) {
        std::set<uint32_t> frames;
        EXPECT_EQ(host::d3d9::gl::ParsePictureFrames(c.text, &frames), c.ok) << c.text;
        // The set is compared only for accepted lists; what a refused one leaves in it is not part
        // of the contract tested here.
        if (c.ok) {
            EXPECT_EQ(frames, c.frames) << c.text;
        }
    }
}

TEST(GlPictures, APngHoldsTheRowsTopFirst) {
    const std::string path = (std::filesystem::temp_directory_path() / "nightrun_glp_rows.png").string();
    // Four different pixels, two of them not opaque, so swapped channels, flipped rows or colours
    // multiplied by alpha would change the bytes read back.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 40};
    std::string error;
    ASSERT_TRUE(host::d3d9::gl::WritePng(path, rgba, 2, 2, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".part")) << "the picture is written whole, then named";
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> back = GlpReadPng(path, &w, &h);
    std::remove(path.c_str());
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(back, std::vector<uint8_t>(rgba, rgba + sizeof rgba));
    // The parent folder does not exist, so the file cannot be created. The call must return false
    // and give the reason in error.
    EXPECT_FALSE(host::d3d9::gl::WritePng("/nonexistent-folder/x.png", rgba, 2, 2, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}

// The second present is pictured: the top half drawn red, the bottom cleared to grey, each
// through the gamma ramp (here one that halves every channel).
TEST(GlPictures, TheListedPresentIsWrittenThroughTheGammaRamp) {
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 context: " << why;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "nightrun_glp_present";
    // A folder left by an interrupted run could hold an old frame_000002.png that passes for this
    // run's, so it is emptied first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    host::d3d9::gl::GlOptions options;
    options.picturesDir = folder.string();
    options.pictureFrames = {2};
    IDirect3D9* d3d = CreateNullDirect3D(host::d3d9::gl::GlScript(options));
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 4;
    p.BackBufferHeight = 2;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    D3DGAMMARAMP ramp;
    // Ramp entries are 16 bits wide, and multiplying by 257 spreads an 8-bit value over that
    // range. Input 255 gives 127 * 257 = 0x7F7F, shown as 127; input 128 gives 64 * 257 = 0x4040,
    // shown as 64.
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD((i / 2) * 257);
    device->SetGammaRamp(0, 0, &ramp);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // present 1: not listed
    // Only row 0 is cleared again. The grey of row 1 dates from before the first present, so the
    // test relies on the back buffer keeping its contents across Present.
    const RECT top{0, 0, 4, 1};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // present 2
    // A count of 0 shows that nothing, the picture writing included, still holds the device.
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    EXPECT_FALSE(std::filesystem::exists(folder / "frame_000001.png"));
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> png = GlpReadPng((folder / "frame_000002.png").string(), &w, &h);
    std::filesystem::remove_all(folder);
    // Asserted because a missing picture reads back empty, and the iterators below would then run
    // past its end.
    ASSERT_EQ(png.size(), 4u * 2u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 4), (std::vector<uint8_t>{127, 0, 0, 255}));
    // Row 1 starts at byte 16, after 4 pixels of 4 bytes. Alpha is 255 and does not go through the
    // ramp.
    EXPECT_EQ(std::vector<uint8_t>(png.begin() + 16, png.begin() + 20), (std::vector<uint8_t>{64, 64, 64, 255}));
}

// A picture asked for by name is written at the next present of a device that writes named
// pictures, once, as <name>.png; an unsafe name is refused and asks for nothing.
TEST(GlPictures, ANamedPictureIsWrittenAtTheNextPresent) {
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 context: " << why;
    for (const char* bad : {"", "../up", "a/b", "with space", "dot.png"})
        EXPECT_FALSE(host::d3d9::gl::RequestPicture(bad)) << bad;
    // Requests belong to no device, as neither call takes one. Asking before a device exists shows
    // that no refused name was kept, and that the first present below starts with nothing pending.
    EXPECT_EQ(host::d3d9::gl::TakeRequestedPicture(), "");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "nightrun_glp_named";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    host::d3d9::gl::GlOptions options;
    options.picturesDir = folder.string();
    // No frame numbers are listed here, so a picture can only come from a request by name.
    options.namedPictures = true;
    IDirect3D9* d3d = CreateNullDirect3D(host::d3d9::gl::GlScript(options));
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 4;
    p.BackBufferHeight = 2;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    // The three presents show blue, green and red in turn, so the colour in the file tells which
    // of them was written.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // nothing asked for yet
    ASSERT_TRUE(host::d3d9::gl::RequestPicture("screen_01_Title"));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // served: not again
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    // Counting the files also catches a picture from the first or third present under another
    // name, and a leftover partial file.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++files;
    }
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> png = GlpReadPng((folder / "screen_01_Title.png").string(), &w, &h);
    // The folder is removed before the checks, so a failed assertion leaves nothing behind in the
    // temporary directory.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(files, 1u);
    ASSERT_EQ(png.size(), 4u * 2u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}))
        << "the frame presented after the request";
}

} // namespace
} // namespace gltest
