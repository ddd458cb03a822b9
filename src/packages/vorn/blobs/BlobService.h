#pragma once
// The blob service ("blob") of the account connection: user content stored by the service (bytes
// and a descriptive record with server-kept counters): adding, removing and updating blobs, rating
// them, reading one blob's record or content, and searching and ranking blob records. Encoders
// and readers only.
#include <cstdint>

#include "packages/vorn/base/Owner.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

struct BlobAttribute {
    const char* name = nullptr;
    const char* value = nullptr;
};

class BlobInfo {
public:
    static constexpr int kMaxAttributes = 20;

    int32_t formatType = 0; // negative: unchanged in an update
    int64_t iconId = -1;    // negative: unchanged in an update
    char creator[32] = {};
    char name[32] = {};
    char version[32] = {};
    char shortDescription[80] = {};
    char longDescription[255] = {};
    char locale[32] = {};
    BlobAttribute attributes[kMaxAttributes] = {};
    int32_t attributeCount = 0;

    // Each copies its text cut to fit with a terminator; null empties the member.
    void SetCreator(const char* text);
    void SetName(const char* text);
    void SetVersion(const char* text);
    void SetShortDescription(const char* text);
    void SetLongDescription(const char* text);
    void SetLocale(const char* text);
    // Keeps the first min(count, 20) pairs (the caller keeps the texts alive) and counts only
    // those: a count above 20 is held as 20, a negative one or no pairs as 0.
    void SetAttributes(const BlobAttribute* pairs, int count);
};

struct BlobSearchAttribute {
    const BlobAttribute* pair = nullptr;
    int32_t type = 0;
};

struct BlobSearchCriteria {
    const Owner* owner = nullptr;
    int32_t type = -1;
    const VornDateTime* createDateStart = nullptr;
    const VornDateTime* createDateEnd = nullptr;
    const VornDateTime* updateDateStart = nullptr;
    const VornDateTime* updateDateEnd = nullptr;
    const char* name = nullptr;
    bool nameCaseSensitive = false;
    bool nameWildcardMatch = false;
    int32_t sizeMin = -1;
    int32_t sizeMax = -1;
    const BlobSearchAttribute* attributes = nullptr;
    int32_t attributeCount = 0;
};

struct BlobRecord {
    int64_t blobId = -1;
    int64_t ownerId = -1;
    int32_t ownerType = 1;
    int32_t type = -1;
    int32_t formatType = -1;
    int64_t iconId = -1;
    VornDateTime createDate;
    VornDateTime updateDate;
    char creator[32] = {};
    char name[32] = {};
    int32_t downloadCount = 0;
    float rating = -1.0f;
    int32_t reviewCount = -1;
    char version[32] = {};
    char shortDescription[80] = {};
    char longDescription[255] = {};
    char locale[32] = {};
    const FieldPacket* source = nullptr;
    int32_t entryIndex = -1;
};

// "blobs.%d." entries of a reply; stops at the first entry without a blob id.
class BlobReader {
public:
    explicit BlobReader(const FieldPacket& packet);
    bool NextChunk() const { return m_nextChunk; }
    bool NextBlob(BlobRecord& record);

private:
    const FieldPacket& m_packet;
    bool m_nextChunk = false;
    int m_cursor = 0;
};

class BlobService final : public Service {
public:
    enum Txn : int {
        kAddBlob = 0, kRemoveBlob, kUpdateBlobInfo, kUpdateBlobContent, kUpdateBlobRating, kGetBlobInfo,
        kGetBlobContent, kListBlobInfo, kTopNBlobDownloads, kTopNBlobRatings, kListNewestBlobInfo, kTxnCount
    };
    static const TxnDescriptor kTxns[kTxnCount];
    static constexpr int32_t kDefaultMaxRecords = 20000;

    explicit BlobService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~BlobService() override;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    void EncodeAddBlob(FieldPacket& p, const Owner* owner, int32_t type, const void* content, int32_t size,
                       const BlobInfo* info);
    void EncodeRemoveBlob(FieldPacket& p, int64_t blobId);
    void EncodeUpdateBlobInfo(FieldPacket& p, int64_t blobId, bool resetDownloads, const char* const* removeNames,
                              int removeCount, const BlobInfo& info);
    void EncodeUpdateBlobContent(FieldPacket& p, int64_t blobId, const void* content, int32_t size,
                                 const char* version);
    void EncodeUpdateBlobRating(FieldPacket& p, int64_t blobId, int32_t rating, int64_t userId);
    void EncodeGetBlobInfo(FieldPacket& p, int64_t blobId);
    void EncodeGetBlobContent(FieldPacket& p, int64_t blobId);
    void EncodeListBlobInfo(FieldPacket& p, int32_t ratingMin, int32_t ratingMax, int32_t downloadMin,
                            int32_t downloadMax, int32_t maxRecords, int32_t chunkSize,
                            const BlobSearchCriteria& criteria);
    void EncodeTopNBlobDownloads(FieldPacket& p, int32_t ratingMin, int32_t ratingMax, int32_t topN, uint32_t period,
                                 int32_t periodsPast, int32_t chunkSize, const BlobSearchCriteria& criteria);
    void EncodeTopNBlobRatings(FieldPacket& p, int32_t downloadMin, int32_t downloadMax, int32_t topN,
                               uint32_t period, int32_t periodsPast, int32_t chunkSize,
                               const BlobSearchCriteria& criteria);
    void EncodeListNewestBlobInfo(FieldPacket& p, int32_t type, int32_t maxRecords);

private:
    void Begin(FieldPacket& p, int txn);
    ServiceHubImpl* m_hub;
};

} // namespace Vorn
