/*
 * Draws a text label in the world, centred on a placement matrix, and plugs that drawing into the
 * car renderer as its text hook. The label's axes are scaled, its origin is moved back by half the
 * text's size, and the font manager draws from there.
 */
#include "game/frontend/framework/FECarNameLabels.h"

#include "game/core/math/bMatrix.h"
#include "game/frontend/framework/FontManager.h"
#include "game/render/cars/CarRenderInfo.h"

namespace {

void DrawCarNameText(eView* view, uint32_t fontKey, const char* text, const bMatrix4& placement, float scale,
                     uint32_t colour)
{
    (void)view;
    FEDrawCarNameLabel(fontKey, text, placement, scale, colour);
}

} // namespace

int FEDrawCarNameLabel(uint32_t fontKey, const char* text, const bMatrix4& placement, float scale, uint32_t colour)
{
    const FontManager& fonts = FontManager::Get();
    const FEFont* font = fonts.FindFont(fontKey);
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (font == nullptr || text == nullptr || !(scale > 0.0f))
        return 0;
    const float right[3] = {placement.v0.x * scale, placement.v0.y * scale, placement.v0.z * scale};
    const float up[3] = {placement.v1.x * scale, placement.v1.y * scale, placement.v1.z * scale};
    // Centred on the label's place: half the text's width back along the side axis, half the line
    // height down.
    const float halfWidth = 0.5f * fonts.TextWidth(font, text, 1.0f);
    // Measured at scale 1 because the axes already carry the scale. With unit axes, a text 10 wide
    // and 2 high at scale 0.1 moves its origin by 0.5 and 0.1.
    const float halfHeight = 0.5f * fonts.TextHeight(font, 1.0f);
    float origin[3] = {placement.v3.x, placement.v3.y, placement.v3.z};
    for (int k = 0; k < 3; ++k)
        origin[k] -= right[k] * halfWidth + up[k] * halfHeight;
    // The alpha byte moves from the bottom to the top: 0x11223344 becomes 0x44112233.
    return fonts.DrawText3D(font, text, origin, right, up, FECarLabelColour(colour));
}

void FEInstallCarNameLabels()
{
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    hooks.drawText = &DrawCarNameText;
    SetCarRenderDrawHooks(hooks);
}
