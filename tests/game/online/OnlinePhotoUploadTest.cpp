// The photo upload: the free name of the user's blobs, the oldest one kept for replacement when
// all ten are taken, the car's model written whole, and what photo mode hears.
#include "game/online/OnlinePhotoUpload.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/packet/FieldPacket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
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
    OnlinePhoto::CarFigures figures;
    figures.mph0To60 = 4.25f;
    figures.mph0To100 = 9.5f;
    figures.mph60To0 = 2.75f;
    figures.topSpeed = 187.9f;
    figures.torque = 510.5f;
    figures.torqueRpm = 4400.0f;
    figures.power = 503.6f;
    photo.SetCarFigures(268435457u, figures);
    // The car's figures in their order and formats: the times and the torque as reals, the top
    // speed, the torque's engine speed and the power as whole numbers.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VModel", "268435457"},       {"VMPH0To60", "4.250000"}, {"VMPH0To100", "9.500000"},
        {"VMPH60To0", "2.750000"},     {"VTopSpeed", "187"},      {"VTorque", "510.500000@4400"},
        {"VBHP", "503"},
    };
    EXPECT_EQ(photo.GetAttributes(), expected);
    // Figures that are no numbers, or out of range, are written as 0, never as a text longer than
    // a record's value.
    OnlinePhoto::CarFigures broken;
    broken.mph0To60 = std::numeric_limits<float>::quiet_NaN();
    broken.topSpeed = -5.0f;
    broken.torque = 3.0e38f;
    broken.torqueRpm = std::numeric_limits<float>::infinity();
    photo.SetCarFigures(7u, broken);
    ASSERT_EQ(photo.GetAttributes().size(), 7u);
    EXPECT_EQ(photo.GetAttributes()[1].second, "0.000000");
    EXPECT_EQ(photo.GetAttributes()[4].second, "0");
    EXPECT_EQ(photo.GetAttributes()[5].second, "0.000000@0");
    for (const auto& attribute : photo.GetAttributes())
        EXPECT_LE(attribute.second.size(), 31u) << attribute.first;
    // A car the player car database does not hold: the model 0 and no figures.
    photo.SetCar(-1);
    ASSERT_EQ(photo.GetAttributes().size(), 7u);
    EXPECT_EQ(photo.GetAttributes()[0], (std::pair<std::string, std::string>{"VModel", "0"}));
    EXPECT_EQ(photo.GetAttributes()[6], (std::pair<std::string, std::string>{"VBHP", "0"}));
    EXPECT_STREQ(photo.GetLongDescription(), "Skarda\x99 Nightrun");
    EXPECT_EQ(std::strlen(photo.GetLongDescription()), 16u) << "the sign is one byte";
    EXPECT_EQ(photo.GetMaxKept(), 10);
    EXPECT_EQ(photo.GetBlobType(), 12);
    EXPECT_FALSE(UploadOnlinePhoto({})) << "no picture, nothing sent";
}

} // namespace
