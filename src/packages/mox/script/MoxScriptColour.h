#pragma once
// Script Color objects: they read and write the colour transform of one target clip (a sprite,
// a movie's root clip or a dynamic text field). Their four method names match in any letter case.
#include "packages/mox/script/MoxObject.h"

class MoxScriptColour : public MoxObject {
public:
    // Keeps `target` (counted) when it is a handle of a sprite, a movie root or a dynamic text;
    // anything else leaves the object without a target.
    explicit MoxScriptColour(MoxValue* target);
    // `new Color(target)`: a text names the target as a path from `context`.
    static MoxScriptColour* Construct(MoxValue* context, int32_t argc);

    MoxValue* GetMember(const QvString& name) override;
    void DestroyGCPointers() override;
    void MarkReferences() override;
    static void ReleaseNatives();

    MoxValue* GetTarget() const { return mpTarget; }

    static MoxValue* SetRGB(MoxValue* self, int32_t argc);
    static MoxValue* GetRGB(MoxValue* self, int32_t argc);
    static MoxValue* SetTransform(MoxValue* self, int32_t argc);
    static MoxValue* GetTransform(MoxValue* self, int32_t argc);

private:
    MoxValue* mpTarget = nullptr;
};

void MoxRegisterColourKinds();
