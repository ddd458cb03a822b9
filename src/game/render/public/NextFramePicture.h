#pragma once
// A picture of the next frame, asked for between frame recordings (a screen's settling update,
// a run's watch after a frame). The GL device takes a picture request at its next present, and the
// frame just recorded may still be drawing on the render thread: it would take the request if it
// had not presented yet, so which frame is pictured would depend on how far behind the render
// thread runs. The pass in flight is waited for first (no recording is open, so the wait ends with
// that pass), and the picture is always of the frame after the one recorded last.
#include "game/render/public/IRenderer.h"
#include "host/d3d9/gl/GlDevice.h"

#include <string>

// False (nothing asked) for a name the device refuses.
inline bool RequestNextFramePicture(const std::string& name)
{
    Seam<IRenderer>::Get().WaitForRenderThread(0);
    return host::d3d9::gl::RequestPicture(name);
}
