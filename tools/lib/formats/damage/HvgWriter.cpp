/*
 * Writes materials and geometry nodes in two forms, as nested binary chunks and as an indented
 * text with matching keywords. The binary side works from the inside out: leaf payloads are
 * gathered in Bytes, wrapped by Chunk, and joined by Container, whose size can be known only once
 * its children are complete. The text side writes front to back through TextOut, which tracks the
 * nesting depth. Both walk a node in the same order, so a change to the sequence in one usually
 * belongs in the other.
 */
#include "formats/damage/HvgWriter.h"

#include <cstdio>
#include <cstring>

namespace {

// The ids used for containers have the top bit set, and those of plain data chunks do not.
constexpr uint32_t kRoot = 0x80011000, kMatList = 0x80012000, kMaterial = 0x80012001, kMaterialId = 0x00012003,
                   kMaterialName = 0x00010103, kTexture = 0x80012004, kTextureId = 0x00012005,
                   kTextureType = 0x00012006, kTextureName = 0x00010102, kGeom = 0x80011200, kData = 0x00011207,
                   kPivot = 0x0001121A, kVList = 0x00011201, kFList = 0x00011202, kChannel = 0x00011224,
                   kSmooth = 0x00011217, kEList = 0x00011212, kNList = 0x00011204, kUList = 0x00011205,
                   kProperties = 0x00011208, kExtents = 0x00011210, kInstance = 0x00011209;

// Append-only buffer for one payload. Integers go out low byte first whatever the host's byte
// order.
struct Bytes {
    std::vector<uint8_t> v;
    void U32(uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
    }
    void F32(float f)
    {
        uint32_t x;
        // Copies the bit pattern, so no value is converted: 1.0f is stored as 00 00 80 3F.
        std::memcpy(&x, &f, 4);
        U32(x);
    }
    // The terminating zero is counted in the chunk size and nothing is padded, so the next chunk
    // may start at any offset.
    void Text(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        v.push_back(0);
    }
    void Field(const std::string& s, std::size_t width)
    {
        // The last byte is zero even when the string is too long: a width of 40 holds at most 39
        // characters.
        for (std::size_t i = 0; i < width; ++i)
            v.push_back(i < s.size() && i + 1 < width ? uint8_t(s[i]) : 0);
    }
};

} // namespace

// The size field covers the payload without the 8-byte head. The text "ab" with its zero gives
// size 3 and 11 bytes in total.
std::vector<uint8_t> HvgWriter::Chunk(uint32_t id, const std::vector<uint8_t>& payload)
{
    Bytes b;
    b.U32(id);
    b.U32(uint32_t(payload.size()));
    b.v.insert(b.v.end(), payload.begin(), payload.end());
    return b.v;
}

// The children must be finished chunks, heads included. Two of 11 and 12 bytes give a payload size
// of 23.
std::vector<uint8_t> HvgWriter::Container(uint32_t id, const std::vector<std::vector<uint8_t>>& children)
{
    std::vector<uint8_t> payload;
    for (const auto& c : children)
        payload.insert(payload.end(), c.begin(), c.end());
    return Chunk(id, payload);
}

