// The UI package reader on arbitrary images: never a read outside the image, and every accepted
// package plays each of its scripts to the end and draws without touching anything outside its
// objects, and measures every object.
// fuzz least_cov: 690
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/frontend/hud/FEPackage.h"
#include "game/frontend/hud/FEngObjects.h"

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
    for (FEObject& object : package.objects) {
        if (object.text.Length() > FEString::kMaxLength || object.text.Length() >= object.capacity)
            __builtin_trap();
        // The measures walk the group trees the package linked.
        FERect rect;
        float x = 0.0f, y = 0.0f;
        FEngGetScreenRect(&object, rect);
        FEngGetTopLeft(&object, x, y);
        FEngGetBottomRight(&object, x, y);
        FEngGetSize(&object, x, y);
        FEngIsPointInside(x, y, &object);
    }
    return 0;
}
