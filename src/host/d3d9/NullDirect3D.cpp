// The null Direct3D object: adapters, modes, capabilities and format checks from its script, and
// device creation; the process-wide validation record and the default script.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/Fatal.h"
#include "host/d3d9/NullObjects.h"

namespace host::d3d9 {

namespace null {

namespace {

// Guards gErrors and gLastError together, so that the count and the message belong to the same
// error.
std::mutex gErrorLock;
uint64_t gErrors = 0;
std::string gLastError;
constexpr uint64_t kPrintedErrors = 20;

// Guards the pointer and the script behind it. The script is owned here: SetDefaultNullScript
// deletes the old one when it installs another.
std::mutex gScriptLock;
NullScript* gDefaultScript = nullptr;  // null: DefaultNullScript()

} // namespace

// Counts and stores the message under the lock, then prints outside it, so a slow report does not
// hold up other threads.
void RecordGlobalError(const std::string& message) {
    uint64_t count;
    {
        std::lock_guard guard(gErrorLock);
        // The local copy gives this message its own number. Reading gErrors again after unlocking
        // could return another thread's count, and the closing notice might then be printed twice
        // or not at all.
        count = ++gErrors;
        gLastError = message;
    }
    // Messages 1 to 20 are printed, and number 20 is followed by the notice below. From 21 on,
    // errors still count and still replace the last message.
    if (count <= kPrintedErrors) host::Reportf("null Direct3D: %s", message.c_str());
    if (count == kPrintedErrors) host::Reportf("null Direct3D: further validation errors are counted, not printed");
}

// Turns the shader version in the caps into a compiler target name. Version 2 needs more than the
// number, because its extended profiles depend on the separate 2.0 capability blocks.
std::string ProfileFromCaps(const D3DCAPS9& caps, bool vertex) {
    DWORD version = vertex ? caps.VertexShaderVersion : caps.PixelShaderVersion;
    uint32_t major = D3DSHADER_VERSION_MAJOR(version);
    uint32_t minor = D3DSHADER_VERSION_MINOR(version);
    const char* prefix = vertex ? "vs" : "ps";
    char text[16];
    if (major >= 4) return std::string(prefix) + "_4_0";
    if (major == 3) return std::string(prefix) + "_3_0";
    if (major == 2) {
        // The && chain binds tighter than the ?:, so both conditions must hold for vs_2_a. A
        // flow-control depth of 24 with 12 temporaries still gives vs_2_0.
        if (vertex) return caps.VS20Caps.DynamicFlowControlDepth > 0 && caps.VS20Caps.NumTemps >= 13 ? "vs_2_a" : "vs_2_0";
        const D3DPSHADERCAPS2_0& ps = caps.PS20Caps;
        // The stricter profile is tried first. With 512 slots, five capability bits set and 24
        // temporaries the answer is ps_2_a. Without the bits, 24 temporaries give ps_2_0 and 32
        // give ps_2_b.
        if ((ps.Caps & 0x1F) == 0x1F && ps.NumTemps >= 22 && ps.NumInstructionSlots >= 512) return "ps_2_a";
        if (ps.NumTemps >= 32 && ps.NumInstructionSlots >= 512) return "ps_2_b";
        return "ps_2_0";
    }
    if (major == 1) {
        // Vertex shaders of version 1 map to vs_1_1 whatever the minor number. Pixel shaders keep
        // theirs up to 4, so 1.3 gives ps_1_3.
        std::snprintf(text, sizeof text, "%s_1_%u", prefix, vertex ? 1u : std::min(minor, 4u));
        return text;
    }
    // Major version 0 means no shader support, and the caller has to expect an empty name.
    return "";
}

namespace {

// Answers from its own copy of the script, so later changes to the default script do not reach it.
// Calls that read the script take mLock, and the object lives until its reference count falls to
// 0.
class Direct3D final : public IDirect3D9 {
public:
    explicit Direct3D(const NullScript& script) : mScript(script), mLastDevice(std::make_shared<std::atomic<IDirect3DDevice9*>>(nullptr)) {}

