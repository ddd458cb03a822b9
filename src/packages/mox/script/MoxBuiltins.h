#pragma once
// The built-in classes as the shared object code sees them: their kinds' sizes, their method
// caches' release, and the few entry points the shared code calls.
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxDate.h"
#include "packages/mox/script/MoxError.h"
#include "packages/mox/script/MoxLoadVars.h"
#include "packages/mox/script/MoxMathObject.h"
#include "packages/mox/script/MoxScriptColour.h"
#include "packages/mox/script/MoxSound.h"
#include "packages/mox/script/MoxTextFormat.h"
#include "packages/mox/script/MoxXml.h"

// Releases every built-in class's method caches (shutdown and reset).
void MoxReleaseBuiltinMethods();
// Registers the object sizes of the built-in classes' kinds.
void MoxRegisterBuiltinKindSizes();
// Kind sizes and texts of LoadVars and Error.
void MoxRegisterMiscKinds();
// Element i of an array value (undefined beyond it), or null when the value is not an array.
MoxValue* MoxArrayElement(MoxValue* array, int32_t i);
