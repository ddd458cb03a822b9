/*
 * Posts a localised HUD message for one local player, dropping it without a report when the HUD is
 * hidden or a needed object is absent.
 */
#include "game/engine/events/targets/HudInterfaces.h"

#include "game/engine/events/targets/FrontEndInterfaces.h"

void ShowPlayerFlasher(uint32_t textKey, uint32_t icon, uint32_t tag, IPlayer* player, int flag)
{
    (void)flag;
    if (player == nullptr || !player->IsLocal())
        return;
    UCOM::Object* hudObject = player->GetHud();
    IHud* hud = hudObject != nullptr ? FindOn<IHud>(hudObject) : nullptr;
    IFlasherEvents* flashers = IFlasherEvents::Get();
    if (hud == nullptr || !hud->IsShowing() || flashers == nullptr)
        return;
    // A missing string does not stop the post: FELocalize then gives "", so the event goes out
    // with empty text.
    flashers->PostFlasherGeneric(player->GetPlayerIndex(), FELocalize(textKey), 1, icon, 1, 1, tag);
}
