#pragma once
// File formats of the generic player: a per-system registry of format descriptors, each with an
// identify routine (from a file's first bytes), a framer that cuts the byte stream into blocks and
// a packet reader that turns a block into a decoder packet and reports the sound's format. Two
// formats: AIFF with 16-bit samples (decoded by 'P6B0') and MPEG audio layer III streams
// (decoded by 'MP30'). The registration order is the identification order.
#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

class System;

struct FormatInfo {
    float sampleRate;
    uint32_t decoderId;  // 0: the data cannot be decoded
    int32_t channels;
    int32_t sampleCount; // -1: not known
};

enum FramerAnswer : int { kFramerNeedMore = 0, kFramerBlock = 1, kFramerLastBlock = 2 };

struct FormatDesc {
    FormatDesc* link; // null in the static records
    // 0 recognised, -1 more bytes are needed, -2 not this format.
    int (*identify)(const uint8_t* data, uint32_t n);
    int (*framer)(void* state, const uint8_t* data, uint32_t n, uint32_t largestBlock, uint32_t* blockBytes);
    void (*packetReader)(void* state, const uint8_t* data, uint32_t n, const uint8_t** packet, uint32_t* packetBytes,
                         uint32_t* frames, bool* first, FormatInfo* info);
    char id[4];
    uint32_t identifyWindow;
    uint32_t stateSize;
};

class GenericFormatRegistry {
public:
    // The system's registry (object id 'GFR0'), created on first use; null when it cannot be.
    static GenericFormatRegistry* GetInstance(System* system);
    // Adds a format at the end of the identification order. False when no node can be had.
    bool RegisterFormat(const FormatDesc* format);
    // The first registered format whose identify answers 0, else null.
    const FormatDesc* Identify(const uint8_t* data, uint32_t n) const;
    uint32_t LargestIdentifyWindow() const { return m_largestWindow; }
    uint32_t LargestStateSize() const { return m_largestState; }

private:
    struct Node {
        Node* next;
        const FormatDesc* format;
    };
    static void Destroy(System* system, void* registry);

    System* m_system = nullptr;
    Node* m_first = nullptr;
    uint32_t m_largestWindow = 0;
    uint32_t m_largestState = 0;
    uint32_t m_lock = 0;
};

// What the generic player keeps per request for its format: the chosen format, its two state
// areas (framer, packet reader; each of the registry's largest state size, cleared when the
// request is accepted), the format information and the largest block size.
struct FormatState {
    const FormatDesc* format = nullptr;
    GenericFormatRegistry* registry = nullptr;
    uint8_t* framerState = nullptr;
    uint8_t* readerState = nullptr;
    FormatInfo info{0.0f, 0, 0, -1};
    uint32_t largestBlock = 2048;

    // The stream framer: identifies the format on first use, then frames with it. A file no
    // format recognises within the largest identify window is passed on whole as the last block.
    int Frame(const uint8_t* data, uint32_t n, uint32_t* blockBytes);
    // The chosen format's packet reader; without a format: no packet and the information cleared.
    void ReadPacket(const uint8_t* data, uint32_t n, const uint8_t** packet, uint32_t* packetBytes, uint32_t* frames,
                    bool* first);
};

namespace AiffFormat {
const FormatDesc* GetFormatDesc();
// Length of the header (FORM, COMM, SSND up to the sample data), 0 when more bytes are needed,
// -1 when it does not hold together; the COMM fields when found.
int WalkHeader(const uint8_t* data, uint32_t n, uint32_t* frames = nullptr, int* channels = nullptr,
               int* bits = nullptr, double* rate = nullptr);
// The 80-bit IEEE extended number at p.
double ReadExtended(const uint8_t* p);
} // namespace AiffFormat

namespace Mp3Format {
const FormatDesc* GetFormatDesc();
// Length and samples of the layer III frame whose header is at p (4 bytes); 0 when invalid.
int FrameLength(const uint8_t* p, int* samples = nullptr, float* rate = nullptr, int* channels = nullptr);
} // namespace Mp3Format

} // namespace zt::audio::core