    // fetch_add returns the value before the addition, hence the + 1. Release corrects its result
    // in the same way.
    ULONG AddRef() override { return mRefs.fetch_add(1) + 1; }
    ULONG Release() override {
        if (mRefs.load() == 0) {
            RecordGlobalError("Release of a released Direct3D object");
            return 0;
        }
        uint32_t left = mRefs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        // Returns the local copy, because the members are gone once the object has deleted itself.
        return left;
    }

    UINT GetAdapterCount() override {
        std::lock_guard guard(mLock);
        return UINT(mScript.adapters.size());
    }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
        std::lock_guard guard(mLock);
        if (adapter >= mScript.adapters.size() || !identifier) return Invalid("GetAdapterIdentifier(%u)", adapter);
        *identifier = mScript.adapters[adapter].identifier;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        std::lock_guard guard(mLock);
        // A missing adapter has 0 modes. Unlike the calls that return an HRESULT, this one records
        // no validation error.
        if (adapter >= mScript.adapters.size()) return 0;
        UINT n = 0;
        for (const D3DDISPLAYMODE& mode : mScript.adapters[adapter].modes) n += mode.Format == format;
        return n;
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) override {
        std::lock_guard guard(mLock);
        if (adapter >= mScript.adapters.size() || !out) return Invalid("EnumAdapterModes(%u)", adapter);
        UINT n = 0;
        for (const D3DDISPLAYMODE& mode : mScript.adapters[adapter].modes) {
            if (mode.Format != format) continue;
            // The index counts only modes of the requested format. With the formats X8, R5, X8 in
            // the list, index 1 of X8 is the third entry.
            if (n++ == index) {
                *out = mode;
                return D3D_OK;
            }
        }
        return Invalid("EnumAdapterModes: mode %u of format %u does not exist", index, unsigned(format));
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        std::lock_guard guard(mLock);
        if (adapter >= mScript.adapters.size() || !mode) return Invalid("GetAdapterDisplayMode(%u)", adapter);
        *mode = mScript.adapters[adapter].desktop;
        return D3D_OK;
    }

