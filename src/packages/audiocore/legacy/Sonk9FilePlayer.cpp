/*
 * Parses AIFF, WAVE or MPEG audio and keeps one stream supplied with packets. Create parses a
 * memory image at once, while CreateWithReader leaves the header to the first Service calls. The
 * caller must keep calling Service: it starts the sound once the format is known, then fills free
 * decode buffers or hands out MPEG frames while packet slots last. The stream calls back through
 * OnRelease, which frees buffers for the next Service, and OnConsumed, which advances the
 * position. Setters store their value and, once a sound exists, push it to the member voices.
 */
#include "packages/audiocore/legacy/Sonk9FilePlayer.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/legacy/Sonk9Internal.h"
#include "packages/zt/filesys/Stream.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>

namespace Sonk9 {

namespace {
// A send level 0..1 as the channel parameters hold it (x 127, rounded; NaN gives 0).
int8_t SendLevel(float level)
{
    // The comparisons run before the rounding, so large values and NaN never reach lround. A level
    // of 0.5 scales to 63.5 and is held as 64.
    const float scaled = level * 127.0f;
    return int8_t(scaled >= 127.0f ? 127 : scaled > 0.0f ? std::lround(scaled) : 0);
}
} // namespace

namespace {

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The first position of `id` in the image at or after `from`, or -1.
int64_t Find(const uint8_t* data, uint32_t length, const char* id, uint32_t from = 0)
{
    // A plain byte scan that follows no chunk sizes, so chunks may come in any order and at any
    // alignment. Fewer than four remaining bytes give -1.
    for (uint32_t i = from; i + 4 <= length; ++i)
        if (std::memcmp(data + i, id, 4) == 0)
            return i;
    return -1;
}

// Reads the big-endian 80-bit extended float that AIFF uses for its sample rate: a sign bit, a
// 15-bit exponent and a 64-bit mantissa with an explicit integer bit.
double Extended(const uint8_t* p)
{
    // The exponent bias is 16383, and the mantissa halves lie another 31 and 63 bits down, hence
    // 16414 and 16446. For 44100 the exponent is 16398 and the high half 0xAC440000, which is
    // 44100 x 65536, scaled by 2^-16.
    int exponent = (p[0] & 0x7F) << 8 | p[1];
    uint32_t high = BE32(p + 2), low = BE32(p + 6);
    double v;
    // Infinities and NaNs both become HUGE_VAL, which the rate range check in ParseAiff then
    // rejects.
    if (exponent == 0x7FFF)
        v = HUGE_VAL;
    else if (exponent == 0 && high == 0 && low == 0)
        v = 0.0;
    else
        v = std::ldexp(double(high), exponent - 16414) + std::ldexp(double(low), exponent - 16446);
    return (p[0] & 0x80) ? -v : v;
}

// One frame found by the MPEG frame walker.
struct MpegFrame {
    // Counted from the start of the image, not from the position where the search began.
    uint32_t offset;
    // Whole frame in bytes, header and padding included, so offset + length is where the next
    // search starts.
    uint32_t length;
    uint32_t sampleRate;
    // Per channel, not summed over the channels.
    uint32_t samples;
    uint8_t channels;
};

// Layer III bitrates in kbit/s, indexed by the header's four-bit field. The zeros at both ends are
// indices that ValidMpegHeader refuses.
constexpr uint16_t kMpeg1Bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint16_t kLsfBitrates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// MPEG-1 rates; the lower versions use half or a quarter of them.
constexpr uint32_t kBaseRates[3] = {44100, 48000, 32000};

// Checks the 11 sync bits and refuses reserved or unusable field values. Refusing rate index 3
// keeps kBaseRates in bounds, and refusing bitrate indices 0 and 15 keeps the frame length above
// zero, so a walk over frames always moves forward.
bool ValidMpegHeader(uint32_t h)
{
    return h >= 0xFFE00000u && ((h >> 12) & 15) != 0 && ((h >> 12) & 15) != 15 && ((h >> 10) & 3) != 3 &&
           ((h >> 19) & 3) != 1 && ((h >> 17) & 3) != 0;
}

// The next frame at or after `pos`: ID3v2 tags are skipped, a WAVE wrapper is entered at its
// "data" chunk when its format tag is 85, a "TAG" trailer or a frame running past the image ends
// the data, and anything else is searched through byte by byte. False at the data's end.
bool NextMpegFrame(const uint8_t* image, uint32_t length, uint64_t pos, MpegFrame* frame)
{
    // The position is 64-bit, so adding a tag size or a frame length to it cannot wrap around
    // before it is compared with the image length.
    while (pos + 4 <= length) {
        const uint8_t* p = image + pos;
        uint32_t h = BE32(p);
        if ((h >> 8) == 0x544147u) // "TAG"
            return false;
        if ((h >> 8) == 0x494433u) { // "ID3"
            if (pos + 10 > length)
                return false;
            // The tag size is stored as four bytes of seven bits each and leaves out the 10-byte
            // tag header. Low bytes 2 and 1 mean 2 x 128 + 1 = 257, so 267 bytes are skipped.
            uint32_t size = uint32_t(p[6] & 0x7F) << 21 | uint32_t(p[7] & 0x7F) << 14 | uint32_t(p[8] & 0x7F) << 7 |
                            uint32_t(p[9] & 0x7F);
            pos += uint64_t(size) + 10;
            continue;
        }
        if (h == 0x52494646u) { // "RIFF"
            // The format tag lies 8 bytes into the chunk, behind its id and size.
            int64_t fmt = Find(image, length, "fmt ", uint32_t(pos) + 4);
            if (fmt < 0 || uint64_t(fmt) + 10 > length || LE16(image + fmt + 8) != 85)
                return false;
            int64_t data = Find(image, length, "data", uint32_t(fmt) + 4);
            if (data < 0)
                return false;
            pos = uint64_t(data) + 8;
            continue;
        }
        if (!ValidMpegHeader(h)) {
            // Not a header here: move on by one byte until the next sync is found.
            ++pos;
            continue;
        }
        uint32_t version = (h >> 19) & 3;
        uint32_t rate = kBaseRates[(h >> 10) & 3];
        uint32_t padding = (h >> 9) & 1;
        uint32_t bytes;
        if (version == 3) {
            frame->samples = 1152;
            // 1152 samples at 8 bits per byte make 144 x bitrate / rate, truncated. 128 kbit/s at
            // 44100 Hz gives 417 bytes, or 418 with padding.
            bytes = 144000u * kMpeg1Bitrates[(h >> 12) & 15] / rate + padding;
        } else {
            // Version 2 halves the base rate and version 0 (MPEG-2.5) quarters it: 44100 becomes
            // 22050 or 11025.
            rate = version == 2 ? rate / 2 : rate / 4;
            frame->samples = 576;
            // Half the samples need half the bytes: 64 kbit/s at 22050 Hz gives 417 / 2 = 208
            // before padding.
            bytes = (144000u * kLsfBitrates[(h >> 12) & 15] / rate) / 2 + padding;
        }
        if (pos + bytes > length)
            return false;
        frame->offset = uint32_t(pos);
        frame->length = bytes;
        frame->sampleRate = rate;
        // Channel mode 3 is mono; the other modes all carry two channels.
        frame->channels = ((h >> 6) & 3) == 3 ? 1 : 2;
        return true;
    }
    return false;
}

} // namespace

// The first frame alone sets the format and the starting offset. The walk that follows touches the
// whole image, so creation time grows with file size.
bool FilePlayer::ParseMpeg()
{
    MpegFrame frame{};
    if (!NextMpegFrame(m_image, m_length, 0, &frame))
        return false;
    m_format = {uint16_t(frame.sampleRate), frame.channels, 16};
    m_nextFrame = frame.offset;
    // The length in samples, from a walk over every frame.
    uint64_t samples = 0;
    MpegFrame f = frame;
    do {
        samples += f.samples;
    } while (NextMpegFrame(m_image, m_length, uint64_t(f.offset) + f.length, &f));
    // Held at the 32-bit maximum instead of wrapping to a short length.
    m_frames = samples > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(samples);
    return true;
}

bool FilePlayer::ParseAiff()
{
    int64_t comm = Find(m_image, m_length, "COMM");
    int64_t ssnd = Find(m_image, m_length, "SSND");
    // COMM needs 26 bytes: id, size, channels, frame count, bits and the 10-byte rate. SSND needs
    // 16: id, size, offset and block size, after which the samples are taken to begin.
    if (comm < 0 || ssnd < 0 || uint64_t(comm) + 26 > m_length || uint64_t(ssnd) + 16 > m_length)
        return false;
    const uint8_t* c = m_image + comm;
    uint32_t channels = BE16(c + 8);
    m_frames = BE32(c + 10);
    uint32_t bits = BE16(c + 14);
    double rate = Extended(c + 16);
    // Bits round up to whole bytes, so 12-bit samples take two bytes and 20-bit samples take
    // three.
    m_width = bits == 0 ? 0 : (bits + 7) / 8;
    // Leaves 1, 2, 4 or 6 channels, and a rate that fits the format's 16-bit field.
    if (channels < 1 || channels > 6 || channels == 3 || channels == 5 || !(rate >= 1.0 && rate <= 65535.0))
        return false;
    m_format = {uint16_t(std::lround(rate)), uint8_t(channels), 8};
    m_samples = m_image + ssnd + 16;
    // Runs to the end of the image; the size field of SSND is not consulted.
    m_sampleBytes = m_length - uint32_t(ssnd) - 16;
    // AIFF samples are big-endian and its 8-bit samples signed, unlike those of WAVE, so each
    // parser picks its own reader modes.
    if (m_width == 2)
        m_reader = PcmReader(PcmReader::kSwapped16);
    else if (m_width == 3)
        m_reader = PcmReader(PcmReader::kBig24);
    else if (m_width == 1)
        m_reader = PcmReader(PcmReader::kSigned8);
    else
        return false;
    return true;
}

bool FilePlayer::ParseWave()
{
    int64_t fmt = Find(m_image, m_length, "fmt ");
    // 22 bytes reach from the chunk id to the end of the block-align field, the last one read
    // here.
    if (fmt < 0 || uint64_t(fmt) + 22 > m_length)
        return false;
    const uint8_t* f = m_image + fmt;
    uint32_t channels = LE16(f + 10);
    uint32_t rate = LE32(f + 12);
    uint32_t align = LE16(f + 20);
    if (channels < 1 || channels > 6 || channels == 3 || channels == 5 || rate == 0 || rate > 65535)
        return false;
    // Bytes per sample come from the block align: 6 bytes over 2 channels is 24-bit.
    m_width = align / channels;
    int64_t data = -1;
    for (uint32_t from = 0;;) {
        data = Find(m_image, m_length, "data", from);
        if (data < 0 || uint64_t(data) + 8 > m_length)
            return false;
        if (LE32(m_image + data + 4) != 0)
            break;
        // Stepping past the id only, not the whole chunk, is enough for the search to move on.
        from = uint32_t(data) + 4; // an empty "data" is passed over
    }
    uint32_t size = LE32(m_image + data + 4);
    m_samples = m_image + data + 8;
    m_sampleBytes = m_length - uint32_t(data) - 8;
    // The readable bytes are the smaller of the declared size and what the image holds.
    if (size < m_sampleBytes)
        m_sampleBytes = size;
    if (m_width == 0)
        return false;
    // Uses the declared size, not the bytes at hand, because a reader-fed player has only the
    // start of the file in staging when this runs. Create later replaces the count with what its
    // reader can deliver.
    m_frames = size / (channels * m_width);
    m_format = {uint16_t(rate), uint8_t(channels), 8};
    if (m_width == 2)
        m_reader = PcmReader(PcmReader::kNative16);
    else if (m_width == 3)
        m_reader = PcmReader(PcmReader::kLittle24);
    else if (m_width == 1)
        m_reader = PcmReader(PcmReader::kUnsigned8);
    else
        return false;
    return true;
}

FilePlayer* FilePlayer::Create(FileFormat format, const PlayerSettings& settings, const uint8_t* data, uint32_t length)
{
    if (!IsInitialised() || !data)
        return nullptr;
    const char* name = format == kAiff ? "AIFF Player Instance" : format == kWave ? "WAVE Player Instance"
                                                                                  : "MP3 Player Instance";
    void* memory = CoreAlloc(sizeof(FilePlayer), name, 16);
    if (!memory)
        return nullptr;
    // Built in place in CoreAlloc memory, which is why Close runs the destructor by hand and then
    // frees it. Parse relies on the four members set next.
    auto* p = new (memory) FilePlayer();
    p->m_fileFormat = format;
    p->m_settings = settings;
    p->m_image = data;
    p->m_length = length;
    bool ok = p->Parse();
    if (ok && format == kMpeg)
        InstallStreamCallback(); // the sound's frames need the MPEG source
    if (ok && format != kMpeg) {
        uint16_t channels = p->m_format.channels;
        p->m_reader.SetChannelCount(&channels);
        // An image with no frames is accepted even when the reader refuses it.
        ok = p->m_reader.SetData(p->m_samples, 0, p->m_frames, p->m_sampleBytes) == 0 || p->m_frames == 0;
        p->m_frames = p->m_reader.FramesRemaining();
    }
    // Close also serves a half-built player, since the stream, sound and pointers start out as -1
    // or null.
    if (!ok || !p->AllocateStream()) {
        p->Close();
        return nullptr;
    }
    return p;
}

// Nothing is parsed here, so success says nothing about the file. The first Service calls read the
// header, and State reports the outcome.
FilePlayer* FilePlayer::CreateWithReader(FileFormat format, const PlayerSettings& settings,
                                         zt::core::filesys::StreamReader* reader)
{
    if (!IsInitialised() || !reader || format == kMpeg)
        return nullptr;
    void* memory = CoreAlloc(sizeof(FilePlayer), format == kAiff ? "AIFF Player Instance" : "WAVE Player Instance", 16);
    if (!memory)
        return nullptr;
    auto* p = new (memory) FilePlayer();
    p->m_fileFormat = format;
    p->m_settings = settings;
    p->m_source = reader;
    p->m_staging = static_cast<uint8_t*>(CoreAlloc(kStagingBytes, "Player file staging", 16));
    if (!p->m_staging || !p->AllocateStream()) {
        p->Close();
        return nullptr;
    }
    return p;
}

// Reserves decode buffers and the stream, then turns the settings into sound parameters. It cleans
// up nothing on failure: the caller must call Close.
bool FilePlayer::AllocateStream()
{
    int packets = kPackets;
    if (m_fileFormat == kMpeg) {
        packets = kMpegPackets; // frames are played from the image itself
    } else {
        m_buffers = static_cast<uint8_t*>(CoreAlloc(kBuffers * kBufferBytes,
                                                    m_fileFormat == kAiff ? "Aiff Player decode buffers"
                                                                          : "Wave Player decode buffers",
                                                    16));
        if (!m_buffers)
            return false;
    }
    m_streamMemory = CoreAlloc(StreamMemSize(packets), "Player Stream", 16);
    if (!m_streamMemory)
        return false;
    // The player itself is the callbacks' user pointer, and the stream lives in m_streamMemory, so
    // both must stay in place until UnregisterStream.
    m_stream = RegisterStream(&OnRelease, &OnConsumed, this, m_streamMemory, StreamMemSize(packets));
    if (m_stream < 0)
        return false;
    m_info.headerVolume = 127;
    // Pitch is fixed point with 4096 as 1.0, so 1.5 becomes 6144. The volumes are scaled to 127.
    m_params.pitch = uint16_t(std::lround(m_settings.pitch * 4096.0f));
    m_params.volume = int8_t(std::lround(m_settings.volume * 127.0f));
    m_params.mixVolume = int8_t(std::lround(m_settings.mixVolume * 127.0f));
    // Only the first entry of the settings' send array is read.
    m_effectSend = SendLevel(m_settings.effectSends ? m_settings.effectSends[0] : 0.0f);
    m_params.timeStretchRatio = 4096;
    m_params.lowpassCutoff = m_settings.lowpassCutoff;
    m_params.highpassCutoff = m_settings.highpassCutoff;
    return true;
}

// The stream is stopped and unregistered before its memory and the buffers are freed, as its
// packets point into them. The player is gone on return, so the pointer must not be used again.
void FilePlayer::Close()
{
    if (m_stream >= 0) {
        StopStreamSound(m_stream);
        UnregisterStream(m_stream);
        m_stream = -1;
    }
    if (m_block && m_source)
        m_source->ReleaseBlock(m_block);
    m_block = nullptr;
    CoreFree(m_staging);
    CoreFree(m_buffers);
    CoreFree(m_streamMemory);
    this->~FilePlayer();
    CoreFree(this);
}

// A buffer is recognised by its start address, which is also where channel 0 lies. Pointers to the
// other channels fall inside the buffer and match nothing.
void FilePlayer::OnRelease(void* data, void* user)
{
    auto* p = static_cast<FilePlayer*>(user);
    if (p->m_buffers == nullptr) // the MPEG player hands out packets, not decode buffers
        return;
    for (int b = 0; b < kBuffers; ++b)
        if (data == p->m_buffers + b * kBufferBytes)
            p->m_bufferBusy[b] = false;
}

void FilePlayer::OnConsumed(int, int32_t samples, void* user)
{
    auto* p = static_cast<FilePlayer*>(user);
    if (samples > 0)
        p->m_framesPlayed += uint32_t(samples);
}

// Needs a parsed format, since the azimuths depend on the channel count. m_started makes this a
// one-time step.
void FilePlayer::StartIfNeeded()
{
    if (m_started)
        return;
    for (int c = 0; c < kOutputs; ++c)
        m_info.azimuths[c] = DefaultAzimuth(m_format.channels, c);
    m_sound = StartSound(m_stream, m_format, m_info, &m_params);
    // The send level is not part of m_params, so it can only be applied once the sound's voices
    // exist.
    ApplyEffectSend();
    m_started = true;
}

// Queues one converted buffer of n frames; the channel pointers must lie in that buffer.
bool FilePlayer::Submit(int buffer, int16_t* const* channel, uint32_t n)
{
    Packet packet{};
    // The top bit is set on every packet after the first. With 1024 frames, the first goes out as
    // 0x400 and the next as 0x80000400.
    packet.samples = n | (m_framesQueued > 0 ? 0x80000000u : 0u);
    for (uint32_t c = 0; c < m_format.channels; ++c) {
        packet.data[c] = channel[c];
        packet.bytes[c] = n * 2;
    }
    if (SubmitPacket(m_stream, packet) < 0)
        return false;
    // Marked only once the packet is accepted, so a refused buffer stays free.
    m_bufferBusy[buffer] = true;
    m_framesQueued += n;
    return true;
}

// Tops the staging area up from the reader's blocks, giving each block back once copied.
void FilePlayer::FillStaging()
{
    while (m_staged < kStagingBytes) {
        // A block can be larger than the free staging space; it is then kept across calls, with
        // m_blockOffset marking how much was copied.
        if (!m_block) {
            m_block = m_source->AcquireBlock();
            m_blockOffset = 0;
            if (!m_block)
                return;
        }
        uint64_t left = m_block->size > m_blockOffset ? m_block->size - m_blockOffset : 0;
        uint32_t n = uint32_t(std::min<uint64_t>(left, kStagingBytes - m_staged));
        if (n > 0 && m_block->data)
            std::memcpy(m_staging + m_staged, m_block->data + m_blockOffset, n);
        m_staged += n;
        m_blockOffset += n;
        if (m_blockOffset >= m_block->size) {
            m_source->ReleaseBlock(m_block);
            m_block = nullptr;
        }
    }
}

// Works in two phases: until the header parses, each call gathers more bytes and tries again;
// after that, staging is a sliding window over the sample data.
void FilePlayer::ServiceReader()
{
    if (m_failed)
        return;
    if (!m_headerDone) {
        FillStaging();
        // The parsers read m_image, so staging stands in for it during the attempt. It is cleared
        // afterwards because the bytes in staging are about to move.
        m_image = m_staging;
        m_length = m_staged;
        bool parsed = Parse();
        if (!parsed) {
            // A header whose chunks are all here but do not play, or that does not fit the
            // staging area, never plays.
            const char* first = m_fileFormat == kAiff ? "COMM" : "fmt ";
            const char* second = m_fileFormat == kAiff ? "SSND" : "data";
            int64_t a = Find(m_staging, m_staged, first), b = Find(m_staging, m_staged, second);
            // An empty "data" chunk is passed over, as the header reader does.
            while (m_fileFormat == kWave && b >= 0 && uint64_t(b) + 8 <= m_staged && LE32(m_staging + b + 4) == 0)
                b = Find(m_staging, m_staged, second, uint32_t(b) + 4);
            // The same minimum sizes as in the parsers. If they are met and parsing still failed,
            // more data would not help.
            bool complete = a >= 0 && b >= 0 && uint64_t(a) + (m_fileFormat == kAiff ? 26 : 22) <= m_staged &&
                            uint64_t(b) + (m_fileFormat == kAiff ? 16 : 8) <= m_staged;
            if (complete || m_staged >= kStagingBytes)
                m_failed = true;
        }
        m_image = nullptr;
        m_length = 0;
        if (!parsed)
            return;
        uint16_t channels = m_format.channels;
        m_reader.SetChannelCount(&channels);
        // Taken while m_samples still points into the unmoved staging. With a 44-byte header, 8192
        // staged bytes leave 8148 bytes of samples at the front.
        uint32_t offset = uint32_t(m_samples - m_staging);
        std::memmove(m_staging, m_staging + offset, m_staged - offset);
        m_staged -= offset;
        m_samples = nullptr;
        m_sampleBytes = 0;
        m_framesLeft = m_frames;
        m_headerDone = true;
    }
    StartIfNeeded();
    const uint32_t channels = m_format.channels;
    const uint32_t frameBytes = channels * m_width;
    // Frames per buffer of 16-bit output, split evenly between channels: 1024 for stereo, 341 for
    // six channels.
    const uint32_t perBuffer = kBufferBytes / (2 * channels);
    for (int b = 0; b < kBuffers && m_framesLeft > 0; ++b) {
        if (m_bufferBusy[b] || FreePacketSlots(m_stream) <= 0)
            continue;
        FillStaging();
        // Whole frames only, limited by staged data, buffer room and the frames the header
        // promised. Stereo 16-bit with full staging has 2048 frames ready and takes 1024.
        uint32_t frames = std::min({m_staged / frameBytes, perBuffer, m_framesLeft});
        // Less than one frame is staged; a later call continues when the reader has more.
        if (frames == 0)
            break;
        uint8_t* buffer = m_buffers + b * kBufferBytes;
        int16_t* channel[kOutputs];
        for (uint32_t c = 0; c < channels; ++c)
            channel[c] = reinterpret_cast<int16_t*>(buffer) + c * perBuffer;
        if (m_reader.SetData(m_staging, 0, frames, frames * frameBytes) != 0)
            break;
        uint32_t n = m_reader.Read(channel, frames);
        uint32_t used = n * frameBytes;
        // Moves the unread rest, including a partial frame, to the front so the next read starts
        // on a frame boundary.
        std::memmove(m_staging, m_staging + used, m_staged - used);
        m_staged -= used;
        m_framesLeft -= n;
        if (n == 0 || !Submit(b, channel, n))
            break;
    }
    if (m_framesLeft == 0 && m_block) {
        // What follows the sample data is not played.
        m_source->ReleaseBlock(m_block);
        m_block = nullptr;
    }
}

// Queues frames straight from the image until the packet slots run out or the data ends.
void FilePlayer::ServiceMpeg()
{
    StartIfNeeded();
    while (m_nextFrame >= 0 && FreePacketSlots(m_stream) > 0) {
        MpegFrame frame{};
        if (!NextMpegFrame(m_image, m_length, uint64_t(m_nextFrame), &frame)) {
            // The mark that State reads as everything queued.
            m_nextFrame = -1;
            break;
        }
        // Every member is handed the frame; the first decodes it for all of them.
        Packet packet{};
        packet.samples = frame.samples | (m_framesQueued > 0 ? 0x80000000u : 0u);
        for (uint32_t c = 0; c < m_format.channels; ++c) {
            packet.data[c] = const_cast<uint8_t*>(m_image + frame.offset);
            packet.bytes[c] = frame.length;
        }
        // m_nextFrame has not moved yet, so a refused frame is tried again on the next call.
        if (SubmitPacket(m_stream, packet) < 0)
            break;
        m_framesQueued += frame.samples;
        m_nextFrame = int64_t(frame.offset) + frame.length;
    }
}

// Gives each member voice its own zeroed stage. A false result can still leave stages on some
// members, since a member that fails is skipped and the others go on.
bool FilePlayer::AddFilter(uint32_t size, uint16_t order, StageProcess process, StageDestroy destroy)
{
    // The size must cover the Stage header because its fields are written below; caller state
    // follows it.
    if (m_fileFormat != kMpeg || size < sizeof(Stage) || !process || order >= kOrderSource || !IsValidHandle(m_sound))
        return false;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    bool placed = m != nullptr;
    for (int i = 0; m && i < m->channelCount && i < kOutputs; ++i) {
        MixerVoice* mv = GetMixerVoice(m->members[i]);
        auto* stage = mv ? static_cast<Stage*>(AllocStage(size, "User Provided Filter State")) : nullptr;
        if (!stage) {
            placed = false;
            continue;
        }
        std::memset(stage, 0, size);
        stage->process = process;
        stage->destroy = destroy;
        stage->order = order;
        stage->member = uint8_t(i);
        InsertStage(&mv->head, stage);
    }
    return placed;
}

// Failure takes precedence over the rest. An image player also reports kWaitingForHeader until its
// first Service, and kAllQueued means queued, not yet heard.
FilePlayer::PlayerState FilePlayer::State() const
{
    if (m_failed)
        return kFailed;
    if (!m_started)
        return kWaitingForHeader;
    bool more = m_source ? m_framesLeft > 0
                : m_fileFormat == kMpeg ? m_nextFrame >= 0
                : m_reader.FramesRemaining() > 0;
    return more ? kPlaying : kAllQueued;
}

void FilePlayer::Service()
{
    if (m_stream < 0)
        return;
    if (m_source) {
        ServiceReader();
        return;
    }
    if (m_fileFormat == kMpeg) {
        ServiceMpeg();
        return;
    }
    // PCM from a memory image: the reader keeps its own position, so each free buffer simply takes
    // the next frames.
    StartIfNeeded();
    const uint32_t channels = m_format.channels;
    const uint32_t perBuffer = kBufferBytes / (2 * channels);
    for (int b = 0; b < kBuffers; ++b) {
        if (m_bufferBusy[b] || m_reader.FramesRemaining() == 0 || FreePacketSlots(m_stream) <= 0)
            continue;
        uint8_t* buffer = m_buffers + b * kBufferBytes;
        int16_t* channel[kOutputs];
        for (uint32_t c = 0; c < channels; ++c)
            channel[c] = reinterpret_cast<int16_t*>(buffer) + c * perBuffer;
        uint32_t n = m_reader.Read(channel, perBuffer);
        if (n == 0)
            continue;
        Submit(b, channel, n);
    }
}

// Pausing is a sound pitch of 0; the wanted pitch stays in m_settings for Resume.
void FilePlayer::Pause()
{
    m_paused = true;
    if (IsValidHandle(m_sound))
        SetSoundPitch(m_sound, 0);
}

void FilePlayer::Resume()
{
    m_paused = false;
    if (IsValidHandle(m_sound))
        SetSoundPitch(m_sound, uint16_t(std::lround(m_settings.pitch * 4096.0f)));
}

void FilePlayer::SetPitch(float pitch)
{
    m_settings.pitch = pitch;
    m_params.pitch = uint16_t(std::lround(pitch * 4096.0f));
    // While paused the new pitch is only stored, otherwise it would set the sound going again.
    if (!m_paused && IsValidHandle(m_sound))
        SetSoundPitch(m_sound, m_params.pitch);
}

void FilePlayer::SetVolume(float volume)
{
    m_settings.volume = volume;
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i) {
        VoiceRecord* v = GetVoice(m->members[i]);
        if (!v)
            continue;
        // Stored in the same 1/127 steps as the sound parameters: 0.5 becomes 64/127, about 0.504.
        v->volume = float(std::lround(volume * 127.0f)) / 127.0f;
        // The constant is 1 / (127 x 127), so with a header volume of 127 the gain equals the
        // unrounded volume.
        v->gain = volume * float(m_info.headerVolume) * 127.0f * 0.00006200012f;
        UpdateMixerGains(m->members[i]);
    }
}

