/*
 * Gives each test its own null Direct3D object and a 640x480 windowed device, which the destructor
 * releases in reverse order of creation. Creation is not checked in the constructor, so a test has
 * to assert Ok() before it uses the device.
 */
#pragma once
// A null Direct3D device for the resource tests, released at the end of the test, with the
// validation error count it started with.
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

struct eResourceTestDevice {
    host::d3d9::IDirect3D9* d3d = nullptr;
    host::d3d9::IDirect3DDevice9* device = nullptr;
    host::d3d9::NullDeviceControl* control = nullptr;
    uint64_t errorsAtStart = 0;

    eResourceTestDevice()
    {
        using namespace host::d3d9;
        d3d = CreateNullDirect3D(DefaultNullScript());
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
        control = NullControl(device);
        // The error count is kept outside this object, so a starting value is subtracted and only
        // the test's own errors are seen.
        errorsAtStart = control ? control->ValidationErrors() : 0;
    }
    ~eResourceTestDevice()
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    bool Ok() const { return device && control; }
    // Returns 0 without a control object, so a zero means something only after Ok() has held.
    uint64_t NewErrors() const { return control ? control->ValidationErrors() - errorsAtStart : 0; }
};
