#pragma once
// The renderer's particle effects as the world's effects hold them (IParticleEffect): a holder
// of one live AcidEffect of the manager, made from the effect data of a particle-effect key.
// The holder follows the effect's life: when the manager destroys the effect (its emitters have
// all finished, or it was evicted) the holder's destroy callback runs and the holder is deleted
// (its owner forgets it); a holder without a callback stays, empty, until it is released.
// A released holder of a one-shot effect lets the effect run on until it ends by itself; any
// other released holder stops and destroys its effect.
#include "game/render/public/IRenderer.h"

#include <cstdint>

// A new holder of an effect made from the effect data `effectKey` with the kind flags, or null
// when no such effect data is registered or the manager refuses the effect.
IParticleEffect* eCreateRendererParticleEffect(uint32_t effectKey, uint32_t flags);
