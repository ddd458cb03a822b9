/*
 * Gives each effect pass a serial number and a name, and turns state names into handles held by
 * the pass, acquired from the current state manager's stores. The state manager must therefore
 * exist before the state setters are called.
 */
#include "game/render/device/states/cEffectPass.h"

#include "game/render/device/states/cStateManager.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint32_t> gPassSerial{0};

// The bounded copy of a state name the effect loader hands over.
void CopyStateName(char (&buffer)[cEffectPass::kStateNameSize], const char* text)
{
    const size_t n = text ? strnlen(text, cEffectPass::kStateNameSize - 1) : 0;
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

// False means only that there was no store, and the slot then keeps its old handle. Whether the
// name was found is not reported.
template <class Store>
bool HoldByName(Store* store, typename Store::cAssetHandle& slot, const char* stateName)
{
    if (store == nullptr)
        return false;
    char name[cEffectPass::kStateNameSize];
    CopyStateName(name, stateName);
    typename Store::cAssetHandle temporary;
    slot = store->AcquireByName(temporary, name);
    return true;
}

} // namespace

// fetch_add returns the value before the increment, so the first pass gets 0. Relaxed order is
// enough because only distinct numbers matter.
cEffectPass::cEffectPass() : serial(gPassSerial.fetch_add(1, std::memory_order_relaxed)) {}

void cEffectPass::SetName(const char* text)
{
    const size_t n = text ? strnlen(text, kNameSize - 1) : 0;
    if (n)
        std::memcpy(name, text, n);
    name[n] = 0;
}

bool cEffectPass::SetDepthStencilName(const char* stateName)
{
    cStateManager* m = eGetStateManager();
    return m && HoldByName(m->DepthStencilStore(), depthStencil, stateName);
}

bool cEffectPass::SetBlendName(const char* stateName)
{
    cStateManager* m = eGetStateManager();
    return m && HoldByName(m->BlendStore(), blend, stateName);
}

bool cEffectPass::SetRasterizerName(const char* stateName)
{
    cStateManager* m = eGetStateManager();
    return m && HoldByName(m->RasterizerStore(), rasterizer, stateName);
}
