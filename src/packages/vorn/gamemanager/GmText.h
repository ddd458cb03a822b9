#pragma once
// Small helpers the game manager's files share: a bounded text copy into a fixed field and a
// fresh attribute map sized by the title's limits for one attribute set.
#include "packages/vorn/gamemanager/GameManager.h"

#include <cstddef>

namespace Vorn {
namespace gm {

// Copies at most `room` - 1 characters of `text` (null: none) into `out`, which is zero-filled first.
void CopyText(char* out, size_t room, const char* text);
// A new attribute map with the title's limits for `set`; null before the title parameters exist.
AttributeMap* MakeAttributeMap(GameManagerParameters::AttribSet set);

} // namespace gm
} // namespace Vorn
