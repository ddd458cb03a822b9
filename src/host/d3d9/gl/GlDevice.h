#pragma once
// The OpenGL device: a null Direct3D object whose devices draw (host/d3d9/NullDrawing.h). The
// device keeps every check, count and script of the null device; what passes is drawn on OpenGL
// 3.3 core, in an SDL2 window where there is a display and through SDL's offscreen video driver
// (EGL, Mesa's software rasteriser on a machine without a display or graphics card) otherwise.
//
// Direct3D's conventions kept: every render target, the back buffer included, is stored top row
// first (GL row 0 is Direct3D's row 0), so textures, render targets and read-backs agree without
// copies: the vertex epilogue flips y and applies the half-pixel offset of Direct3D 9's pixel
// centres, depth runs 0..1 (glClipControl where present), clockwise triangles are front faces;
// the presented picture is flipped upright only when it reaches a window. D3DCOLOR vertex
// elements are bound as GL_BGRA; alpha test and fog are the pixel shader's epilogue.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

namespace host::d3d9::gl {

struct GlOptions {
    // Presented frames (counted from 1) written as PNG files "frame_NNNNNN.png" into `picturesDir`.
    std::string picturesDir;
    std::set<uint32_t> pictureFrames;
    // Also write the pictures asked for by name (RequestPicture) into `picturesDir`.
    bool namedPictures = false;
    // Draw into a visible window when a display is there (else offscreen).
    bool window = false;
};

// The drawing side for NullScript::drawing.
std::function<null::Drawing*(const D3DPRESENT_PARAMETERS&, std::string*)> GlDrawingFactory(const GlOptions& options);

// A null script whose devices draw on OpenGL (the default script with the factory above).
NullScript GlScript(const GlOptions& options);

// Whether an OpenGL 3.3 core context can be made here; false with the reason.
bool GlAvailable(std::string* why);

// "OpenGL <version>, <renderer>" of the last GL device made in the process ("" when none).
std::string LastGlDeviceDescription();

// Presents on GL devices so far, and pictures written.
uint64_t GlPresents();
uint64_t GlPicturesWritten();
// Draws a GL device skipped since the process started (a shader it could not translate, none set),
// and the message of the last.
uint64_t GlSkippedDraws();
std::string GlLastSkipReason();

// Asks for a picture of the next presented frame as "<name>.png" in the pictures folder of a GL
// device that writes named pictures (a later request before that present replaces it). The name
// is 1 to 64 letters, digits, '_' or '-'; false (nothing asked) for another.
bool RequestPicture(const std::string& name);
// The name asked for, taken (empty when none).
std::string TakeRequestedPicture();

// Reads "5,10,20-25" into frame numbers; false on a malformed list.
bool ParsePictureFrames(const std::string& text, std::set<uint32_t>* frames);

// Writes 8-bit RGBA rows (top first) as a PNG file; false with the reason.
bool WritePng(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height, std::string* error);

} // namespace host::d3d9::gl
