#pragma once
// LoadVars: an object whose own properties are sent to the host as form text and replaced by
// the variables the host loads. Every transfer is a synchronous host call.
#include "packages/mox/script/MoxObject.h"

class MoxLoadVars : public MoxObject {
public:
    MoxLoadVars();
    static MoxLoadVars* Create() { return new MoxLoadVars(); }

    // The methods and the properties loaded and contentType (exact names).
    MoxValue* GetMember(const QvString& name) override;
    bool IsLoaded() const { return mnLoaded != 0; }

    static void ReleaseNatives();

    static MoxValue* Load(MoxValue* self, int32_t argc);
    static MoxValue* Send(MoxValue* self, int32_t argc);
    static MoxValue* SendAndLoad(MoxValue* self, int32_t argc);
    static MoxValue* GetBytesTotal(MoxValue* self, int32_t argc);
    static MoxValue* GetBytesLoaded(MoxValue* self, int32_t argc);
    static MoxValue* ToStringMethod(MoxValue* self, int32_t argc);

private:
    // Removes every own property (the prototype links stay).
    void ClearVariables();

    int32_t mnLoaded = 0;
};