    // This and the next three checks pack their arguments into one question and pass it to Answer,
    // which takes the lock itself. Fields that a check has no argument for keep their defaults.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override {
        NullFormatQuestion q;
        q.check = NullCheck::DeviceType;
        q.adapter = adapter;
        q.type = type;
        q.adapterFormat = adapterFormat;
        q.format = backBufferFormat;
        q.windowed = windowed;
        return Answer(q);
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        NullFormatQuestion q;
        q.check = NullCheck::DeviceFormat;
        q.adapter = adapter;
        q.type = type;
        q.adapterFormat = adapterFormat;
        q.usage = usage;
        q.resourceType = resourceType;
        q.format = checkFormat;
        return Answer(q);
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override {
        NullFormatQuestion q;
        q.check = NullCheck::MultiSample;
        q.adapter = adapter;
        q.type = type;
        q.format = surfaceFormat;
        q.windowed = windowed;
        q.multiSample = multiSample;
        HRESULT hr = Answer(q);
        // One level means that quality 0 is the sole valid choice. The count is written on failure
        // too, so the caller does not read an old value.
        if (qualityLevels) *qualityLevels = SUCCEEDED(hr) ? 1 : 0;
        return hr;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override {
        NullFormatQuestion q;
        q.check = NullCheck::DepthStencilMatch;
        q.adapter = adapter;
        q.type = type;
        q.adapterFormat = adapterFormat;
        q.format = renderTargetFormat;
        q.depthFormat = depthStencilFormat;
        return Answer(q);
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        std::lock_guard guard(mLock);
        if (adapter >= mScript.adapters.size() || !caps) return Invalid("GetDeviceCaps(%u)", adapter);
        *caps = mScript.adapters[adapter].caps;
        // The script's caps describe the adapter, while these two fields depend on the call, so
        // they are overwritten in the caller's copy.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }

    // Checks the arguments, then consults the scripted results, then builds the device and, if the
    // script has one, its drawing side. On success the caller's parameters are overwritten with
    // the device's own presentation values. On failure they are not copied back, and a device
    // pointer that was given stays null.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override {
        std::lock_guard guard(mLock);
        if (!device) return Invalid("CreateDevice without an output pointer");
        *device = nullptr;
        if (!parameters) return Invalid("CreateDevice without presentation parameters");
        if (adapter >= mScript.adapters.size()) return Invalid("CreateDevice: adapter %u does not exist", adapter);
        if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF && type != D3DDEVTYPE_NULLREF)
            return Invalid("CreateDevice: device type %u", unsigned(type));
        // Keeps the three vertex-processing bits, so other behaviour flags such as
        // D3DCREATE_MULTITHREADED do not disturb the comparison.
        DWORD processing = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING);
        // Comparing for equality demands exactly one bit: no flag gives 0, software with hardware
        // gives a mixture, and neither matches.
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING)
            return Invalid("CreateDevice: exactly one vertex-processing flag is needed (0x%X)", unsigned(behaviour));
        std::string problem = Device::CheckPresentation(mScript.adapters[adapter], *parameters);
        if (!problem.empty()) return Invalid("CreateDevice: %s", problem.c_str());
        // One scripted result is used up per call that gets this far, so a call with bad arguments
        // does not consume one. With the list {D3DERR_DEVICELOST, D3D_OK} the first such call
        // fails and the second goes on. Once the list is used up, nothing here stops a creation.
        if (mNextCreateResult < mScript.createDeviceResults.size()) {
            HRESULT scripted = mScript.createDeviceResults[mNextCreateResult++];
            if (FAILED(scripted)) return scripted;
        }
        auto* made = new Device(mScript.adapters[adapter], adapter, type, behaviour, *parameters, mScript, mLastDevice);
        if (mScript.drawing) {
            std::string why;
            // The drawing side is made after the device because its factory takes the device's own
            // presentation values. The unique_ptr owns it until SetDrawing takes over.
            std::unique_ptr<Drawing> drawing(mScript.drawing(made->Presentation(), &why));
            if (!drawing) {
                std::fprintf(stderr, "CreateDevice: no drawing device: %s\n", why.c_str());
                // The device has not been handed out, so dropping the reference made at
                // construction gives it up. This failure goes to stderr and is not counted as a
                // validation error.
                made->Release();
                return D3DERR_NOTAVAILABLE;
            }
            made->SetDrawing(std::move(drawing));
        }
        *parameters = made->Presentation();
        *device = made;
        return D3D_OK;
    }

    // Gives access to the live copy, so edits through it change the answers of later calls. It
    // does not take mLock.
    NullScript& Script() { return mScript; }
    IDirect3DDevice9* LastDevice() const { return mLastDevice->load(); }

private:
    // Private, so outside code cannot delete the object and has to go through Release.
    ~Direct3D() override = default;

    // The format attribute counts the hidden this as argument 1, which is why the format is 2 and
    // the variable arguments start at 3. Messages longer than 511 characters are cut.
    HRESULT Invalid(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        RecordGlobalError(text);
        return D3DERR_INVALIDCALL;
    }

    // The adapter is checked first, then a formatCheck from the script takes over completely, even
    // for the instancing probe. The built-in rules apply when there is none.
    HRESULT Answer(const NullFormatQuestion& q) {
        std::lock_guard guard(mLock);
        if (q.adapter >= mScript.adapters.size()) return Invalid("format check on adapter %u, which does not exist", q.adapter);
        if (mScript.formatCheck) return mScript.formatCheck(q);
        if (q.check == NullCheck::DeviceFormat && q.format == D3DFMT_INST)
            return mScript.answerInstancingProbe ? D3D_OK : D3DERR_NOTAVAILABLE;
        return BuiltInAnswer(q);
    }

