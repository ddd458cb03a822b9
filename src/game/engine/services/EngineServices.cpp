/*
 * Offers three small calls for the frame and for start-up that go straight to the audio and
 * renderer seams and keep no state here.
 */
#include "game/engine/services/EngineServices.h"

#include "game/audio/public/IAudio.h"
#include "game/engine/frame/FrameTick.h"
#include "game/render/public/IRenderer.h"

#include <cstdio>
#include <initializer_list>

void AddSoundFrameTime()
{
    if (Seam<IAudio>::Get().SoundSystemExists())
        Seam<IAudio>::Get().UpdateSound(FrameTime());
}

void ResetRenderSlots()
{
    uint32_t* slots = Seam<IRenderer>::Get().GetRenderSlots();
    if (slots == nullptr)
        return;
    for (uint32_t i = 0; i < kRenderSlotCount; ++i)
        slots[i] = kRenderSlotResetValue;
}

int LoadEffectLibraries()
{
    IRenderer& renderer = Seam<IRenderer>::Get();
    renderer.PrepareShaderLibrary();
    const char* folder = renderer.GetShaderCapability() == 3 ? "effects/sm3/" : "effects/sm2/";
    int loaded = 0;
    for (const char* file : {"TextureTypesLibrary.bin", "UsagesLibrary.bin", "EffectsLibrary.bin"}) {
        char path[64];
        // The longest path, "effects/sm3/TextureTypesLibrary.bin", has 35 characters and fits the
        // buffer.
        std::snprintf(path, sizeof path, "%s%s", folder, file);
        // A library that fails to load does not stop the others, so the result ranges from 0 to 3.
        loaded += renderer.LoadEffectLibrary(path) ? 1 : 0;
    }
    return loaded;
}
