#pragma once
// The single render-globals object, created once during start-up in 224 bytes of pool 0.
constexpr unsigned kRenderGlobalsSize = 224;

// Allocates the block and has the renderer construct the object in it; the address is kept (null
// when the allocation failed). A second call returns the existing object.
void* CreateRenderGlobals();
void* GetRenderGlobals();
