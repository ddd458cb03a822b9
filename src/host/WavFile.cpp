/*
 * Writes a RIFF header with zero sizes, then appends sample data and patches the two size fields
 * after each append. Open comes first, since it records the header length that the patch offsets
 * follow from; without an open file, Write and the destructor do nothing.
 */
#include "host/WavFile.h"

#include <vector>

namespace host {
namespace {

// Appends the lowest `bytes` bytes of the value, low byte first: 44100 in 4 bytes gives 44 AC 00
// 00. At most 4, the width of the value.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

bool WavFile::Open(const char* path, const WaveFormat& format)
{
    m_file = std::fopen(path, "wb");
    if (!m_file)
        return false;
    std::vector<uint8_t> h;
    const bool extensible = format.channelMask != 0;
    const uint32_t fmtSize = extensible ? 40 : 16;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    PutLe(h, 0, 4); // filled as data is written
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(h, fmtSize, 4);
    PutLe(h, extensible ? 0xFFFE : 1, 2);
    PutLe(h, format.channels, 2);
    PutLe(h, format.sampleRate, 4);
    PutLe(h, format.sampleRate * format.BlockAlign(), 4);
    PutLe(h, format.BlockAlign(), 2);
    PutLe(h, 16, 2);
    if (extensible) {
        // Length of the extension after this field: 2 bytes of valid bits, 4 of speaker mask and
        // 16 of GUID.
        PutLe(h, 22, 2);
        PutLe(h, 16, 2);
        PutLe(h, format.channelMask, 4);
        // The PCM sub-format GUID.
        const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        h.insert(h.end(), pcm, pcm + 16);
    }
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutLe(h, 0, 4);
    m_headerBytes = uint32_t(h.size());
    return std::fwrite(h.data(), 1, h.size(), m_file) == h.size();
}

void WavFile::Write(const uint8_t* data, uint32_t bytes)
{
    if (!m_file || !bytes)
        return;
    m_dataBytes += uint32_t(std::fwrite(data, 1, bytes, m_file));
    WriteSizes();
    // WriteSizes leaves the position just after the header, so without this seek the next write
    // would overwrite the first samples.
    std::fseek(m_file, 0, SEEK_END);
    std::fflush(m_file);
}

WavFile::~WavFile()
{
    if (!m_file)
        return;
    WriteSizes();
    std::fclose(m_file);
}

void WavFile::WriteSizes()
{
    std::vector<uint8_t> size;
    // The RIFF size leaves out its own 8-byte chunk header: 44 header bytes and 1000 data bytes
    // give 1036.
    PutLe(size, m_headerBytes - 8 + m_dataBytes, 4);
    std::fseek(m_file, 4, SEEK_SET);
    std::fwrite(size.data(), 1, 4, m_file);
    size.clear();
    PutLe(size, m_dataBytes, 4);
    std::fseek(m_file, long(m_headerBytes - 4), SEEK_SET);
    std::fwrite(size.data(), 1, 4, m_file);
}

} // namespace host
