#pragma once
// The HUD system behind Seam<IHudSystem>: it makes and deletes the players' HUDs (FEngHud). It is
// installed at program start.
#include "game/frontend/hud/IHudSystem.h"

class HudSystem final : public IHudSystem {
public:
    UCOM::Object* CreatePlayerHud(int type, const char* package, IPlayer* player, int playerIndex) override;
    void DestroyPlayerHud(UCOM::Object* hud) override;
    // HUDs made and deleted so far.
    int GetMadeCount() const { return mMade; }
    int GetLiveCount() const { return mMade - mDestroyed; }

    static void Install();

private:
    int mMade = 0;
    int mDestroyed = 0;
};
