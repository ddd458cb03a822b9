/*
 * Gives scripts an object that turns an export name into a sound handle and asks the host to play
 * it. Construct finds the movie through the clip whose script is running, AttachSound searches
 * that movie's exports and keeps the handle and name, and Start passes both on. Start therefore
 * does nothing until an attach has succeeded. The function values are cached in one static table
 * shared by the Sound objects, until ReleaseNatives drops them.
 */
#include "packages/mox/script/MoxSound.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"

#include <strings.h>

namespace {

struct Method {
    const char* name;
    MoxNativeFn fn;
};

const Method kMethods[] = {
    {"attachSound", &MoxSound::AttachSound},
    {"start", &MoxSound::Start},
    {"stop", &MoxSound::Stop},
};

// Entry i caches the function value of kMethods[i], so both tables need the same length.
MoxNativeFunction* sMethods[3] = {};

MoxSound* AsSound(MoxValue* self)
{
    return self && self->isSound() ? static_cast<MoxSound*>(self) : nullptr;
}

MoxAnimation* MovieOf(MoxValue* context)
{
    // Any step may yield null; a null movie just leaves AttachSound with no exports to search.
    MoxCIH* h = context && context->getVtblIndex() == MoxVFT_CharacterInstHandle ? dynamic_cast<MoxCIH*>(context)
                                                                                 : nullptr;
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    MoxCharacter* c = inst ? inst->GetCharacter() : nullptr;
    return c ? c->pImage : nullptr;
}

} // namespace

MoxSound::MoxSound(MoxAnimation* movie) : MoxObject(MoxVFT_Sound, 8), mpMovie(movie) {}

MoxSound* MoxSound::Construct(MoxValue* context) { return new MoxSound(MovieOf(context)); }

MoxValue* MoxSound::GetMember(const QvString& name)
{
    for (size_t i = 0; i < sizeof kMethods / sizeof kMethods[0]; ++i)
        if (name == kMethods[i].name)
            return MoxCachedMethod(sMethods[i], kMethods[i].fn);
    return MoxObject::GetMember(name);
}

void MoxSound::ReleaseNatives()
{
    for (MoxNativeFunction*& slot : sMethods)
        MoxReleaseCachedMethod(slot);
}

MoxValue* MoxSound::AttachSound(MoxValue* self, int32_t argc)
{
    MoxSound* s = AsSound(self);
    if (!s)
        return MoxValue::GetUndefined();
    QvString name;
    MoxValue* a = gMoxActionInterpreter.Arg(0, argc);
    MoxValue::ToString(a ? a : MoxValue::GetUndefined(), name);
    MoxAnimation* movie = s->mpMovie;
    for (uint32_t i = 0; movie && i < movie->nExports; ++i) {
        const MoxExport& e = movie->aExports[i];
        if (!e.pName || strcasecmp(e.pName, name.CStr()) != 0)
            continue;
        // Negative export IDs are looked up by magnitude: -12 finds character 12.
        MoxCharacter* c = movie->GetCharacter(e.nID < 0 ? -e.nID : e.nID);
        if (c && c->eType == MoxCharacterType_Sound) {
            s->mpSound = c->sound.zID;
            // Borrowed from the movie's export table, not copied.
            s->mpLinkageName = e.pName;
        }
        // The first matching name ends the search; if it is no sound, the earlier attachment
        // stays.
        break;
    }
    return MoxValue::GetUndefined();
}

MoxValue* MoxSound::Start(MoxValue* self, int32_t)
{
    MoxSound* s = AsSound(self);
    if (s && s->mpLinkageName && gMoxFuncs.pfnStartSound)
        gMoxFuncs.pfnStartSound(s->mpSound, s->mpLinkageName);
    return MoxValue::GetUndefined();
}

MoxValue* MoxSound::Stop(MoxValue* self, int32_t)
{
    if (AsSound(self))
        MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
    return MoxValue::GetUndefined();
}

void MoxRegisterSoundKinds() { MoxSetKindSize(MoxVFT_Sound, sizeof(MoxSound)); }
