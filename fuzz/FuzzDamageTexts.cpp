// The damage settings and SocketDefaults text readers on arbitrary bytes (not terminated): they
// read only inside the buffer and store finite or parsed values without failing hard.
// fuzz least_cov: 730
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/damage/AttachmentRecord.h"
#include "game/damage/DamageSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so a read past the end is caught.
    std::vector<char> text(data, data + size);
    SetDamageAxisConversion(size % 2 == 0);
    DamageSettings settings;
    settings.SetDefaults();
    ParseDamageSettingsText(text.data(), text.size(), settings);
    std::vector<AttachmentRecord> records;
    std::string error;
    ParseSocketDefaultsText(text.data(), text.size(), records, &error);
    if (size > 0) {
        std::string line(text.begin(), text.end());
        AttachmentRecord r;
        ParsePartProperty(r, line.c_str());
    }
    return 0;
}
