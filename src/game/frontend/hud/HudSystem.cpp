#include "game/frontend/hud/HudSystem.h"

#include "game/engine/Seam.h"
#include "game/frontend/hud/FEngHud.h"

UCOM::Object* HudSystem::CreatePlayerHud(int type, const char* package, IPlayer* player, int playerIndex)
{
    (void)package;
    ++mMade;
    return new FEngHud(type, player, playerIndex);
}

void HudSystem::DestroyPlayerHud(UCOM::Object* hud)
{
    if (hud == nullptr)
        return;
    ++mDestroyed;
    delete static_cast<FEngHud*>(hud);
}

void HudSystem::Install()
{
    static HudSystem system;
    Seam<IHudSystem>::Install(&system);
}
