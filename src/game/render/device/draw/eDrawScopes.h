#pragma once
// Sending a draw's parameter values to the shaders it draws with: every parameter bound in the
// draw's scopes whose name the vertex or the pixel shader's constant table carries goes to the
// registers the table gives, at most as many registers as the parameter has (the table may name
// fewer). Vectors and floats only; the pixel shader's textures are bound with its samplers
// (BindPixelStage). The values go through the scope constant sink (assets/cParamScope.h), the
// device's unless a test installs another. Called on the thread that draws (the device's); what is
// learnt of a shader's constant table is kept per thread.
#include <cstddef>
#include <cstdint>

struct cParameterScope;
struct cVertexShader;
struct cPixelShader;
struct cEffectPass;
struct eMaterialContext;

// Sends the scopes in order (null entries skipped), so that a parameter bound in several scopes
// ends with the value of the last. The layout binder's cache is reset (these registers are not
// in it).
void eBindParameterScopes(const cParameterScope* const* scopes, size_t count, const cVertexShader* vertex,
                          const cPixelShader* pixel);

// The scopes of a material's draw, bound through the layout binder (cScopeSet::Bind) and the
// draws' binding cache: the global scope of the current frame slot first (the frame's sun, fog
// and shadow values; its constants only), then the material's parameter block (the context's
// static block: the values its collection in the attribute database gives), then the context's
// slots 3, 2, 1 and 0, so the draw's own values win over the material's and the material's over
// the frame's. The name scopes go in as the layout scopes their owners wrote (a copy in the
// schema's binding layout for a scope made without one). The
// textures are the scopes' samplers; a sampler of the pixel shader that no scope binds takes the
// mesh entry's texture of its name (eBindSamplerFallbacks), and the stages the shader does not
// read are emptied. A draw of more than four scopes, of a shader without a slot, or without frame
// memory for its copies is bound by name instead (as eBindParameterScopes does, every sampler by
// name). Nothing without a pass or a device.
void eBindDrawScopes(const eMaterialContext* context, const cEffectPass* pass);
// The same for a draw that has one scope of its own (the user draws, sprites, screen effects): the
// frame's global scope (its constants) and the scope, the scope's values winning, as one set
// through the binder. With `samplers` the scope's samplers (texture infos) are bound with it and
// `stages` receives the stages they took; without, its samplers are the caller's to bind (device
// textures). False when the set could not be bound (the same cases as above): the constants then
// went by name and no sampler was bound.
bool eBindPassScope(const cParameterScope* scope, const cEffectPass* pass, bool samplers, uint32_t* stages);

// How the draws' scopes went to the shaders since start: as scope sets through the binder, or by
// name (the ways out above), and how many name scopes went into sets as copies laid out for the
// draw (scopes whose owners wrote no layout scope of the layout the draw binds). Counted on the
// thread that draws.
struct eScopeBindStats {
    uint64_t sets = 0;
    uint64_t byName = 0;
    uint64_t copiedScopes = 0;
};
eScopeBindStats eGetScopeBindStats();
