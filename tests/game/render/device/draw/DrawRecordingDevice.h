/*
 * Sits between the renderer and another device: a call that is logged first becomes one text line,
 * the method name followed by its arguments, and then goes on to the inner device, whose result is
 * returned unchanged. Both steps happen inside the same override, so the log has the order in
 * which the renderer made the calls. The log and its on/off switch are public, and tests clear,
 * count and parse the lines directly. Calls without a log line are passed on silently, so their
 * absence from the log proves nothing.
 */
#pragma once
// A device for the draw tests that forwards every call to a null device and keeps, in order, the
// calls that set draw state or draw (their arguments as numbers), so a test can compare the whole
// sequence with a model of what should reach the device.
#include "host/d3d9/D3D9.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace drawtest {

using namespace host::d3d9;

class DrawRecordingDevice final : public IDirect3DDevice9 {
public:
    // The inner device is borrowed: no reference is taken and none is released, so it has to
    // outlive the recorder. DrawRig sees to this by declaring its device before its recorder.
    explicit DrawRecordingDevice(IDirect3DDevice9* inner) : mInner(inner) {}
    // Reference counts are neither kept nor passed on. The recorder lives as a plain member of its
    // test rig, so a Release from the renderer must not destroy it or the inner device.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // One line per logged call, oldest first, for example "SetStreamSource 0 <address> 0 12" for
    // stream 0 with offset 0 and stride 12. It grows until a test clears it.
    std::vector<std::string> log;
    // Turning this off stops the lines but not the forwarding, so the inner device's state stays
    // in step while nothing is noted.
    bool recording = true;