// Collects the child chunks in file order and wraps them at the end. The name chunk is written for
// every node; lists are skipped when empty, and pivot, properties, extents and instance follow
// their flags.
std::vector<uint8_t> HvgWriter::NodeChunk(const HvgNode& node)
{
    std::vector<std::vector<uint8_t>> children;
    Bytes data;
    // Eight zero bytes stand ahead of the name.
    data.v.resize(8, 0);
    data.Text(node.name);
    children.push_back(Chunk(kData, data.v));
    if (node.hasPivot) {
        Bytes p;
        for (float f : node.pivot)
            p.F32(f);
        children.push_back(Chunk(kPivot, p.v));
    }
    auto vectors = [&](uint32_t id, const std::vector<std::array<float, 3>>& list) {
        if (list.empty())
            return;
        Bytes b;
        for (const auto& x : list)
            b.F32(x[0]), b.F32(x[1]), b.F32(x[2]);
        children.push_back(Chunk(id, b.v));
    };
    // Kept as a lambda because the colour channels go either before or after the face list,
    // depending on channelsFirst; exactly one of the two calls runs.
    auto channels = [&] {
        for (const HvgColourChannel& ch : node.channels) {
            Bytes b;
            b.Field(ch.name, 40);
            // A claimed count of 0 or more replaces the real one in this field alone. Two colours
            // with claimedColours 5 store a 5, yet two entries follow and the chunk size matches
            // those two. Negative means the real count.
            b.U32(ch.claimedColours >= 0 ? uint32_t(ch.claimedColours) : uint32_t(ch.colours.size()));
            b.U32(ch.claimedFaces >= 0 ? uint32_t(ch.claimedFaces) : uint32_t(ch.faces.size()));
            for (const auto& c : ch.colours)
                b.v.insert(b.v.end(), c.begin(), c.end());
            for (const auto& f : ch.faces)
                b.U32(f[0]), b.U32(f[1]), b.U32(f[2]), b.U32(0);
            children.push_back(Chunk(kChannel, b.v));
        }
    };
    vectors(kVList, node.positions);
    if (node.channelsFirst)
        channels();
    if (!node.faces.empty()) {
        Bytes b;
        for (const HvgFace& f : node.faces) {
            // Each index triple is filled up to 16 bytes with a zero word. Three triples, the
            // material and the flag with its three zero bytes make 56 bytes per face.
            for (const auto* triple : {&f.position, &f.uv, &f.normal}) {
                b.U32((*triple)[0]), b.U32((*triple)[1]), b.U32((*triple)[2]);
                b.U32(0);
            }
            b.U32(f.material);
            b.v.push_back(uint8_t(f.twoSided));
            b.v.insert(b.v.end(), 3, 0);
        }
        children.push_back(Chunk(kFList, b.v));
    }
    if (!node.channelsFirst)
        channels();
    if (!node.smoothing.empty()) {
        Bytes b;
        for (uint32_t s : node.smoothing)
            b.U32(s);
        children.push_back(Chunk(kSmooth, b.v));
    }
    if (!node.edges.empty()) {
        Bytes b;
        for (const auto& e : node.edges) {
            // The three edge flags and 13 zeros make an entry of 16 bytes.
            b.v.insert(b.v.end(), e.begin(), e.end());
            b.v.insert(b.v.end(), 13, 0);
        }
        children.push_back(Chunk(kEList, b.v));
    }
    vectors(kNList, node.normals);
    if (!node.uvs.empty()) {
        Bytes b;
        for (const auto& uv : node.uvs)
            b.F32(uv[0]), b.F32(uv[1]);
        children.push_back(Chunk(kUList, b.v));
    }
    // Decided by the flag and not by the text, so an empty string still yields a chunk, holding
    // just the terminator.
    if (node.hasProperties) {
        Bytes b;
        b.Text(node.properties);
        children.push_back(Chunk(kProperties, b.v));
    }
    if (node.hasExtents) {
        Bytes b;
        for (float f : node.extents)
            b.F32(f);
        children.push_back(Chunk(kExtents, b.v));
    }
    if (node.hasInstance) {
        Bytes b;
        b.U32(uint32_t(node.isInstance));
        b.Text(node.instanceName);
        children.push_back(Chunk(kInstance, b.v));
    }
    // Appended as they are, after all regular children. Each entry needs its own id and size, or
    // the bytes cannot be walked as chunks.
    children.insert(children.end(), node.extraChunks.begin(), node.extraChunks.end());
    return Container(kGeom, children);
}

std::vector<uint8_t> HvgWriter::MaterialList(const std::vector<HvgMaterial>& materials)
{
    std::vector<std::vector<uint8_t>> list;
    // Within a material the id and name come first, then one container per texture.
    for (const HvgMaterial& m : materials) {
        Bytes id, name;
        id.U32(m.id);
        name.Text(m.name);
        std::vector<std::vector<uint8_t>> children = {Chunk(kMaterialId, id.v), Chunk(kMaterialName, name.v)};
        for (const HvgTexture& t : m.textures) {
            Bytes tid, type, tname;
            tid.U32(t.id);
            type.U32(uint32_t(t.type));
            tname.Text(t.name);
            children.push_back(Container(kTexture, {Chunk(kTextureId, tid.v), Chunk(kTextureType, type.v),
                                                    Chunk(kTextureName, tname.v)}));
        }
        list.push_back(Container(kMaterial, children));
    }
    return Container(kMatList, list);
}

