/*
 * Turns the units option and the region into language keys and converted numbers. The option is
 * read again through DALManager on each question that depends on it, so a change takes effect at
 * once.
 */
#include "game/data/commands/DALLanguage.h"

#include "game/data/commands/CarData.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/frontend/public/IFrontEnd.h"

namespace {

// The units option; anything but a read 1 (the options interface missing included) is imperial.
bool Metric()
{
    int32_t units = 0;
    return DALManager::Get().GetInt(5048, &units) && units == 1;
}

} // namespace

bool DALLangHash::GetInt(int32_t id, int32_t* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    // The cast to a signed integer keeps all 32 bits of the key; the reader casts it back, as
    // GetString does.
    auto put = [out](uint32_t key) {
        *out = static_cast<int32_t>(key);
        return true;
    };
    switch (id) {
    case 4000:
        return put(Metric() ? 0x6127965Bu : 0x61279EDDu);
    case 4001:
        return put(kEmptyText);
    case 4002:
        return put(Metric() ? 0xA33BBF05u : 0xAB39F12u);
    case 4003:
        return put(Metric() ? 0xAB39FAAu : 0x81D9E4F1u);
    case 4004:
        switch (a) {
        case 1: return put(0x5C3E78CEu);
        case 2: return put(0x2F9E420Bu);
        case 3: return put(0xE7AADBFBu);
        case 7: return put(0xDC78A524u);
        default:
            // The empty text is written even though the answer is false, so a caller that ignores
            // the answer still has a key to show.
            put(kEmptyText);
            return false;
        }
    case 4005:
        put(kEmptyText);
        return false;
    // The conversion drops the fraction: 100 becomes 328 (from 328.08), and stays 100 in metric.
    case 4007:
        *out = Metric() ? a : static_cast<int32_t>(static_cast<double>(a) * 3.2808399);
        return true;
    // Also cut to a whole number: 10 becomes 36 in metric and 22 (from 22.3699) otherwise.
    case 4008:
        *out = static_cast<int32_t>(static_cast<double>(a) * (Metric() ? 3.6 : 2.23699));
        return true;
    case 4009:
        *out = Seam<IDALCarData>::Get().OutsideAmericas() ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool DALLangHash::GetString(int32_t id, char* out, int32_t capacity, int32_t, int32_t, int32_t)
{
    if (id == 4000) {
        // Takes the key from GetInt so that the text and the key follow the same units choice.
        int32_t key = 0;
        GetInt(4000, &key);
        return DALCopyString(out, capacity, FELocalize(static_cast<uint32_t>(key)));
    }
    if (id == 4010)
        return DALCopyString(out, capacity, "");
    return false;
}
