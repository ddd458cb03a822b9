/*
 * Places a digest in the first 16 bytes of an image and checks it by recomputing it over the same
 * range. SaveImage owns the aligned buffer and a separate header: Allocate comes first, the caller
 * fills Data, then Seal writes digest and header. Changing a content byte after Seal leaves the
 * stored digest stale until the next Seal.
 */
#include "game/engine/save/SaveImage.h"

#include "game/engine/save/SaveDigest.h"

#include <cstring>
#include <new>

bool SealSaveImage(uint8_t* image, size_t size)
{
    if (image == nullptr || size < kSaveImageDigestSize)
        return false;
    ComputeSaveDigest(image + kSaveImageDigestSize, size - kSaveImageDigestSize, image);
    return true;
}

bool SaveImageDigestMatches(const uint8_t* image, size_t size)
{
    if (image == nullptr || size < kSaveImageDigestSize)
        return false;
    uint8_t digest[kSaveImageDigestSize];
    ComputeSaveDigest(image + kSaveImageDigestSize, size - kSaveImageDigestSize, digest);
    return std::memcmp(digest, image, kSaveImageDigestSize) == 0;
}

bool SaveImage::Allocate()
{
    Free();
    mRaw = new (std::nothrow) uint8_t[kSaveImageSize + 15]();
    if (mRaw == nullptr)
        return false;
    // Rounds up within the 15 spare bytes: 0x1009 + 15 = 0x1018, masked to 0x1010.
    mImage = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mRaw) + 15) & ~uintptr_t(15));
    std::memset(mHeader, 0, sizeof mHeader);
    return true;
}

void SaveImage::Free()
{
    // delete[] needs mRaw, since mImage may lie up to 15 bytes past the allocation's start.
    delete[] mRaw;
    mRaw = nullptr;
    mImage = nullptr;
}

namespace {

void PutWord(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

} // namespace

void SaveImage::Seal(uint32_t contentSize, uint32_t gameVersion)
{
    if (mImage == nullptr)
        return;
    SealSaveImage(mImage, kSaveImageSize);
    std::memset(mHeader, 0, sizeof mHeader);
    PutWord(mHeader + 4, contentSize);
    PutWord(mHeader + 8, kHeaderVersion);
    PutWord(mHeader + 12, gameVersion);
}

bool SaveImage::IsDamaged() const
{
    return mImage == nullptr || !SaveImageDigestMatches(mImage, kSaveImageSize);
}

uint32_t SaveImage::HeaderWord(int index) const
{
    // 28 / 4 gives seven words, so indexes 0 to 6 are read.
    if (index < 0 || index >= int(kSaveImageHeaderSize / 4))
        return 0;
    const uint8_t* p = mHeader + 4 * index;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
