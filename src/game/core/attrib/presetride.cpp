/*
 * Resolves a preset's car reference: the attribute must be valid, big enough for a RefSpec and
 * have an element 0, otherwise DefaultData supplies the result.
 */
#include "game/core/attrib/presetride.h"

#include "game/core/attrib/AttribMemory.h"

namespace Attrib::Gen {

const RefSpec* presetride::GetCarReference() const
{
    const Attribute reference = Get(kCarReferenceKey);
    if (reference.IsValid() && reference.GetTypeDesc().GetSize() >= sizeof(RefSpec))
        if (const void* element = reference.GetElementPointer(0))
            return static_cast<const RefSpec*>(element);
    return static_cast<const RefSpec*>(DefaultData(sizeof(RefSpec)));
}

} // namespace Attrib::Gen
