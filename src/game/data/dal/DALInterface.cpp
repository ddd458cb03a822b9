/*
 * Supplies the default answer for each call of the data-access interface, plus a bounded string
 * copy. A derived interface overrides just the calls it answers; the rest fall through to these
 * bodies, which refuse value calls without touching the output.
 */
#include "game/data/dal/DALInterface.h"

#include "game/data/dal/DLCommandObject.h"

#include <cstring>

// Availability defaults to true although value reads fail, so a true answer here does not mean
// that an id has a value.
bool DALInterface::IsAvailable(int32_t, int32_t, int32_t, int32_t) { return true; }
void DALInterface::IdHook1(int32_t) {}
void DALInterface::IdHook2(int32_t) {}
bool DALInterface::GetFloat(int32_t, float*, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::SetFloat(int32_t, float, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::AddFloat(int32_t, float, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::AddFloat2(int32_t, float, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::GetInt(int32_t, int32_t*, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::SetInt(int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::AddInt(int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::AddInt2(int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::GetString(int32_t, char*, int32_t, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::SetString(int32_t, const char*, int32_t, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::GetBool(int32_t, int32_t*, int32_t, int32_t, int32_t) { return false; }
bool DALInterface::GetInt2(int32_t, int32_t*, int32_t, int32_t, int32_t) { return false; }

bool DALInterface::Execute(DLCommandObject* command)
{
    if (command == nullptr)
        return false;
    // The result only tells that the command ran, not whether it succeeded.
    command->Execute();
    return true;
}

void DALInterface::Notify(int32_t) {}

bool DALCopyString(char* out, int32_t capacity, const char* text)
{
    // Capacity must be at least 1 here, because capacity - 1 is cast to size_t below and a
    // negative value would become huge.
    if (out == nullptr || capacity < 1)
        return false;
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    // With capacity 4, "hello" has length 5, is cut to 3 and ends up as "hel" plus the NUL.
    if (length > static_cast<size_t>(capacity - 1))
        length = static_cast<size_t>(capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}
