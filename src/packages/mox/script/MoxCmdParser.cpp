/*
 * Lets the members go first, then deletes the object itself.
 */
#include "packages/mox/script/MoxCmdParser.h"

void MoxCmdParser::Destroy()
{
    DestroyGCPointers();
    delete this;
}
