#pragma once
// A small VP6 encoder for content and tests: key and inter frames, bool- or Huffman-coded
// coefficients, every macroblock mode (chosen by cost or forced), golden refresh, interlaced
// macroblocks, size changes and any quantiser. It keeps the decoder's reconstruction of every
// frame, so a decoder's output can be compared bit for bit.
#include "packages/movie/vp6/Vp6Frame.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace nrtools {

// A picture in three planes: Y of width x height, U and V of (width / 2) x (height / 2).
struct Vp6Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    Vp6Picture() = default;
    Vp6Picture(int w, int h)
        : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(size_t(w / 2) * (h / 2))
    {
    }
    std::vector<uint8_t>& Plane(int p) { return p == 0 ? y : (p == 1 ? u : v); }
    const std::vector<uint8_t>& Plane(int p) const { return p == 0 ? y : (p == 1 ? u : v); }
};

struct Vp6FrameOptions {
    int quantiser = 40;       // 0 coarsest .. 63 finest
    bool key = false;         // the first frame and every size change are key frames anyway
    bool huffman = false;
    bool interlaced = false;  // the stream's interlace flag (taken at key frames)
    bool goldenRefresh = false;
    // A forced macroblock mode (0-9) for (row, column), or -1 to choose by cost.
    std::function<int(int row, int col)> mode;
    // A forced four-vector sub-mode (0-3) for (row, column, block), or -1 to choose by cost.
    std::function<int(int row, int col, int block)> subMode;
    // A forced interlace flag (0 or 1) for (row, column), or -1 to choose by cost.
    std::function<int(int row, int col)> interlace;
    // Sends model updates (probabilities, reorder table, mode statistics) that the frame then uses.
    bool updateModels = false;
    // Huffman frames: announce runs of blocks with a zero DC or an empty AC part.
    bool blockRuns = true;
    // Whole pixels searched around each candidate for coded vectors.
    int searchRange = 3;
};

class Vp6Encoder {
public:
    Vp6Encoder();
    ~Vp6Encoder();
    Vp6Encoder(const Vp6Encoder&) = delete;
    Vp6Encoder& operator=(const Vp6Encoder&) = delete;

    // One compressed frame of the picture (width and height multiples of 16); empty when the
    // first partition outgrows its 16-bit offset.
    std::vector<uint8_t> EncodeFrame(const Vp6Picture& source, const Vp6FrameOptions& options);
    // Only bool-coded frames with the default models: Huffman coding and model updates are left
    // out whatever the options ask (the demo content's movies, which any VP6 decoder shows as ours
    // does; our Huffman codes and model-update tables are our own, see the README).
    void SetPortableOnly(bool on) { mPortableOnly = on; }
    // The reconstruction of the last frame, as a decoder shows it.
    Vp6Picture Reconstruction() const;
    // Macroblock modes used by the last frame (row-major).
    const std::vector<uint8_t>& LastModes() const { return mModes; }
    const std::vector<uint8_t>& LastInterlaced() const { return mInterlaced; }

private:
    struct Pass;
    void SetSize(int width, int height);
    void ChooseMacroblock(const Vp6Picture& source, const Vp6FrameOptions& options, int row, int col,
                          Vp6::MacroblockInfo& info);
    int64_t PredictionCost(const Vp6Picture& source, int reference, int b, int row, int col, bool interlaced,
                           Vp6::MotionVector v) const;
    Vp6::MotionVector SearchVector(const Vp6Picture& source, int reference, int row, int col, bool interlaced,
                                   const Vp6::Candidates& cand, int blockOnly, int range) const;
    void Quantise(const Vp6Picture& source, int b, const Vp6::BlockPlace& place, const uint8_t* prediction,
                  int32_t predictor, int32_t coefficients[64]) const;

    Vp6::FrameState mState;
    std::vector<uint8_t> mBuffers[3];
    bool mPortableOnly = false;
    int mDecode = 0;
    int mGolden = 1;
    int mLast = 2;
    int mSpare = -1;
    bool mHaveKey = false;
    int mFrame = 0;
    std::vector<uint8_t> mModes;
    std::vector<uint8_t> mInterlaced;
};

// Picture helpers for tests and content: a deterministic moving pattern, and PSNR per plane.
Vp6Picture MakeTestPicture(int width, int height, int frame, uint32_t seed);
double PlanePsnr(const Vp6Picture& a, const Vp6Picture& b, int plane);

} // namespace nrtools
