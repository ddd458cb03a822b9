#pragma once
// A WAV file written as audio plays (16-bit PCM, the extensible format for a speaker mask): the
// sizes in its header follow every write, so the file is a whole WAV file even when the process
// ends without closing it (the program's exit does not wait for the sound output to be torn down).
#include "host/SoundOutput.h"

#include <cstdint>
#include <cstdio>

namespace host {

class WavFile {
public:
    WavFile() = default;
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;
    ~WavFile();
    bool Open(const char* path, const WaveFormat& format);
    bool IsOpen() const { return m_file != nullptr; }
    void Write(const uint8_t* data, uint32_t bytes);

private:
    // The RIFF and data chunk sizes of what has been written so far.
    void WriteSizes();

    std::FILE* m_file = nullptr;
    uint32_t m_headerBytes = 0;
    uint32_t m_dataBytes = 0;
};

} // namespace host
