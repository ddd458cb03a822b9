/*
 * Owns the life of the state manager and the effect manager, from creation through library loading
 * and device resets to deletion, and keeps the figures for the run's report. A library load puts
 * the file image into shared variables, runs a loader through RunOnRenderSide, then reads the
 * outcome back from the same variables, because the loaders take no arguments. One load must
 * therefore finish before the next begins. The managers have to exist before states are prepared
 * or files loaded, and usages must load before effects. Totals gathered in gRun outlive the
 * managers, so the report can still be written after deletion.
 */
#include "game/render/device/states/eRenderStates.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/render/device/cRenderGlobals.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/states/cEffectLibrary.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cStateManager.h"
#include "host/Fatal.h"

#include <cstdio>
#include <cstring>

namespace {

// Counters and last figures behind eDescribeRenderStates. The file counts grow on each successful
// load, while the manager totals are filled in only by eDestroyRenderStateObjects.
struct RenderStatesRun {
    bool defaultsMade = false;
    int defaultsFound = 0;  // of the four kinds
    int usageFiles = 0;
    int effectFiles = 0;
    int shaderFiles = 0;
    int textureTypeFiles = 0;
    std::string lastUsageError;
    int restores = 0;
    // What the effect manager held when it was deleted (the run's report is written after it).
    bool managersFreed = false;
    size_t usages = 0, textureTypes = 0, vertexShaders = 0, pixelShaders = 0;
    uint32_t refusedShaders = 0;
};
RenderStatesRun gRun;

// The usage image handed to the render thread.
const void* gUsageImage = nullptr;
// Both are rewritten for each library file. gUsageLoaded is the loader's only way to answer, and
// it serves every kind of library, not just the usages.
size_t gUsageSize = 0;
bool gUsageLoaded = false;
// The effects image and its directory handed to the render thread.
std::string gEffectsDirectory;

bool DeviceReady()
{
    return GetRenderDisplayConfig().DeviceState() == kDeviceReady && gD3DDevice != nullptr;
}

// Runs `function` on the render thread and waits for it; without a device, on this thread.
void RunOnRenderSide(void (*function)())
{
    // On the render thread itself the call is made directly, since handing over a command and then
    // waiting for it there would mean waiting on itself.
    if (DeviceReady() && !eIsRenderThread()) {
        eCallOnRenderThread(function);
        eSyncRenderThread();
    } else {
        function();
    }
}

void MakeDefaults()
{
    // Without a state manager nothing is made and defaultsMade stays false, which the report shows
    // as "not made".
    cStateManager* m = eGetStateManager();
    if (m == nullptr)
        return;
    if (D3DEngine* engine = GetRenderDisplayConfig().Engine()) {
        // The texture-filtering option and the card's filters limit every sampler decoded from now on.
        eSetSamplerFilterLimits(eSamplerFilterLimitsFor(GetRenderDisplayConfig().Record(), engine->mCaps.TextureFilterCaps));
    }
    // Comes after the filter limits, because they act while a sampler record is decoded and a
    // sampler decoded earlier would not have them.
    m->CreateDefaultStates();
    gRun.defaultsMade = true;
    // Each Found() adds 0 or 1, so three kinds present in the attributes and one absent give 3 of
    // 4.
    gRun.defaultsFound = int(m->DefaultDepthStencil()->Found()) + int(m->DefaultBlend()->Found()) +
                         int(m->DefaultRasterizer()->Found()) + int(m->DefaultSampler()->Found());
    if (gD3DDevice != nullptr)
        m->ApplyAllDefaults();
}

void LoadUsageImage()
{
    cEffectManager* m = eGetEffectManager();
    std::string error;
    // A missing manager counts as a refusal with an empty message; the && keeps the load from
    // being called on null.
    gUsageLoaded = m != nullptr && m->LoadUsages(gUsageImage, gUsageSize, gD3DDevice, &error);
    if (!gUsageLoaded)
        gRun.lastUsageError = error;
}

void LoadEffectsImage()
{
    std::string error;
    // The effects take shader model 3 or 2 only, so a capability of 0 (no ready device) also
    // selects 2.
    gUsageLoaded = eGetEffectLibrary().Load(gUsageImage, gUsageSize, gEffectsDirectory.c_str(),
                                            eRenderShaderCapability() >= 3 ? 3 : 2, &error);
    if (!gUsageLoaded)
        gRun.lastUsageError = error;
}

void LoadTextureTypesImage()
{
    cEffectManager* m = eGetEffectManager();
    std::string error;
    gUsageLoaded = m != nullptr && m->LoadTextureTypes(gUsageImage, gUsageSize, &error);
    if (!gUsageLoaded)
        gRun.lastUsageError = error;
}

// Reads a file and hands its image to `load` on the render side; false (with a message) when the
// file is missing or refused.
bool LoadLibraryFile(const char* path, void (*load)(), const char* missing)
{
    int size = 0;
    void* image = bGetFile(path, &size, 0);
    // The renderer cannot draw without its libraries: a missing one ends the start-up.
    if (image == nullptr)
        host::FatalStopf("%s: missing; %s\n", path, missing);
    gUsageImage = image;
    // A size of zero or less becomes 0, so a negative int never turns into a huge size_t.
    gUsageSize = size > 0 ? size_t(size) : 0;
    // Cleared before the hand-over so that the answer of an earlier file cannot pass for this
    // one's.
    gUsageLoaded = false;
    RunOnRenderSide(load);
    // The image belongs to this function and lives only for the load; the shared pointer is
    // cleared along with it.
    bFree(image);
    gUsageImage = nullptr;
    if (!gUsageLoaded) {
        host::Reportf("%s: refused: %s", path, gRun.lastUsageError.c_str());
        return false;
    }
    return true;
}

void LoadShaderLibraryImage()
{
    cEffectManager* m = eGetEffectManager();
    std::string error;
    gUsageLoaded = m != nullptr && m->LoadShaderLibrary(gUsageImage, gUsageSize, &error);
    if (!gUsageLoaded)
        gRun.lastUsageError = error;
}

void LoadDeDupImage()
{
    cEffectManager* m = eGetEffectManager();
    std::string error;
    gUsageLoaded = m != nullptr && m->LoadDeDupMapping(gUsageImage, gUsageSize, &error);
    if (!gUsageLoaded)
        gRun.lastUsageError = error;
}

void ClearShaderLibraryImage()
{
    if (cEffectManager* m = eGetEffectManager())
        m->ClearShaderLibrary();
}

// The effects of "EffectsLibrary.bin" (after the usages, whose layouts they take by name), with
// the compiled shaders of "shaders/ShadersLibrary.bin" and "shaders/ShaderDeDupMapping.bin",
// which are held only while the effects load.
bool LoadEffectsFile(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // Keeps the text up to and including the last slash: "effects/sm3/EffectsLibrary.bin" has it
    // at index 11, so 12 characters remain, "effects/sm3/", and the shaders are read from
    // "effects/sm3/shaders/". A path without a slash gives an empty directory.
    gEffectsDirectory.assign(path, slash != nullptr ? size_t(slash - path + 1) : 0);
    const std::string shaders = gEffectsDirectory + "shaders/";
    // A refused shader file is only left out of the count and the effects are still loaded; a
    // missing one stops the program inside LoadLibraryFile. The result returned below depends on
    // the effects file alone.
    if (LoadLibraryFile((shaders + "ShadersLibrary.bin").c_str(), &LoadShaderLibraryImage,
                        "the renderer has no shaders"))
        ++gRun.shaderFiles;
    if (LoadLibraryFile((shaders + "ShaderDeDupMapping.bin").c_str(), &LoadDeDupImage,
                        "the renderer has no shaders"))
        ++gRun.shaderFiles;
    const bool loaded = LoadLibraryFile(path, &LoadEffectsImage, "the renderer has no effects");
    // Runs whether or not the effects were accepted, so the shader library is dropped on both
    // paths.
    RunOnRenderSide(&ClearShaderLibraryImage);
    if (loaded)
        ++gRun.effectFiles;
    return loaded;
}

void Restore()
{
    // The device forgot every state; vertex declarations survive a reset.
    if (cStateManager* m = eGetStateManager())
        m->ApplyAllDefaults();
    ++gRun.restores;
}

bool EndsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), t = std::strlen(tail);
    // The length test must come first: with a text shorter than the tail, text + n - t would point
    // before its start.
    return n >= t && std::strcmp(text + n - t, tail) == 0;
}

} // namespace

