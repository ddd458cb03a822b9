#pragma once
// Copies per-frame stretches of monitor streams and rebuilds them into trees of named timers.
// Every walk of a stream checks that each record lies wholly inside the stretch, so a stream
// recorded elsewhere (or cut short) ends its walk instead of being read past its end.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/monitor/hkMonitorStream.h"

class hkOstream;
class hkStreamWriter;

struct hkMonitorStreamFrameInfo {
    enum AbsoluteTimeCounter : uint32_t {
        ABSOLUTE_TIME_TIMER_0 = 0,
        ABSOLUTE_TIME_TIMER_1 = 1,
        ABSOLUTE_TIME_NOT_TIMED = 0xFFFFFFFFu,
    };
    const char* heading = "Unknown Heading";
    int32_t indexOfTimer0 = 0; // column 0-7 that time0 differences add to; other values drop them
    int32_t indexOfTimer1 = 1;
    AbsoluteTimeCounter absoluteTimeCounter = ABSOLUTE_TIME_TIMER_0;
    float timerFactor0 = 1.0f;
    float timerFactor1 = 1.0f;
    int32_t threadId = 0;
    int32_t frameStreamStart = 0;
    int32_t frameStreamEnd = 0;
};

// Strings of a stream recorded by another program: its string addresses and the local copies.
struct hkMonitorStreamStringMap {
    struct StringMap {
        uint64_t id;
        const char* string;
    };
    hkArray<StringMap> map;
};

class hkTimerStreamAnalyzer {
public:
    enum NodeType : int32_t { NODE_TIMER = 0, NODE_DIRECTORY = 1, NODE_VALUE = 2 };
    enum : uint32_t { NODE_EXPANDED = 1 };

    struct Node {
        float value[8] = {};
        uint16_t count[8] = {};
        hkArray<Node*> children;
        double absoluteStartTime = 0;
        Node* parent = nullptr;
        const char* name = "";
        uint32_t flags = 0;
        int32_t type = NODE_TIMER;

        // A node from the thread memory, appended to its parent's children.
        static Node* create(Node* parent, const char* name, int32_t type);
        // Deletes the node's children recursively (the node itself stays).
        void deleteChildren();
        // Deletes the children and the node.
        static void destroy(Node* node);
        bool isExpanded() const { return (flags & NODE_EXPANDED) != 0; }
    };

    struct CursorKeys {
        hkBool up = 0, down = 0, left = 0, right = 0;
    };

    // dataCapacity bytes of captured stream data at most.
    hkTimerStreamAnalyzer(int dataCapacity, int numThreads, int numSpus);
    ~hkTimerStreamAnalyzer();

    void setThreadCount(int numThreads, int numSpus);
    void reset();
    // Copies a frame's stream bytes; false (nothing captured) when they do not fit or the
    // frame names a thread the analyzer does not have.
    hkBool captureFrame(const char* streamBegin, const char* streamEnd, const hkMonitorStreamFrameInfo& info);

    // A directory "/" with one frame tree per captured frame of the thread (null for a thread
    // the analyzer does not have).
    Node* buildThreadTree(int threadIndex, hkBool reuseNodes) const;
    static Node* buildFrameTree(const char* begin, const char* end, const hkMonitorStreamFrameInfo& info,
                                const char* rootName, hkBool reuseNodes);

    static Node* findOrAddChild(const char* name, Node* parent, int32_t type, hkBool reuse);
    static Node* findChild(const char* name, Node* parent, hkBool firstAsFallback);
    static Node* nextSiblingNamed(Node* node, const char* name, Node* parent);
    static void addTrees(Node* destination, const Node* source);
    static void scaleColumn(Node* node, int column, float factor);
    static void blendColumn(Node* destination, const Node* source, int column, int sourceColumn, float keep);
    static Node* navigate(const CursorKeys& keys, Node* node);

