#pragma once
// A 640 x 480 windowed device on the null Direct3D for the renderer's benchmarks: the device the
// code under measurement draws to, released with the object.
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

struct BenchNullDevice {
    host::d3d9::IDirect3D9* d3d = host::d3d9::CreateNullDirect3D(host::d3d9::DefaultNullScript());
    host::d3d9::IDirect3DDevice9* device = nullptr;
    BenchNullDevice()
    {
        using namespace host::d3d9;
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    }
    ~BenchNullDevice()
    {
        if (device)
            device->Release();
        d3d->Release();
    }
    BenchNullDevice(const BenchNullDevice&) = delete;
    BenchNullDevice& operator=(const BenchNullDevice&) = delete;
};
