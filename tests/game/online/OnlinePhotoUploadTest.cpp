// The photo upload: the free name of the user's blobs, the oldest one kept for replacement when
// all ten are taken, the car's model written whole, and what photo mode hears.
#include "game/online/OnlinePhotoUpload.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/packet/FieldPacket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> gOpuStates;
void OpuSink(int32_t state) { gOpuStates.push_back(state); }

// A list reply of `count` blobs named PHOTO_i with ids 100 + i, updated at the given times.
void OpuList(Vorn::FieldPacket& p, const std::vector<int64_t>& times)
{
    Vorn::Allocator::Init(nullptr, nullptr);
    char field[48], text[64];
    for (size_t i = 0; i < times.size(); ++i) {
        std::snprintf(field, sizeof(field), "blobs.%zu.blobId", i);
        p.SetInt64(field, int64_t(100 + i));
        std::snprintf(field, sizeof(field), "blobs.%zu.name", i);
        std::snprintf(text, sizeof(text), "PHOTO_%zu", i);
        p.SetString(field, text);
        Vorn::VornDateTime when;
        when.FromSeconds(times[i]);
        when.ToString(text, int(sizeof(text)));
        std::snprintf(field, sizeof(field), "blobs.%zu.updateDate", i);
        p.SetString(field, text);
        std::snprintf(field, sizeof(field), "blobs.%zu.createDate", i);
        p.SetString(field, text);
    }
}

TEST(OnlinePhotoUpload, TheFirstFreeNameIsTakenAndAFullStoreOffersTheOldest)
{
    Vorn::Allocator::Init(nullptr, nullptr);
    gOpuStates.clear();
    OnlinePhoto::SetStateSink(&OpuSink);
    OnlinePhoto photo;
    photo.SetPicture({1, 2, 3});

    Vorn::FieldPacket three;
    OpuList(three, {1000, 2000, 3000});
    photo.HandleListReply(three);
    EXPECT_STREQ(photo.BlobName(), "PHOTO_3");

    Vorn::FieldPacket full;
    OpuList(full, {5000, 4000, 900000, 3000, 7000, 3500, 8000, 9000, 9500, 9900});
    photo.HandleListReply(full);
    EXPECT_EQ(photo.ReplaceCandidate(), 103) << "the least recently written photo";
    EXPECT_EQ(gOpuStates, (std::vector<int32_t>{OnlinePhoto::kStorageFull}));
    OnlinePhoto::SetStateSink(nullptr);
}

TEST(OnlinePhotoUpload, FailuresReachPhotoModeExceptACancel)
{
    gOpuStates.clear();
    OnlinePhoto::SetStateSink(&OpuSink);
    OnlinePhoto photo;
    photo.OnFailed(IUploadable::kCancelled);
    EXPECT_TRUE(gOpuStates.empty());
    photo.OnFailed(5);
    EXPECT_EQ(gOpuStates, (std::vector<int32_t>{OnlinePhoto::kFailed}));
    OnlinePhoto::SetStateSink(nullptr);
}

TEST(OnlinePhotoUpload, TheModelKeepsTheExactKeyAndTheTextsAreThePhotos)
{
    OnlinePhoto photo;
    photo.SetCar(268435457u);
    ASSERT_EQ(photo.GetAttributes().size(), 1u);
    EXPECT_EQ(photo.GetAttributes()[0].first, "VModel");
    EXPECT_EQ(photo.GetAttributes()[0].second, "268435457");
    EXPECT_STREQ(photo.GetLongDescription(), "Skarda\x99 Nightrun");
    EXPECT_EQ(std::strlen(photo.GetLongDescription()), 16u) << "the sign is one byte";
    EXPECT_EQ(photo.GetMaxKept(), 10);
    EXPECT_EQ(photo.GetBlobType(), 12);
    EXPECT_FALSE(UploadOnlinePhoto({})) << "no picture, nothing sent";
}

} // namespace
