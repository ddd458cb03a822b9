// The analyzer's pictures: frames drawn as coloured bars, written as uncompressed TGA images.
// Every option is checked against the captured frames and every pixel write against the image,
// so options beyond what was captured draw nothing rather than outside the pixels.
#include <cmath>
#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkTimerStreamAnalyzer.h"
#include "physics/base/stream/hkStreamWriter.h"
#include "physics/base/string/hkString.h"

namespace {

using Node = hkTimerStreamAnalyzer::Node;

// Packed with alpha in the top byte, then red, green and blue. writeTga sends the lowest byte
// first, giving the blue, green, red, alpha order of a 32-bit TGA.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// At four bytes a pixel this caps the buffer at 64 MiB, so the byte count that drawImage narrows
// to int still fits.
constexpr long long kMaxPixels = 1ll << 24;

// Seven rows per digit, top row first. A row is read as eight 4-bit cells, the leftmost in the
// highest nibble, and a non-zero cell becomes one black pixel.
const uint32_t kDigits[10][7] = {
    {0x800, 0x8080, 0x80008, 0x80008, 0x80008, 0x8080, 0x800},
    {0x8800, 0x80800, 0x800, 0x800, 0x800, 0x800, 0x88888},
    {0x8880, 0x80008, 0x8, 0x80, 0x800, 0x8000, 0x88888},
    {0x88880, 0x8, 0x8, 0x888, 0x8, 0x8, 0x88880},
    {0x80, 0x880, 0x8080, 0x8080, 0x88888, 0x80, 0x80},
    {0x8888, 0x8000, 0x8000, 0x8880, 0x8, 0x8, 0x8880},
    {0x880, 0x8000, 0x80000, 0x80880, 0x88008, 0x80008, 0x8880},
    {0x88888, 0x8, 0x80, 0x800, 0x8000, 0x8000, 0x8000},
    {0x8880, 0x80008, 0x80008, 0x8880, 0x80008, 0x80008, 0x8880},
    {0x8880, 0x80008, 0x80008, 0x8888, 0x8, 0x80, 0x88800},
};

// The frames drawn, the timer column, the frame starts and the frame time.
struct Layout {
    int first = 0;
    int count = 0; // frames drawn
    int threads = 0;
    int column = 0;
    // Left strip of 32 pixels for the frame number, present only when several frames are drawn.
    int margin = 0;
    int usable = 0;
    int rowPitch = 0;
    int band = 0; // rows of one frame: frameGap + threads x rowPitch
    int height = 0;
    float frameTime = 0;
    hkArray<double> start;
};

double nodeEnd(const Node* n, int column)
{
    return n->absoluteStartTime + double(n->value[column]);
}

// adjustScale: a single frame without a fixed time moves the display frame time towards its
// length (drawing); otherwise the current display frame time is used as it stands (pointing at
// a pixel of the picture last drawn).
bool computeLayout(const hkArray<Node*>& trees, const hkTimerStreamAnalyzer::ImageOptions& o,
                   const hkTimerStreamAnalyzer& analyzer, Layout& l, bool adjustScale)
{
    l.threads = trees.getSize();
    if (l.threads == 0 || !trees[0] || o.firstFrame < 0 || o.frameCount <= 0 || o.barHeight < 0 ||
        o.threadGap < 0 || o.frameGap < 0 || o.imageWidth <= 0) {
        return false;
    }
    const int frames = trees[0]->children.getSize();
    // The first thread's tree decides how many frames exist. The sum is 64-bit so that a huge
    // frameCount cannot overflow it. With 5 frames captured, firstFrame 3 and frameCount 10 leave
    // 2 to draw.
    const long long last = (long long)o.firstFrame + o.frameCount < frames ? (long long)o.firstFrame + o.frameCount
                                                                          : frames;
    l.first = o.firstFrame;
    l.count = int(last - o.firstFrame);
    if (l.count <= 0) {
        return false;
    }
    l.margin = l.count > 1 ? 32 : 0;
    l.usable = o.imageWidth - l.margin;
    l.rowPitch = o.barHeight + o.threadGap;
    // For example barHeight 10, threadGap 2, frameGap 5 and two threads give a pitch of 12 and a
    // band of 5 + 24 = 29, so three frames are 87 rows high.
    const long long band = (long long)o.frameGap + (long long)l.threads * l.rowPitch;
    const long long height = band * l.count;
    if (l.usable <= 0 || band <= 0 || height <= 0 || height * o.imageWidth > kMaxPixels) {
        return false;
    }
    l.band = int(band);
    l.height = int(height);

    const hkArray<hkMonitorStreamFrameInfo>& infos = analyzer.getFrameInfos(0);
    const hkMonitorStreamFrameInfo* info = l.first < infos.getSize() ? &infos[l.first] : nullptr;
    // The first drawn frame of thread 0 picks one timer column for the whole picture: timer 1 when
    // it has an absolute time counter, else timer 0. An index outside the eight value columns
    // becomes 0, since it subscripts value[] from here on.
    const int col = info ? (info->absoluteTimeCounter != 0 ? info->indexOfTimer1 : info->indexOfTimer0) : 0;
    l.column = col >= 0 && col < 8 ? col : 0;

    double length = 0;
    l.start.setSize(l.count);
    for (int d = 0; d < l.count; ++d) {
        double s = 1e30;
        for (int t = 0; t < l.threads; ++t) {
            if (!trees[t] || l.first + d >= trees[t]->children.getSize()) {
                continue; // a thread with fewer frames than the first
            }
            const Node* frame = trees[t]->children[l.first + d];
            for (const Node* c : frame->children) {
                s = c->absoluteStartTime < s ? c->absoluteStartTime : s;
            }
            for (const Node* c : frame->children) {
                const double len = double(c->value[l.column]) + c->absoluteStartTime - s;
                length = len > length ? len : length;
            }
        }
        // Applied after this frame's length was measured, so an offset scrolls the picture without
        // changing its scale.
        if (o.timeOffset > 0) {
            s += o.timeOffset;
        }
        l.start[d] = s;
    }

    if (o.fixedFrameTime > 0) {
        l.frameTime = o.fixedFrameTime;
    } else if (l.count == 1 && !adjustScale) {
        l.frameTime = hkTimerDisplayFrameTime;
    } else if (l.count == 1) {
        // Finds the next power of two above the length in thousands: 20000 gives 20, the shifts
        // fill the bits below the highest one to make 31, and adding 1 gives 32, so the target is
        // 32000.
        uint32_t ms = uint32_t(length / 1000.0);
        for (int shift = 1; shift < 32; shift <<= 1) {
            ms |= ms >> shift;
        }
        const double p = double(ms) + 1.0;
        const double target = p * 1000.0;
        const double display = hkTimerDisplayFrameTime;
        // A call moves only 5% of the way, and growth is first capped at a quarter of the current
        // value. From 16666 towards 32000, delta is cut from 15334 to 4166.5 and the scale grows
        // by about 208. It never drops below 16666.
        double delta = target - display;
        delta = delta < display * 0.25 ? delta : display * 0.25;
        double next = display + delta * 0.05;
        next = next > 16666.0 ? next : 16666.0;
        // This outlives the call: repeated drawing approaches the target step by step, and
        // nodeAtPixel reads the value the last drawing left.
        hkTimerDisplayFrameTime = float(next);
        l.frameTime = hkTimerDisplayFrameTime;
    } else {
        l.frameTime = float(length);
    }
    // drawImage divides by the frame time, so zero, negative, infinite and NaN values are refused
    // here.
    return l.frameTime > 0 && std::isfinite(l.frameTime);
}

// The first and last timed (non-value) children of a frame.
bool timedRange(const Node* frame, const Node** firstChild, const Node** lastChild)
{
    *firstChild = *lastChild = nullptr;
    for (const Node* c : frame->children) {
        if (c->type == hkTimerStreamAnalyzer::NODE_VALUE) {
            continue;
        }
        if (!*firstChild) {
            *firstChild = c;
        }
        *lastChild = c;
    }
    return *firstChild != nullptr;
}

// Halves the range, then scans what is left; the children must be in start order. With starts 0,
// 10, 20, 30 and lengths of 5, time 22 narrows to the last two and returns the one at 20. Time 27
// reaches the one at 30, which has not begun yet, and gives null.
Node* childAt(Node* node, double time, int col)
{
    const hkArray<Node*>& ch = node->children;
    int lo = 0, hi = ch.getSize();
    while (hi - lo > 2) {
        const int mid = (lo + hi) / 2;
        // A value node is no timer to steer by, so the halving stops and the scan covers the range
        // left.
        if (ch[mid]->type == hkTimerStreamAnalyzer::NODE_VALUE) {
            break;
        }
        if (ch[mid]->absoluteStartTime <= time) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    for (int i = lo; i < hi; ++i) {
        Node* c = ch[i];
        if (c->type == hkTimerStreamAnalyzer::NODE_VALUE) {
            continue;
        }
        if (nodeEnd(c, col) >= time) {
            return c->absoluteStartTime <= time ? c : nullptr;
        }
    }
    return nullptr;
}

// Resumes from the previous sample's node while that has not ended, instead of descending from the
// frame again. Only its end is tested, so times must not decrease from call to call. Where no
// child covers the time, the node reached so far is the answer, which may be the frame itself.
Node* innermostAt(Node* frame, Node* previous, double time, int col)
{
    Node* n = previous && nodeEnd(previous, col) >= time ? previous : frame;
    while (Node* c = childAt(n, time, col)) {
        n = c;
    }
    return n;
}

// The samples of one bar: null before the frame's first timer, then the innermost timer at
// each step while the time lies before the end of its last timer.
void computeSamples(Node* frame, double start, double step, int usable, int col, hkArray<Node*>& samples)
{
    samples.clear();
    const Node* firstChild;
    const Node* lastChild;
    if (!timedRange(frame, &firstChild, &lastChild)) {
        return;
    }
    const double firstStart = firstChild->absoluteStartTime;
    const double lastEnd = nodeEnd(lastChild, col);
    int k = 0;
    for (; k < usable && start + k * step < firstStart; ++k) {
        samples.pushBack(nullptr);
    }
    // The frame node in the caller's tree is rewritten to span its timers, so drawing and pointing
    // at a pixel both modify the tree.
    frame->absoluteStartTime = firstStart;
    frame->value[col] = float(lastEnd - firstStart + 1.0);
    Node* previous = nullptr;
    // Steps past the last timer get no entry, so samples may be shorter than usable. With start 0,
    // step 10, a first timer at 15 and a last end at 35, the result is two nulls, then nodes for
    // 20 and 30.
    for (; k < usable && start + k * step < lastEnd; ++k) {
        previous = innermostAt(frame, previous, start + k * step, col);
        samples.pushBack(previous);
    }
}

// Row 0 is the lowest row of the picture. Writes outside it are dropped, so callers may pass
// positions beyond the edges.
struct Canvas {
    uint32_t* pixels;
    int width;
    int height;
    void set(long long x, long long y, uint32_t c)
    {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            pixels[y * width + x] = c;
        }
    }
};

// Walks up from the node until a name has a table entry, so a timer without one takes the colour
// of its nearest listed ancestor. The cache is keyed by the name's address and holds answers for
// one table, so it must not be reused with another.
uint32_t sampleColour(const Node* node, const hkTimerStreamAnalyzer::ColourTable* table,
                      hkPointerMap<const char*, uint64_t>& cache)
{
    // Cached per name: bit 32 set with the colour for a table entry, 0 for a name with none.
    for (const Node* n = node; n; n = n->parent) {
        uint64_t known;
        if (cache.get(n->name, &known) != HK_SUCCESS) {
            known = 0;
            if (table) {
                for (int i = 0; i < table->count; ++i) {
                    if (table->entries[i].name && hkStringCompareNoCase(table->entries[i].name, n->name) == 0) {
                        known = (uint64_t(1) << 32) | table->entries[i].colour;
                        break;
                    }
                }
            }
            cache.insert(n->name, known);
        }
        if (known != 0) {
            return uint32_t(known);
        }
    }
    return kWhite;
}

} // namespace

