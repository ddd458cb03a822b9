/*
 * Keeps non-owning pointers to the registered HUDs, so a HUD must be unregistered before it is
 * destroyed.
 */
#include "game/engine/stages/HudHooks.h"

#include <algorithm>
#include <vector>

namespace FlowHooks {
namespace {

std::vector<IHud*>& Huds()
{
    // Built on first use, so registration works even during static initialization.
    static std::vector<IHud*> huds;
    return huds;
}

} // namespace

void RegisterHud(IHud* hud)
{
    if (hud != nullptr && std::find(Huds().begin(), Huds().end(), hud) == Huds().end())
        Huds().push_back(hud);
}

void UnregisterHud(IHud* hud)
{
    std::erase(Huds(), hud);
}

std::size_t HudCount()
{
    return Huds().size();
}

IHud* HudAt(std::size_t index)
{
    return index < Huds().size() ? Huds()[index] : nullptr;
}

} // namespace FlowHooks
