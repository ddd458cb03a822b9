#pragma once
// The action-script profiler: while enabled it appends compact timing records (entry start with
// its name, entry end, frame start, frame end) to a fixed buffer; when a frame's last recorded end
// lies beyond the threshold, the frame is written as an indented text file
// "ActionScriptProf%03d.gpftxt" through the host's file callbacks. Times are (host clock - frame
// start) / 50. A full buffer drops records; recording never allocates or formats.
#include <cstdint>

class MoxActionScriptFunctionProfiler {
public:
    static constexpr uint32_t kDefaultBufferSize = 204800;
    static constexpr uint32_t kDefaultThreshold = 100000;
    static constexpr uint32_t kLineSize = 128;   // every line fits in this many bytes, zero included
    static constexpr int32_t kMaxIndent = 127;   // spaces

    MoxActionScriptFunctionProfiler() = default;
    ~MoxActionScriptFunctionProfiler() { Free(); }
    MoxActionScriptFunctionProfiler(const MoxActionScriptFunctionProfiler&) = delete;
    MoxActionScriptFunctionProfiler& operator=(const MoxActionScriptFunctionProfiler&) = delete;

    void Allocate();
    void Free();
    void Enable();
    void Disable();
    void SetBufferSize(uint32_t bytes);
    void SetThreshold(uint32_t units) { mnThreshold = units; }

    void FrameStart();
    void FrameEnd();
    // A call's start and end; nothing is done (not even a call) while the profiler is off.
    void Start(const char* name)
    {
        if (mbEnabled) [[unlikely]]
            Record(name);
    }
    void End()
    {
        if (mbEnabled) [[unlikely]]
            RecordEnd();
    }

    bool IsEnabled() const { return mbEnabled; }
    uint32_t GetBufferSize() const { return mnBufferSize; }
    // Bytes recorded in the current frame.
    uint32_t GetUsed() const { return uint32_t(mpWrite - mpBegin); }
    int32_t GetFileCount() const { return mnFileCount; }

private:
    void Record(const char* name);
    void RecordEnd();

    uint32_t Now() const;
    void Dump();

    uint8_t* mpBegin = nullptr;
    uint8_t* mpEnd = nullptr;
    uint8_t* mpWrite = nullptr;
    uint32_t mnBufferSize = kDefaultBufferSize;
    uint32_t mnThreshold = kDefaultThreshold;
    uint32_t mnFrameStartTime = 0;
    uint32_t mnLastEndTime = 0;
    int32_t mnFileCount = 0;
    bool mbEnabled = false;
};
