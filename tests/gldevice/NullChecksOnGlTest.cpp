// The null device's own tests (tests/host/d3d9/NullDeviceTest.cpp, compiled into this program as
// well) run here against devices that draw on GL: the same calls are refused, counted and
// scripted as on the null device.
#include "host/d3d9/gl/GlDevice.h"
#include "tests/host/d3d9/NullDeviceFixture.h"

namespace {

struct GlNullChecksInstall {
    GlNullChecksInstall() {
        std::string why;
        if (host::d3d9::gl::GlAvailable(&why)) d3d9test::FixtureDrawing() = host::d3d9::gl::GlDrawingFactory({});
    }
};
const GlNullChecksInstall kGlNullChecksInstall;

} // namespace