// The first entry matching without regard to case wins; white stands for no table, no name or no
// match.
uint32_t hkTimerStreamAnalyzer::colourOf(const ColourTable* table, const char* name)
{
    if (table && name) {
        for (int i = 0; i < table->count; ++i) {
            if (table->entries[i].name && hkStringCompareNoCase(table->entries[i].name, name) == 0) {
                return table->entries[i].colour;
            }
        }
    }
    return 0xFFFFFFFFu;
}

// The caller must return the buffer through hkThreadMemory's deallocateSized. Null, with outHeight
// 0, means the layout was refused or no memory was had. The grid lines are drawn last and so lie
// over the bars.
uint32_t* hkTimerStreamAnalyzer::drawImage(const hkArray<Node*>& trees, const ImageOptions& o,
                                           const hkTimerStreamAnalyzer& analyzer, int* outHeight,
                                           float* outFrameTime)
{
    Layout l;
    if (outHeight) {
        *outHeight = 0;
    }
    if (!computeLayout(trees, o, analyzer, l, true)) {
        return nullptr;
    }
    if (outFrameTime) {
        *outFrameTime = l.frameTime;
    }
    const long long bytes = (long long)o.imageWidth * l.height * 4;
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    auto* pixels = mem ? static_cast<uint32_t*>(mem->allocateSized(int(bytes), HK_MEMORY_CLASS_TIMER_IMAGE)) : nullptr;
    if (!pixels) {
        return nullptr;
    }
    // Pixels that nothing writes stay 0, such as the rest of a bar after its last timer.
    std::memset(pixels, 0, size_t(bytes));
    Canvas canvas{pixels, o.imageWidth, l.height};
    hkPointerMap<const char*, uint64_t> colours;
    hkArray<Node*> samples;
    const double step = double(l.frameTime) / double(l.usable);

    int top = l.height; // one past the highest row not yet used
    for (int d = 0; d < l.count; ++d) {
        top -= o.frameGap;
        if (l.count > 1) {
            const int frameIndex = l.first + d;
            const int digits[4] = {frameIndex / 1000 % 10, frameIndex / 100 % 10, frameIndex / 10 % 10,
                                   frameIndex % 10};
            const int bottom = top - l.rowPitch; // the lowest row of the first thread's band
            for (int i = 0; i < 4; ++i) {
                for (int r = 0; r < 7; ++r) {
                    const uint32_t bits = kDigits[digits[i]][r];
                    for (int k = 0; k < 8; ++k) {
                        if ((bits >> (28 - 4 * k)) & 0xF) {
                            // 6 - r turns the glyph's top-first rows into rows counted from the
                            // bottom. At 7 pixels per digit the fourth one reaches x = 28 at most,
                            // inside the margin.
                            canvas.set(i * 7 + k, bottom + (6 - r), kBlack);
                        }
                    }
                }
            }
        }
        for (int t = 0; t < l.threads; ++t) {
            top -= l.rowPitch;
            // The pitch is already taken off, so a thread without this frame leaves an empty lane
            // and the threads after it keep their places.
            if (!trees[t] || l.first + d >= trees[t]->children.getSize()) {
                continue;
            }
            computeSamples(trees[t]->children[l.first + d], l.start[d], step, l.usable, l.column, samples);
            for (int x = 0; x < samples.getSize(); ++x) {
                const uint32_t c = samples[x] ? sampleColour(samples[x], o.colourTable, colours) : kWhite;
                for (int y = 0; y < o.barHeight; ++y) {
                    canvas.set(l.margin + x, top + y, c);
                }
            }
        }
    }

    const double pixelsPerMs = double(l.usable) * 1000.0 / double(l.frameTime);
    // Whole thousands leave the blue lines where they are, so only the remainder shifts them. At
    // 50 pixels per 1000 time units, an offset of 2300 leaves 300 and moves the lines about 15
    // pixels left.
    const long long offsetMs = o.timeOffset > 0 ? (long long)o.timeOffset % 1000 : 0;
    const long long shift = (long long)(double(offsetMs) * 0.001 * pixelsPerMs);
    if (pixelsPerMs > 5) {
        for (long long n = 0;; ++n) {
            // Computed from n each time, so the fractions cut off do not add up across the
            // picture.
            const long long x = l.margin - shift + (long long)(double(n) * pixelsPerMs);
            if (x >= o.imageWidth) {
                break;
            }
            for (int y = 0; y < l.height; ++y) {
                canvas.set(x, y, kBlue);
            }
        }
    }
    const long long spacing = (long long)(double(l.usable) * 16666.0 / double(l.frameTime));
    // A spacing of 0 would keep x from advancing. With 1000 usable pixels for 20000 time units,
    // the green lines stand 833 pixels apart.
    if (spacing > 0) {
        for (long long x = l.margin - shift; x < o.imageWidth; x += spacing) {
            for (int y = 0; y < l.height; ++y) {
                canvas.set(x, y, kGreen);
                canvas.set(x + 1, y, kGreen);
            }
        }
    }
    if (outHeight) {
        *outHeight = l.height;
    }
    return pixels;
}

