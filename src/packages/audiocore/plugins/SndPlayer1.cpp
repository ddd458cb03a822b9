#include "packages/audiocore/plugins/SndPlayer1.h"

#include "packages/audiocore/decoders/SampleHeader.h"

namespace zt::audio::core {

void SndPlayer1::GetFileInfo(const uint8_t* header, FileInfo* out)
{
    const uint8_t* p = header[0] == 'H' ? header + kBlockHeadBytes : header;
    const uint32_t w0 = ReadBe32(p);
    const uint32_t w1 = ReadBe32(p + 4);
    out->codec = uint8_t((w0 >> 24) & 0xF);
    out->channels = uint8_t(((w0 >> 18) & 0x3F) + 1);
    out->sampleRate = w0 & 0x3FFFF;
    out->sampleCount = w1 & 0x1FFFFFFF;
}

} // namespace zt::audio::core
