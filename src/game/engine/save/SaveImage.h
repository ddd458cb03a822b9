#pragma once
// The game's save image: a fixed-size buffer whose first 16 bytes carry the save digest
// (SaveDigest.h) of every byte behind them, and the 28-byte header stored beside it. The writer
// seals the image once its contents are in place; the reader accepts an image only when all 16
// bytes match the digest it recomputes.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kSaveImageSize = 501760;
inline constexpr size_t kSaveImageHeaderSize = 28;
inline constexpr size_t kSaveImageDigestSize = 16;

// Stores the digest of bytes 16..size-1 in bytes 0..15. False (nothing written) when the image
// is shorter than the digest.
bool SealSaveImage(uint8_t* image, size_t size);

// True when bytes 0..15 equal the digest of bytes 16..size-1; false for an image shorter than
// the digest.
bool SaveImageDigestMatches(const uint8_t* image, size_t size);

// The buffers of one save or load: the image on a 16-byte boundary and the header.
class SaveImage {
public:
    // Header words, in order: reserved (0), content size, header version, game version; the
    // last 12 bytes are zero.
    static constexpr uint32_t kHeaderVersion = 1;

    SaveImage() = default;
    ~SaveImage() { Free(); }
    SaveImage(const SaveImage&) = delete;
    SaveImage& operator=(const SaveImage&) = delete;

    // Frees what was there and allocates both buffers, zero-filled; false when memory is short.
    bool Allocate();
    void Free();
    bool IsAllocated() const { return mImage != nullptr; }

    uint8_t* Data() { return mImage; }
    const uint8_t* Data() const { return mImage; }
    uint8_t* Header() { return mHeader; }
    const uint8_t* Header() const { return mHeader; }

    // Seals the image and writes the header for it.
    void Seal(uint32_t contentSize, uint32_t gameVersion);
    // True when there is no image or its digest does not match.
    bool IsDamaged() const;

    uint32_t HeaderWord(int index) const;

private:
    uint8_t* mRaw = nullptr;
    uint8_t* mImage = nullptr;
    uint8_t mHeader[kSaveImageHeaderSize] = {};
};