    // Every string of a local stretch (and every sub-timer string) into map, each its own value.
    static void collectStrings(const char* begin, const char* end, hkPointerMap<const char*, const char*>& map);
    // Replaces the string words of a foreign stretch by local strings found by the words as they
    // stand; with swapBytes also reverses time and value fields. Fails at a word not in the map.
    static hkResult remapStrings(char* begin, char* end, const hkPointerMap<uint64_t, const char*>& idToString,
                                 hkBool swapBytes);

    // --- text reports ---
    enum ReportFlags : int {
        REPORT_TOTAL = 1,      // all frames' timers added together
        REPORT_PER_FRAME = 2,  // one ASCII-art bar per frame
        REPORT_SUMMARY = 4,    // per-frame summaries (a column per thread when several)
        REPORT_DETAILS = 8,    // per-frame, per-thread trees
    };
    struct TreeTableOptions {
        int32_t firstColumnWidth = 0; // computed by printTreeTable
        int32_t columnWidth = 16;
        int32_t indentPerLevel = 4;
        int32_t columnShiftPerLevel = 2;
        hkBool showCursor = 0;
        Node* cursorNode = nullptr;
        char cursorChar = '>';
        char expandedChar = '-';
    };
    void writeReport(hkOstream& stream, int reportFlags) const;
    // One line per node below node (nothing for depth 0 itself), children indented by tabs.
    static void printTree(hkOstream& stream, const Node* node, int depth, float factor);
    // A table with one column per thread and SPU (and their averages) below a header line.
    static void printTreeTable(const Node* root, int numThreads, int numSpus, hkOstream& stream,
                               TreeTableOptions& options);

    // --- pictures: one band per frame and thread, each pixel column coloured by the innermost
    // timer running at that moment ---
    struct ColourTable {
        struct Entry {
            const char* name;
            uint32_t colour; // 0xAARRGGBB
        };
        const Entry* entries = nullptr;
        int count = 0;
    };
    struct ImageOptions {
        int32_t firstFrame = 0;
        int32_t frameCount = 1;     // limited to the frames the first thread has
        int32_t barHeight = 8;
        int32_t threadGap = 2;
        int32_t frameGap = 4;
        int32_t imageWidth = 256;
        float fixedFrameTime = 0;   // > 0: the time one image width represents
        float timeOffset = 0;       // > 0: added to every frame's start
        hkBool unused = 0;
        const ColourTable* colourTable = nullptr;
    };
    // Builds the trees, draws them and writes a TGA image when there are pixels.
    void writeImage(const ImageOptions& options, hkStreamWriter& stream) const;
    // Pixels (0xAARRGGBB words, rows bottom to top) from hkThreadMemory::allocateSized, freed by
    // the caller with deallocateSized; null when the options select nothing to draw.
    static uint32_t* drawImage(const hkArray<Node*>& trees, const ImageOptions& options,
                               const hkTimerStreamAnalyzer& analyzer, int* outHeight, float* outFrameTime);
    static hkBool writeTga(const uint32_t* pixels, hkStreamWriter& stream, int width, int height);
    // The timer drawn at pixel (x, y) (rows counted from the bottom), or null.
    static Node* nodeAtPixel(int x, int y, const hkArray<Node*>& trees, const ImageOptions& options,
                             const hkTimerStreamAnalyzer& analyzer);
    // The colour of the first entry named like name (any case), or 0xFFFFFFFF.
    static uint32_t colourOf(const ColourTable* table, const char* name);

    int getNumThreads() const { return m_numThreads; }
    int getNumSpus() const { return m_numSpus; }
    const hkArray<hkMonitorStreamFrameInfo>& getFrameInfos(int thread) const { return m_frameInfos[thread]; }
    const char* m_rootNodeName = "Simulate";

private:
    hkArray<hkArray<hkMonitorStreamFrameInfo>> m_frameInfos;
    hkArray<char> m_capturedData;
    int m_capacity;
    int m_numThreads = 0;
    int m_numSpus = 0;
};

// The frame time the timer pictures scale to; 16666.6 until a picture adjusts it.
extern float hkTimerDisplayFrameTime;