    static HRESULT BuiltInAnswer(const NullFormatQuestion& q) {
        // Colour here means a format with a size per texel that is not depth, palette or index
        // data.
        auto colour = [](D3DFORMAT f) { return FormatBytesPerTexel(f) > 0 && !IsDepthFormat(f) && f != D3DFMT_P8 &&
                                               f != D3DFMT_INDEX16 && f != D3DFMT_INDEX32; };
        switch (q.check) {
        // In windowed mode D3DFMT_UNKNOWN stands for the current display format and is accepted.
        // In full screen the back buffer format must be named.
        case NullCheck::DeviceType:
            return (q.format == D3DFMT_X8R8G8B8 || q.format == D3DFMT_A8R8G8B8 || (q.windowed && q.format == D3DFMT_UNKNOWN))
                       ? D3D_OK : D3DERR_NOTAVAILABLE;
        case NullCheck::DeviceFormat:
            if (q.format == D3DFMT_INST || q.format == D3DFMT_P8) return D3DERR_NOTAVAILABLE;
            // The usage bits are tested in order, so a question with both the depth and the
            // render-target bit is judged as depth. Without either, block-compressed formats pass
            // as well.
            if (q.usage & D3DUSAGE_DEPTHSTENCIL) return IsDepthFormat(q.format) ? D3D_OK : D3DERR_NOTAVAILABLE;
            if (q.usage & D3DUSAGE_RENDERTARGET) return colour(q.format) ? D3D_OK : D3DERR_NOTAVAILABLE;
            return colour(q.format) || IsBlockCompressed(q.format) || IsDepthFormat(q.format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        case NullCheck::MultiSample:
            if (q.multiSample != D3DMULTISAMPLE_NONE && q.multiSample != D3DMULTISAMPLE_2_SAMPLES &&
                q.multiSample != D3DMULTISAMPLE_4_SAMPLES && q.multiSample != D3DMULTISAMPLE_8_SAMPLES)
                return D3DERR_NOTAVAILABLE;
            return colour(q.format) || IsDepthFormat(q.format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        case NullCheck::DepthStencilMatch:
            return colour(q.format) && IsDepthFormat(q.depthFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        return D3DERR_NOTAVAILABLE;
    }

    std::atomic<uint32_t> mRefs{1};
    // Recursive, so a formatCheck or drawing callback run under the lock can call back into this
    // object on the same thread.
    std::recursive_mutex mLock;
    NullScript mScript;
    size_t mNextCreateResult = 0;
    // Held through a shared_ptr so that a device keeping a copy can still reach the cell after
    // this object has been deleted.
    std::shared_ptr<std::atomic<IDirect3DDevice9*>> mLastDevice;
};

// Cuts the text to fit and terminates it: "abcdef" into 4 bytes becomes "abc". The capacity must
// be at least 1, as capacity - 1 would wrap round at 0.
void CopyText(char* out, size_t capacity, const char* text) {
    size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

} // namespace null

NullScript DefaultNullScript() {
    NullScript script;
    NullAdapter adapter;
    null::CopyText(adapter.identifier.Driver, sizeof adapter.identifier.Driver, "nulld3d9");
    null::CopyText(adapter.identifier.Description, sizeof adapter.identifier.Description, "Nightrun Null Adapter");
    null::CopyText(adapter.identifier.DeviceName, sizeof adapter.identifier.DeviceName, "\\\\.\\DISPLAY1");
    adapter.identifier.VendorId = 0x1002;
    adapter.identifier.DeviceId = 0x9400;
    D3DCAPS9& c = adapter.caps;
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_SEPARATEALPHABLEND;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.CubeTextureFilterCaps = c.TextureFilterCaps;
    c.VolumeTextureFilterCaps = c.TextureFilterCaps;
    // The limits the creation calls compare with: a 4096x4096 texture passes on this adapter and
    // 4097x1 does not.
    c.MaxTextureWidth = 4096;
    c.MaxTextureHeight = 4096;
    c.MaxVolumeExtent = 512;
    c.MaxAnisotropy = 16;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.NumSimultaneousRTs = 4;
    // ProfileFromCaps does not look at these two blocks while the version is 3.0. If a script
    // lowers the versions to 2.0, these values give vs_2_a and ps_2_a.
    c.VS20Caps = D3DVSHADERCAPS2_0{1, 24, 32, 4};
    c.PS20Caps = D3DPSHADERCAPS2_0{0x1F, 24, 32, 4, 512};
    static const uint32_t kSizes[][2] = {{640, 480},   {800, 480},   {800, 600},   {1152, 720},  {1280, 720},
                                         {1024, 768},  {1280, 800},  {1440, 900},  {1280, 960},  {1280, 1024},
                                         {1680, 1050}, {1920, 1080}, {1600, 1200}, {1920, 1200}, {2560, 1600},
                                         {1366, 768},  {640, 400}};
    // Modes are enumerated in table order, which is not sorted by size: index 0 is 640x480 and
    // index 16 is 640x400. They share one format, so other formats have a mode count of 0.
    for (const auto& size : kSizes) adapter.modes.push_back(D3DDISPLAYMODE{size[0], size[1], 60, D3DFMT_X8R8G8B8});
    adapter.desktop = D3DDISPLAYMODE{1280, 1024, 60, D3DFMT_X8R8G8B8};
    script.adapters.push_back(adapter);
    return script;
}

// Stores a copy, so the caller's script may go away. Direct3D objects that already exist keep the
// script they were made with.
void SetDefaultNullScript(const NullScript& script) {
    std::lock_guard guard(null::gScriptLock);
    delete null::gDefaultScript;
    null::gDefaultScript = new NullScript(script);
}

NullScript CurrentDefaultNullScript() {
    std::lock_guard guard(null::gScriptLock);
    // Returned by value while the lock is held, so a later SetDefaultNullScript cannot pull the
    // script from under the caller.
    return null::gDefaultScript ? *null::gDefaultScript : DefaultNullScript();
}

IDirect3D9* CreateNullDirect3D(const NullScript& script) {
    // The object starts with a count of 1, which belongs to the caller, who ends it with Release.
    return new null::Direct3D(script);
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // A wrong SDK version gives null, as with the real entry point, and is not recorded as a
    // validation error.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return CreateNullDirect3D(CurrentDefaultNullScript());
}

NullDeviceControl* NullControl(IDirect3DDevice9* device) {
    // The cast gives null for a device of another implementation, so callers can use this to ask
    // whether they have a null device.
    return device ? dynamic_cast<null::Device*>(device) : nullptr;
}

NullScript* NullScriptOf(IDirect3D9* d3d) {
    auto* object = d3d ? dynamic_cast<null::Direct3D*>(d3d) : nullptr;
    // Points into the object itself, so it must not be used after the object's last Release.
    return object ? &object->Script() : nullptr;
}

IDirect3DDevice9* NullLastDevice(IDirect3D9* d3d) {
    auto* object = d3d ? dynamic_cast<null::Direct3D*>(d3d) : nullptr;
    return object ? object->LastDevice() : nullptr;
}

uint64_t NullValidationErrors() {
    std::lock_guard guard(null::gErrorLock);
    return null::gErrors;
}

std::string NullLastValidationMessage() {
    std::lock_guard guard(null::gErrorLock);
    return null::gLastError;
}

// Lets code outside the null objects add to the same count and last message, with the same cut at
// 511 characters.
void NullValidationError(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    null::RecordGlobalError(text);
}

} // namespace host::d3d9
