#pragma once
// A stand-in for the interpreter's stream preparation, for tests of the image fix-up: it reads
// streams in the movie writer's default form (one Push of the stream's constants, then End),
// checks each index against the running constant index and the constant items, records the
// order in which streams were prepared and restored, and keeps a small prepared form per stream
// so that a stream restored twice or never shows up.
#include "packages/mox/player/MoxActionStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace moxtest {

class RecordingPreparer {
public:
    struct Entry {
        uint32_t offset;
        int32_t firstIndex;
        uint32_t count;
        bool operator==(const Entry&) const = default;
    };

    RecordingPreparer()
    {
        mSaved = gMoxStreamPreparation;
        sCurrent = this;
        gMoxStreamPreparation.pfnPrepare = &Prepare;
        gMoxStreamPreparation.pfnRestore = &Restore;
    }
    ~RecordingPreparer()
    {
        gMoxStreamPreparation = mSaved;
        sCurrent = nullptr;
        EXPECT_EQ(mLive, 0) << "prepared streams never restored";
    }
    RecordingPreparer(const RecordingPreparer&) = delete;
    RecordingPreparer& operator=(const RecordingPreparer&) = delete;

    std::vector<Entry> prepared;
    std::vector<Entry> restored;
    // Kinds of the constant items each prepared stream took, in order.
    std::vector<uint32_t> kinds;
    std::vector<std::string> texts;
    int32_t refuseAt = -1; // the n-th preparation fails
    int32_t outOfSequence = 0; // constant indices that did not follow the running index

private:
    struct Form {
        uint32_t offset;
        uint32_t count;
    };
    static bool Prepare(MoxActionStream& s, const uint8_t* image, size_t size, const MoxConstantFile& k,
                        int32_t* running)
    {
        RecordingPreparer& self = *sCurrent;
        if (self.refuseAt >= 0 && int32_t(self.prepared.size()) == self.refuseAt)
            return false;
        // The writer's default form: End alone, or one Push (count, array word) then End.
        if (s.nOffset > size || size - s.nOffset < 4)
            return false;
        uint32_t count = 0, array = 0;
        if (image[s.nOffset] == 0x96) {
            if (size - s.nOffset < 16)
                return false;
            std::memcpy(&count, image + s.nOffset + 4, 4);
            std::memcpy(&array, image + s.nOffset + 8, 4);
            if (array > size || count > (size - array) / 4)
                return false;
        } else if (image[s.nOffset] != 0x00) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index;
            std::memcpy(&index, image + array + 4 * i, 4);
            uint32_t kind, value;
            if (!k.GetItem(index, &kind, &value))
                return false;
            if (int64_t(index) != int64_t(*running) + i)
                ++self.outOfSequence;
            self.kinds.push_back(kind);
            if (kind == 1) {
                const char* text = k.GetString(value);
                if (!text)
                    return false;
                self.texts.push_back(text);
            }
        }
        self.prepared.push_back({s.nOffset, *running, count});
        *running += int32_t(count);
        s.pPrepared = new Form{s.nOffset, count};
        ++self.mLive;
        return true;
    }
    static void Restore(MoxActionStream& s, int32_t* running)
    {
        RecordingPreparer& self = *sCurrent;
        auto* form = static_cast<Form*>(s.pPrepared);
        EXPECT_EQ(form->offset, s.nOffset);
        self.restored.push_back({s.nOffset, *running, form->count});
        *running += int32_t(form->count);
        delete form;
        s.pPrepared = nullptr;
        --self.mLive;
    }

    static inline RecordingPreparer* sCurrent = nullptr;
    MoxStreamPreparation mSaved{};
    int32_t mLive = 0;
};

} // namespace moxtest
