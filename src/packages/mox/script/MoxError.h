#pragma once
// Error: an object with a message and a name ("Error" unless given).
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/string/QvString.h"

class MoxError : public MoxObject {
public:
    MoxError();
    // `new Error` with argc arguments on the interpreter's stack: exactly one sets the message.
    static MoxError* Construct(int32_t argc);

    // message, name (new strings) and toString (exact names).
    MoxValue* GetMember(const QvString& name) override;
    // message and name take the value's text; every other name is not handled.
    bool SetMember(const QvString& name, MoxValue* value) override;
    void DestroyGCPointers() override;

    const QvString& GetMessage() const { return mMessage; }
    const QvString& GetName() const { return mName; }

    static void ReleaseNatives();
    static MoxValue* ToStringMethod(MoxValue* self, int32_t argc);

private:
    QvString mMessage;
    QvString mName;
};
