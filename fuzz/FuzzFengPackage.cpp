// The UI package reader on arbitrary images: never a read outside the image, and every accepted
// package plays each of its scripts to the end and draws without touching anything outside its
// objects.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/frontend/hud/FEPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FEPackage package;
    package.name = "Fuzz.fng";
    if (package.Read(data, size) != FEPackageResult::Ok)
        return 0;
    for (const FEScript& script : package.scripts)
        package.PlayScript(script.nameHash);
    for (int step = 0; step < 8; ++step)
        package.Update(0.25f);
    std::string dump;
    package.Draw(&dump);
    for (FEObject& object : package.objects)
        if (object.text.Length() > FEString::kMaxLength)
            __builtin_trap();
    return 0;
}
