#include "physics/base/system/hkError.h"

#include <cstdio>

const char* hkError::kindName(int kind)
{
    switch (kind) {
    case MESSAGE_REPORT: return "Report";
    case MESSAGE_WARNING: return "Warning";
    case MESSAGE_ASSERT: return "Assert";
    case MESSAGE_ERROR: return "Error";
    default: return "";
    }
}

int hkError::report(int kind, int id, const char* description, const char* file, int line)
{
    hkError* handler = getInstancePtr();
    if (handler) {
        return handler->message(kind, id, description, file, line);
    }
    std::fprintf(stderr, "%s: %s(%d): [0x%08X] %s\n", kindName(kind), file ? file : "", line,
                 static_cast<unsigned>(id), description ? description : "");
    return 0;
}
