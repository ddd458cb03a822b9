/*
 * Looks the debug name up in the bound record at each call.
 */
#include "game/gameplay/map/GCareerElement.h"

const char* GCareerElement::GetDebugName() const { return mRecord.GetText(kDebugNameKey); }