// An empty material list produces no chunk at all. With no nodes either, the result is the bare
// 8-byte root head with size 0.
std::vector<uint8_t> HvgWriter::File(const std::vector<HvgMaterial>& materials, const std::vector<HvgNode>& nodes)
{
    std::vector<std::vector<uint8_t>> children;
    if (!materials.empty())
        children.push_back(MaterialList(materials));
    for (const HvgNode& n : nodes)
        children.push_back(NodeChunk(n));
    return Container(kRoot, children);
}

namespace {

// Every Open needs its Close. Besides the missing brace, a depth below zero would turn into an
// enormous space count in the cast to size_t.
struct TextOut {
    std::string s;
    int depth = 0;
    void Line(const std::string& text) { s += std::string(std::size_t(2 * depth), ' ') + text + "\r\n"; }
    void Open(const std::string& keyword)
    {
        Line(keyword);
        Line("{");
        ++depth;
    }
    void Close()
    {
        --depth;
        Line("}");
    }
    template <typename... A>
    void Format(const char* format, A... args)
    {
        // Output beyond 599 characters is cut off. Names are therefore passed to Line, which has
        // no length limit and does not treat a percent sign as a format.
        char buffer[600];
        std::snprintf(buffer, sizeof buffer, format, args...);
        Line(buffer);
    }
};

} // namespace