hkBool hkTimerStreamAnalyzer::writeTga(const uint32_t* pixels, hkStreamWriter& stream, int width, int height)
{
    unsigned char header[18] = {};
    // Type 2 is uncompressed true colour. Byte 17 stays 0, which puts the origin at the lower left
    // and so matches row 0 being the lowest.
    header[2] = 2;
    header[12] = uint8_t(width);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height);
    header[15] = uint8_t(height >> 8);
    header[16] = 32;
    stream.write(header, 18);
    const long long n = (long long)width * height;
    unsigned char row[4096];
    int used = 0;
    for (long long i = 0; i < n; ++i) {
        const uint32_t c = pixels[i];
        row[used++] = uint8_t(c);
        row[used++] = uint8_t(c >> 8);
        row[used++] = uint8_t(c >> 16);
        row[used++] = uint8_t(c >> 24);
        // The buffer size is a multiple of the four bytes per pixel, so used meets it exactly and
        // cannot step over it.
        if (used == int(sizeof(row))) {
            stream.write(row, used);
            used = 0;
        }
    }
    if (used > 0) {
        stream.write(row, used);
    }
    return 1;
}

// Repeats drawImage's layout and sampling for one bar, so it needs the same options and frames as
// the picture. y counts from the lowest row. With height 87, band 29, frameGap 5 and pitch 12, y =
// 50 gives r = 36, frame 1 and 7 - 5 = 2 within the band, hence thread 0.
hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::nodeAtPixel(int x, int y, const hkArray<Node*>& trees,
                                                                const ImageOptions& o,
                                                                const hkTimerStreamAnalyzer& analyzer)
{
    Layout l;
    const bool ok = computeLayout(trees, o, analyzer, l, false);
    if (!ok || x < l.margin || x >= o.imageWidth || y < 0 || y >= l.height) {
        return nullptr;
    }
    const int r = l.height - y - 1;
    const int frame = r / l.band;
    const int inBand = r % l.band - o.frameGap; // the frame's gap comes first from the top
    // The pitch can be 0 when frameGap alone makes up the band, and it is the divisor below.
    if (inBand < 0 || l.rowPitch <= 0) {
        return nullptr;
    }
    const int thread = inBand / l.rowPitch;
    if (thread >= l.threads || !trees[thread] || l.first + frame >= trees[thread]->children.getSize()) {
        return nullptr;
    }
    hkArray<Node*> samples;
    computeSamples(trees[thread]->children[l.first + frame], l.start[frame], double(l.frameTime) / double(l.usable),
                   l.usable, l.column, samples);
    const int at = x - l.margin;
    // Null before the first timer and after the last. A pixel in the gap above a bar still answers
    // for that bar, as barHeight is not compared.
    return at < samples.getSize() ? samples[at] : nullptr;
}

void hkTimerStreamAnalyzer::writeImage(const ImageOptions& options, hkStreamWriter& stream) const
{
    hkArray<Node*> trees;
    for (int t = 0; t < m_numThreads + m_numSpus; ++t) {
        trees.pushBack(buildThreadTree(t, 0));
    }
    int height = 0;
    float frameTime = 0;
    uint32_t* pixels = drawImage(trees, options, *this, &height, &frameTime);
    if (pixels) {
        writeTga(pixels, stream, options.imageWidth, height);
        // The pixels came from hkThreadMemory in drawImage and go back the same way. When
        // drawImage refuses the options, nothing is written to the stream.
        hkThreadMemory::getInstance().deallocateSized(pixels);
    }
    for (Node* t : trees) {
        Node::destroy(t);
    }
}
