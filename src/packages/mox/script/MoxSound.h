#pragma once
// Script Sound objects: `new Sound` in a clip's script picks its sounds from the exports of that
// clip's movie; attachSound chooses one by export name (letter case ignored) and start asks the
// host to play it. Member names match exactly.
#include "packages/mox/script/MoxObject.h"

class MoxAnimation;

class MoxSound : public MoxObject {
public:
    // `new Sound` made in the script of `context` (the movie is the one holding its clip's
    // character; none outside a clip).
    static MoxSound* Construct(MoxValue* context);

    MoxValue* GetMember(const QvString& name) override;
    static void ReleaseNatives();

    void* GetSoundHandle() const { return mpSound; }
    const char* GetLinkageName() const { return mpLinkageName; }

    static MoxValue* AttachSound(MoxValue* self, int32_t argc);
    static MoxValue* Start(MoxValue* self, int32_t argc);
    static MoxValue* Stop(MoxValue* self, int32_t argc);

private:
    explicit MoxSound(MoxAnimation* movie);

    MoxAnimation* mpMovie = nullptr; // not counted: the movie outlives its clips' scripts
    void* mpSound = nullptr;
    const char* mpLinkageName = nullptr;
};

void MoxRegisterSoundKinds();