void FilePlayer::SetMixVolume(float value)
{
    m_settings.mixVolume = value;
    // Kept in the parameters too, so a sound started later begins with this value.
    m_params.mixVolume = int8_t(std::lround(value * 127.0f));
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i) {
        if (VoiceRecord* v = GetVoice(m->members[i])) {
            v->mixVolume = m_params.mixVolume;
            UpdateMixerGains(m->members[i]);
        }
    }
}

// Does nothing before the sound starts; StartIfNeeded calls it again at that point.
void FilePlayer::ApplyEffectSend()
{
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i)
        if (MixerVoice* mv = GetMixerVoice(m->members[i]))
            mv->effectSendTarget = float(m_effectSend) / 127.0f;
}

bool FilePlayer::SetEffectSend(int slot, float level)
{
    if (slot != 0)
        return false;
    m_effectSend = SendLevel(level);
    ApplyEffectSend();
    return true;
}

void FilePlayer::SetLowpass(float hz)
{
    m_settings.lowpassCutoff = hz;
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    zt::audio::core::System* core = zt::audio::core::System::GetSingleton();
    float half = core ? core->sampleRate * 0.5f : 0.0f;
    // The mixer takes the cutoff as a fraction of half the output rate: 12000 Hz at 48000 Hz gives
    // 0.5. Without a core system it is 1.0.
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i)
        SetMixerLowpass(m->members[i], half > 0.0f ? hz / half : 1.0f);
}

void FilePlayer::SetHighpass(float hz)
{
    m_settings.highpassCutoff = hz;
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    // Passed in Hz, unlike the lowpass cutoff.
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i)
        SetMixerHighpass(m->members[i], hz);
}

// Based on samples the stream reports as consumed, so it trails what has been queued. It is 0
// until the format is known.
double FilePlayer::Position() const
{
    return m_format.sampleRate ? double(m_framesPlayed) / m_format.sampleRate : 0.0;
}

double FilePlayer::Duration() const
{
    return m_format.sampleRate && m_frames ? double(m_frames) / m_format.sampleRate : -1.0;
}

} // namespace Sonk9