    HRESULT TestCooperativeLevel() override { return mInner->TestCooperativeLevel(); }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override { return mInner->Reset(parameters); }
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override { return mInner->Present(source, dest, overrideWindow, dirtyRegion); }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return mInner->GetDeviceCaps(caps); }
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override { return mInner->GetDisplayMode(swapChain, mode); }
    HRESULT BeginScene() override { return mInner->BeginScene(); }
    HRESULT EndScene() override { return mInner->EndScene(); }
    HRESULT Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override { return mInner->Clear(rectCount, rects, flags, colour, z, stencil); }
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override { return mInner->GetBackBuffer(swapChain, index, type, surface); }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override { return mInner->GetDepthStencilSurface(surface); }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override { return mInner->GetRenderTarget(index, surface); }
    // Target, depth surface, viewport and scissor changes go through without a line, so a test
    // that compares the whole log does not have to allow for them.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override { return mInner->SetRenderTarget(index, surface); }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override { return mInner->SetDepthStencilSurface(surface); }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override { return mInner->SetViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return mInner->GetViewport(viewport); }
    HRESULT SetScissorRect(const RECT* rect) override { return mInner->SetScissorRect(rect); }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override { return mInner->StretchRect(source, sourceRect, dest, destRect, filter); }
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override { return mInner->GetRenderTargetData(renderTarget, dest); }
    // The line is written before the call goes on, so it appears whether or not the inner device
    // accepts the value. Repeated sets of the same value are logged again each time, which lets a
    // test see whether a state cache held one back.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        DrawLogCall("SetRenderState", state, value);
        return mInner->SetRenderState(state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override { return mInner->GetRenderState(state, value); }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        DrawLogCall("SetSamplerState", sampler, type, value);
        return mInner->SetSamplerState(sampler, type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override { return mInner->GetSamplerState(sampler, type, value); }
    // The texture is logged by address. Unbinding a sampler with a null pointer therefore ends the
    // line in 0, as in "SetTexture 3 0".
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override
    {
        DrawLogCall("SetTexture", sampler, texture);
        return mInner->SetTexture(sampler, texture);
    }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override { return mInner->CreateVertexShader(function, shader); }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override { return mInner->CreatePixelShader(function, shader); }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        DrawLogCall("SetVertexShader", shader);
        return mInner->SetVertexShader(shader);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        DrawLogCall("SetPixelShader", shader);
        return mInner->SetPixelShader(shader);
    }
    // The log takes the address of the data and the register count, not the floats. Two uploads
    // from the same buffer read alike even if its contents changed in between, and equal values
    // from two buffers read differently.
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) override
    {
        DrawLogCall("SetVertexShaderConstantF", startRegister, data, count);
        return mInner->SetVertexShaderConstantF(startRegister, data, count);
    }
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) override
    {
        DrawLogCall("SetPixelShaderConstantF", startRegister, data, count);
        return mInner->SetPixelShaderConstantF(startRegister, data, count);
    }
    HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* data, UINT count) override { return mInner->SetVertexShaderConstantB(startRegister, data, count); }
    HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* data, UINT count) override { return mInner->SetPixelShaderConstantB(startRegister, data, count); }
    // Creating a declaration leaves no line; binding one does. Test effects can thus make their
    // declarations at any time without disturbing a count of state changes.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override { return mInner->CreateVertexDeclaration(elements, decl); }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override
    {
        DrawLogCall("SetVertexDeclaration", decl);
        return mInner->SetVertexDeclaration(decl);
    }
    HRESULT SetFVF(DWORD fvf) override { return mInner->SetFVF(fvf); }
    HRESULT SetClipPlane(DWORD index, const float* plane) override { return mInner->SetClipPlane(index, plane); }
    HRESULT GetClipPlane(DWORD index, float* plane) override { return mInner->GetClipPlane(index, plane); }
    // The buffer goes in as an address, so lines can be compared within one run but not with text
    // saved from another. The stream number comes first, which lets a test match on the prefix
    // "SetStreamSource 0 ".
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        DrawLogCall("SetStreamSource", stream, buffer, offset, stride);
        return mInner->SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override { return mInner->SetStreamSourceFreq(stream, setting); }
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override
    {
        DrawLogCall("SetIndices", indices);
        return mInner->SetIndices(indices);
    }
    // Non-indexed draws and the two draws from user memory are forwarded without a line; among the
    // draw calls the log shows DrawIndexedPrimitive alone.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override { return mInner->DrawPrimitive(type, startVertex, primitiveCount); }
    // The six numbers follow in the parameter order: type, base vertex, lowest vertex, vertex
    // count, start index, primitive count. DrawPathStartIndices reads them back by position, so a
    // change of order here has to be made there too. The base vertex is signed and may print with
    // a minus.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex, UINT numVertices, UINT startIndex, UINT primitiveCount) override
    {
        DrawLogCall("DrawIndexedPrimitive", type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
        return mInner->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override { return mInner->DrawPrimitiveUP(type, primitiveCount, vertices, stride); }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount, const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) override { return mInner->DrawIndexedPrimitiveUP(type, minVertexIndex, numVertices, primitiveCount, indices, indexFormat, vertices, stride); }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) override { return mInner->CreateTexture(width, height, levels, usage, format, pool, texture); }
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture) override { return mInner->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture); }
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture) override { return mInner->CreateCubeTexture(edge, levels, usage, format, pool, texture); }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer) override { return mInner->CreateVertexBuffer(length, usage, fvf, pool, buffer); }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer) override { return mInner->CreateIndexBuffer(length, usage, format, pool, buffer); }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL lockable, IDirect3DSurface9** surface) override { return mInner->CreateRenderTarget(width, height, format, multiSample, quality, lockable, surface); }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard, IDirect3DSurface9** surface) override { return mInner->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface); }
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface) override { return mInner->CreateOffscreenPlainSurface(width, height, format, pool, surface); }
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override { return mInner->CreateQuery(type, query); }
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override { mInner->SetGammaRamp(swapChain, flags, ramp); }
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override { mInner->GetGammaRamp(swapChain, ramp); }

private:
    // Turns one argument into text. Pointers become their address as a number, so that a character
    // or interface pointer is never followed; enums are widened to a signed integer, which also
    // works for scoped enums that have no stream operator; the rest prints as the stream prints
    // it.
    template <typename T>
    static std::string DrawLogValue(T v)
    {
        std::ostringstream s;
        if constexpr (std::is_pointer_v<T>)
            s << reinterpret_cast<uintptr_t>(v);
        else if constexpr (std::is_enum_v<T>)
            s << static_cast<int64_t>(v);
        else
            s << v;
        return s.str();
    }
    // Builds the line by a fold over the comma operator, which runs left to right, so the
    // arguments keep their order. A space goes before each one: ("SetSamplerState", 2, 5, 1) gives
    // "SetSamplerState 2 5 1". That space after the name also lets a search for "SetVertexShader "
    // pass over "SetVertexShaderConstantF".
    template <typename... A>
    void DrawLogCall(const char* name, A... args)
    {
        if (!recording)
            return;
        std::string line = name;
        ((line += " " + DrawLogValue(args)), ...);
        log.push_back(line);
    }

    // Not owned and not checked for null; the forwarding methods call straight through it.
    IDirect3DDevice9* mInner;
};

} // namespace drawtest