// Each manager is made only when absent, so a repeated call keeps the existing ones.
void eCreateRenderStateObjects()
{
    if (eGetStateManager() == nullptr)
        eSetStateManager(new cStateManager);  // "cStateMgr"
    if (eGetEffectManager() == nullptr)
        eSetEffectManager(new cEffectManager);
    gRun.managersFreed = false;
}

void eDestroyRenderStateObjects()
{
    // The totals are copied out before the deletes below, as they can't be read from the manager
    // afterwards.
    if (const cEffectManager* e = eGetEffectManager()) {
        gRun.usages = e->Usages().size();
        gRun.textureTypes = e->TextureTypes().size();
        gRun.vertexShaders = e->VertexShaderCount();
        gRun.pixelShaders = e->PixelShaderCount();
        gRun.refusedShaders = e->RefusedShaderCode();
    }
    // Stays false when neither manager existed, which lets the report tell "never made" from
    // "freed after the device".
    gRun.managersFreed = eGetEffectManager() != nullptr || eGetStateManager() != nullptr;
    // The render globals keep their own copies of the two: they go with them.
    if (cRenderGlobals* globals = eGetRenderGlobals()) {
        // The global is cleared only if it points at the manager about to be deleted; a different
        // pointer is left as it is.
        if (globals->effectManager == eGetEffectManager())
            globals->effectManager = nullptr;
        if (globals->stateManager == eGetStateManager())
            globals->stateManager = nullptr;
    }
    delete eGetEffectManager();
    eSetEffectManager(nullptr);
    delete eGetStateManager();
    eSetStateManager(nullptr);
}