// Mirrors File for the data the text form has keywords for. Extents, extra chunks and claimed
// counts are not written here; the tables show the real entries.
std::string HvgWriter::Text(const std::vector<HvgMaterial>& materials, const std::vector<HvgNode>& nodes,
                            bool materialIndices)
{
    TextOut t;
    // These lines go out even when both lists are empty. The block is empty and closes at once, so
    // the later blocks start again at depth 0.
    t.Line("*3DSMAX_ASCIIEXPORT");
    t.Line("{");
    t.Line("}");
    if (!materials.empty()) {
        t.Open("BCHUNK_MATLIST");
        for (std::size_t i = 0; i < materials.size(); ++i) {
            const HvgMaterial& m = materials[i];
            t.Open("BCHUNK_MATERIAL");
            // Ids are hexadecimal without a prefix, so 26 appears as 1a, while the optional index
            // line below gives the position in the list in decimal.
            t.Format("BCHUNK_MATERIAL_ID %x", m.id);
            if (materialIndices)
                t.Format("BCHUNK_MATERIAL_IX :%d", int(i));
            t.Line("BCHUNK_MATERIAL_NAME " + m.name);
            for (const HvgTexture& tex : m.textures) {
                t.Open("BCHUNK_TEXTURE");
                t.Format("BCHUNK_TEXTURE_ID %x", tex.id);
                t.Format("BCHUNK_TEXTURE_TYPE %d", tex.type);
                t.Line("BCHUNK_TEXTURE_NAME " + tex.name);
                t.Close();
            }
            t.Close();
        }
        t.Close();
    }
    for (const HvgNode& n : nodes) {
        t.Open("BCHUNK_BGEOM");
        t.Open("BCHUNK_BGEOM_DATA");
        t.Line("Node Name: " + n.name);
        t.Close();
        if (n.hasPivot) {
            t.Open("BCHUNK_BGEOM_PIVOT_MATRIX");
            // The twelve pivot floats as four rows of three, in storage order.
            for (int r = 0; r < 4; ++r)
                t.Format("%.9g %.9g %.9g", n.pivot[3 * r], n.pivot[3 * r + 1], n.pivot[3 * r + 2]);
            t.Close();
        }
        // Starts each row with its index and, like the binary form, leaves out the whole block
        // when the list is empty.
        auto vectors = [&](const char* keyword, const std::vector<std::array<float, 3>>& list) {
            if (list.empty())
                return;
            t.Open(keyword);
            for (std::size_t i = 0; i < list.size(); ++i)
                t.Format("%d %.9g %.9g %.9g", int(i), list[i][0], list[i][1], list[i][2]);
            t.Close();
        };
        auto channels = [&] {
            for (const HvgColourChannel& ch : n.channels) {
                t.Open("BCHUNK_BGEOM_CLRCHANNEL");
                t.Open("BCHUNK_BGEOM_CLRCHANNEL_ChannelInfo");
                t.Line("Channel_Name [" + ch.name + "]");
                t.Close();
                t.Open("BCHUNK_BGEOM_CLRCHANNEL_ColourTable");
                for (std::size_t i = 0; i < ch.colours.size(); ++i)
                    t.Format("%d r:%d g:%d b:%d a:%d", int(i), ch.colours[i][0], ch.colours[i][1], ch.colours[i][2],
                             ch.colours[i][3]);
                t.Close();
                t.Open("BCHUNK_BGEOM_CLRCHANNEL_FaceEntries");
                for (std::size_t i = 0; i < ch.faces.size(); ++i)
                    t.Format("%d Col %u %u %u", int(i), ch.faces[i][0], ch.faces[i][1], ch.faces[i][2]);
                t.Close();
                t.Close();
            }
        };
        vectors("BCHUNK_BGEOM_VLIST", n.positions);
        if (n.channelsFirst)
            channels();
        if (!n.faces.empty()) {
            t.Open("BCHUNK_BGEOM_FLIST");
            for (std::size_t i = 0; i < n.faces.size(); ++i) {
                const HvgFace& f = n.faces[i];
                t.Format("%d Vrt %u %u %u UV %u %u %u Nrm %u %u %u Mat %u 2Si %d", int(i), f.position[0],
                         f.position[1], f.position[2], f.uv[0], f.uv[1], f.uv[2], f.normal[0], f.normal[1],
                         f.normal[2], f.material, int(f.twoSided));
            }
            t.Close();
        }
        if (!n.channelsFirst)
            channels();
        if (!n.smoothing.empty()) {
            t.Open("BCHUNK_BGEOM_SMOOTHLIST");
            for (std::size_t i = 0; i < n.smoothing.size(); ++i)
                t.Format("%d Grp %u", int(i), n.smoothing[i]);
            t.Close();
        }
        if (!n.edges.empty()) {
            t.Open("BCHUNK_BGEOM_ELIST");
            // Any nonzero flag is shown as 1, whereas the binary form stores the flag byte itself.
            for (std::size_t i = 0; i < n.edges.size(); ++i)
                t.Format("%d %d %d %d", int(i), n.edges[i][0] ? 1 : 0, n.edges[i][1] ? 1 : 0, n.edges[i][2] ? 1 : 0);
            t.Close();
        }
        vectors("BCHUNK_BGEOM_NLIST", n.normals);
        if (!n.uvs.empty()) {
            t.Open("BCHUNK_BGEOM_ULIST");
            for (std::size_t i = 0; i < n.uvs.size(); ++i)
                t.Format("%d %.9g %.9g", int(i), n.uvs[i][0], n.uvs[i][1]);
            t.Close();
        }
        if (n.hasProperties) {
            t.Open("BCHUNK_BGEOM_PROPERTIES");
            std::size_t start = 0;
            // Splits the text at newlines and ends each piece with CR LF, bypassing Line so that
            // no indentation is added to it. "a\nb" gives two lines, and a trailing newline adds
            // no empty one.
            while (start < n.properties.size()) {
                std::size_t end = n.properties.find('\n', start);
                // The last piece may lack a newline. Taking the size as its end puts the next
                // start past the text, which ends the loop.
                if (end == std::string::npos)
                    end = n.properties.size();
                t.s += n.properties.substr(start, end - start) + "\r\n";
                start = end + 1;
            }
            t.Close();
        }
        if (n.hasInstance) {
            t.Open("BCHUNK_BGEOM_INSTANCE");
            t.Format("isInstance: %d", n.isInstance);
            t.Line("instName  : " + n.instanceName);
            t.Close();
        }
        t.Close();
    }
    return t.s;
}
