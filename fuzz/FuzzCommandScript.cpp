// The command-script tokenizer and readers on arbitrary text (includes resolve to nothing).
// fuzz least_cov: 350
#include <string>

#include "game/core/commandscript/CommandScript.h"

static bool NoFiles(const char*, std::string&) { return false; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommandScript::SetFileReader(NoFiles);
    std::string text(reinterpret_cast<const char*>(data), size);
    CommandScript s("fuzz", text.c_str(), false);
    while (s.GetNextCommand()) {
        while (s.HasArgument()) {
            float v[3];
            s.GetInt();
            if (s.HasArgument())
                s.GetVector3(v);
        }
    }
    s.GetLocation();
    return 0;
}