void ePrepareRenderStates()
{
    RunOnRenderSide(&MakeDefaults);
}

// Chooses the loader by the end of the path, so the directory does not matter. A null path or any
// other file name gives false without reading anything.
bool eLoadEffectLibraryFile(const char* path)
{
    if (path != nullptr && EndsWith(path, "EffectsLibrary.bin"))
        return LoadEffectsFile(path);
    if (path != nullptr && EndsWith(path, "TextureTypesLibrary.bin")) {
        if (!LoadLibraryFile(path, &LoadTextureTypesImage, "the renderer has no texture types"))
            return false;
        ++gRun.textureTypeFiles;
        return true;
    }
    if (path == nullptr || !EndsWith(path, "UsagesLibrary.bin"))
        return false;
    if (!LoadLibraryFile(path, &LoadUsageImage, "the renderer has no vertex layouts"))
        return false;
    ++gRun.usageFiles;
    return true;
}

// Runs on the calling thread, without the hand-over that ePrepareRenderStates uses, so the caller
// must be the one that may use the device.
void eRestoreRenderStatesAfterReset()
{
    Restore();
}

int eRenderShaderCapability()
{
    D3DEngine* engine = GetRenderDisplayConfig().Engine();
    if (engine == nullptr || GetRenderDisplayConfig().DeviceState() != kDeviceReady)
        return 0;
    // Levels above 3 are reported as 3 and those below 3 as 2; 0 is kept for a display with no
    // ready device.
    return engine->mShaderLevel >= 3 ? 3 : 2;
}

// Only what the effect manager holds on the device is released; both managers stay until
// eDestroyRenderStateObjects.
void eReleaseRenderStateDeviceObjects()
{
    if (cEffectManager* e = eGetEffectManager()) {
        e->ReleaseDeclarations();
        e->ReleaseShaderObjects();
    }
}

std::string eDescribeRenderStates()
{
    const cStateManager* m = eGetStateManager();
    const cEffectManager* e = eGetEffectManager();
    // Once the managers are gone the figures are those they held at the end.
    const bool freed = m == nullptr && e == nullptr && gRun.managersFreed;
    // snprintf cuts a longer line to 559 characters and the terminator, so the text can't overrun
    // the buffer.
    char text[560];
    std::snprintf(text, sizeof text,
                  "render states: defaults %s (%d of 4 kinds found in the attributes), %zu effect usage(s) from %d "
                  "usage library file(s), %zu effect(s) from %d effect library file(s), %zu texture type(s) from %d "
                  "file(s), %zu vertex and %zu pixel shader(s) made from %d shader library file(s) (%u without a "
                  "device program); the state and effect managers %s",
                  (m || freed) && gRun.defaultsMade ? "made and sent" : "not made", gRun.defaultsFound,
                  e ? e->Usages().size() : freed ? gRun.usages : size_t(0), gRun.usageFiles,
                  eGetEffectLibrary().EffectCount(), gRun.effectFiles,
                  e ? e->TextureTypes().size() : freed ? gRun.textureTypes : size_t(0), gRun.textureTypeFiles,
                  e ? e->VertexShaderCount() : freed ? gRun.vertexShaders : size_t(0),
                  e ? e->PixelShaderCount() : freed ? gRun.pixelShaders : size_t(0), gRun.shaderFiles,
                  e ? e->RefusedShaderCode() : freed ? gRun.refusedShaders : 0u,
                  freed ? "freed after the device" : m || e ? "still held" : "never made");
    return text;
}
