#include "game/render/device/particles/RendererParticleEffect.h"

#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/AcidEmitter.h"

namespace {

class RendererParticleEffect final : public IParticleEffect {
public:
    RendererParticleEffect(AcidEffect* effect, bool oneShot) : mEffect(effect), mOneShot(oneShot)
    {
        mEffect->user = this;
        mEffect->destroyCallback = &Gone;
    }
    ~RendererParticleEffect() override
    {
        if (mEffect != nullptr) {
            // Let go of the effect: a one-shot runs on by itself, any other goes with its holder.
            mEffect->user = nullptr;
            mEffect->destroyCallback = nullptr;
            if (!mOneShot) {
                mEffect->Stop();
                AcidEffectManager::Get().Destroy(mEffect);
            }
            mEffect = nullptr;
        }
    }

    void SetDestroyCallback(DestroyCallback callback, void* user) override
    {
        mCallback = callback;
        mUser = user;
    }
    bool IsEmitting() const override { return mEffect != nullptr && (mEffect->flags & AcidEffect::kActive) != 0; }
    void Start() override
    {
        if (mEffect != nullptr)
            mEffect->Start();
    }
    void Stop() override
    {
        if (mEffect != nullptr)
            mEffect->Stop();
    }
    void Place(const bMatrix4& m, bool streak) override
    {
        if (mEffect == nullptr)
            return;
        const float values[16] = {m.v0.x, m.v0.y, m.v0.z, m.v0.w, m.v1.x, m.v1.y, m.v1.z, m.v1.w,
                                  m.v2.x, m.v2.y, m.v2.z, m.v2.w, m.v3.x, m.v3.y, m.v3.z, m.v3.w};
        const bVector3 before = mEffect->Position();
        for (int i = 0; i < 16; ++i)
            mEffect->matrix[i] = values[i];
        // With a streak the emitters fill the path from the old place to the new one; without,
        // the effect starts afresh where it is put.
        mEffect->previousPosition = streak ? before : mEffect->Position();
    }
    void SetVelocity(const bVector3& velocity) override
    {
        if (mEffect != nullptr)
            mEffect->SetVelocity(velocity);
    }
    void SetIntensity(float intensity) override
    {
        if (mEffect != nullptr)
            mEffect->scale = intensity;
    }
    // The particle frame advances every live effect once a frame; nothing more here.
    void Advance(float) override {}
    void SetUserValue(const bVector4& value) override
    {
        if (mEffect != nullptr)
            mEffect->SetTint(value);
    }
    void EnableAllEmitters() override
    {
        if (mEffect == nullptr)
            return;
        for (AcidEmitter* e = mEffect->emitterHead; e != nullptr; e = e->next)
            e->flags |= AcidEmitter::kFlagActive;
        mEffect->flags |= AcidEffect::kActive;
    }
    void Release() override { delete this; }

private:
    static void Gone(void* user, AcidEffect* effect)
    {
        auto* self = static_cast<RendererParticleEffect*>(user);
        if (self == nullptr || self->mEffect != effect)
            return;
        self->mEffect = nullptr;
        // A holder told of the end by its callback is gone with its effect (its owner forgets it
        // and releases it no more); one without a callback waits for its release.
        if (self->mCallback != nullptr) {
            self->mCallback(self->mUser);
            delete self;
        }
    }

    AcidEffect* mEffect = nullptr;
    bool mOneShot = false;
    DestroyCallback mCallback = nullptr;
    void* mUser = nullptr;
};

} // namespace

IParticleEffect* eCreateRendererParticleEffect(uint32_t effectKey, uint32_t flags)
{
    AcidEffect* effect = AcidEffectManager::Get().CreateByKey(effectKey, flags, true);
    if (effect == nullptr)
        return nullptr;
    effect->previousPosition = effect->Position();
    return new RendererParticleEffect(effect, (flags & AcidEmitter::kFlagOneShot) != 0);
}
