#include "demo/DemoGameDb.h"

#include "formats/GameDbImageWriter.h"
#include "game/core/string/bStringHash.h"

namespace nrtools {

std::vector<uint8_t> WriteDemoGameDbImage()
{
    GameDbImageWriter writer;
    writer.UserReal(bStringHash("TOTAL_GAME_TIME"), 0.0);
    static const uint8_t kDemoIv[16] = {'n', 'i', 'g', 'h', 't', 'r', 'u', 'n', '-', 'd', 'e', 'm', 'o', '-', 'd', 'b'};
    return writer.Image(kDemoIv);
}

} // namespace nrtools
