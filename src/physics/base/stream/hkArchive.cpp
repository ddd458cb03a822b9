/*
 * Moves arrays of fixed-size elements between memory and a stream, reversing the bytes of each
 * element when swapping is on. An archive holds one reference to its reader or writer, whether
 * that was passed in, opened by file name or built over memory, and gives it up on replacement or
 * destruction. Without a stream, reads and writes do nothing.
 */
#include "physics/base/stream/hkArchive.h"

#include <algorithm>
#include <cstring>

#include "physics/base/fileSystem/hkFileSystem.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkBufferedStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"

namespace {
void reverseElements(char* p, int elementSize, int count)
{
    // Other sizes stay as they are; single bytes have no order to change. A 4-byte element 01 02
    // 03 04 becomes 04 03 02 01.
    if (elementSize != 2 && elementSize != 4 && elementSize != 8) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        std::reverse(p + i * elementSize, p + (i + 1) * elementSize);
    }
}
} // namespace

hkIArchive::hkIArchive(hkStreamReader* reader, hkBool swapBytes) : m_reader(reader), m_swapBytes(swapBytes)
{
    // The archive takes its own reference, and the caller keeps and releases the one it had.
    if (m_reader) {
        m_reader->addReference();
    }
}

hkIArchive::hkIArchive(const char* fileName, hkBool swapBytes) : m_swapBytes(swapBytes)
{
    if (hkFileSystem* fs = hkFileSystem::getInstancePtr()) {
        // No reference is added here: the one createReader hands over is released by the
        // destructor.
        m_reader = fs->createReader(fileName);
    }
}

hkIArchive::hkIArchive(const void* buffer, int size, hkBool swapBytes)
    : m_reader(hkCreateObject<hkMemoryStreamReader>(buffer, size, hkMemoryStreamReader::BUFFER_BORROW)),
      m_swapBytes(swapBytes)
{
}

hkIArchive::~hkIArchive()
{
    if (m_reader) {
        m_reader->removeReference();
    }
}

void hkIArchive::readElements(void* buffer, int elementSize, int count)
{
    // Computed in 64 bits because the product can exceed an int: 8 * 300000000 is 2400000000,
    // which is over the limit, so nothing is read and buffer stays untouched.
    const long long total = (long long)elementSize * count;
    if (!m_reader || total <= 0 || total > 0x7FFFFFFF) {
        return;
    }
    m_reader->read(buffer, int(total));
    if (m_swapBytes) {
        reverseElements(static_cast<char*>(buffer), elementSize, count);
    }
}

void hkIArchive::replaceReader(hkStreamReader* reader)
{
    // The new reader is referenced before the old one is released, so passing the reader already
    // in use can't destroy it in between. Null is allowed and detaches the archive.
    if (reader) {
        reader->addReference();
    }
    if (m_reader) {
        m_reader->removeReference();
    }
    m_reader = reader;
}

hkOArchive::hkOArchive(hkStreamWriter* writer, hkBool swapBytes) : m_writer(writer), m_swapBytes(swapBytes)
{
    if (m_writer) {
        m_writer->addReference();
    }
}

hkOArchive::hkOArchive(const char* fileName, hkBool swapBytes) : m_swapBytes(swapBytes)
{
    if (hkFileSystem* fs = hkFileSystem::getInstancePtr()) {
        m_writer = fs->createWriter(fileName);
    }
}

hkOArchive::hkOArchive(void* buffer, int size, hkBool swapBytes)
    : m_writer(hkCreateObject<hkBufferedStreamWriter>(buffer, size, hkBool(0))), m_swapBytes(swapBytes)
{
}

hkOArchive::hkOArchive(hkArray<char>& array, hkBool swapBytes)
    : m_writer(hkCreateObject<hkArrayStreamWriter>(&array, 1)), m_swapBytes(swapBytes)
{
}

hkOArchive::~hkOArchive()
{
    if (m_writer) {
        m_writer->removeReference();
    }
}

void hkOArchive::writeElements(const void* buffer, int elementSize, int count)
{
    const long long total64 = (long long)elementSize * count;
    // The limit on elementSize also keeps perBlock below from becoming 0, and it applies without
    // swapping too.
    if (!m_writer || total64 <= 0 || total64 > 0x7FFFFFFF || elementSize > 512) {
        return;
    }
    int total = int(total64);
    if (!m_swapBytes) {
        m_writer->write(buffer, total);
        return;
    }
    // The source is const, so swapping is done in a local copy of up to 512 bytes. 300 elements of
    // 4 bytes are 1200 bytes: two blocks of 128 elements, then a tail of 176 bytes or 44 elements.
    // The swappable sizes 2, 4 and 8 divide 512, so no such element is split between blocks.
    const int perBlock = 512 / elementSize;
    const int tailBytes = total % 512;
    const int tailCount = tailBytes / elementSize;
    const char* src = static_cast<const char*>(buffer);
    char block[512];
    while (total > 0) {
        int bytes, elements;
        if (total >= 512) {
            bytes = 512;
            elements = perBlock;
        } else {
            bytes = tailBytes;
            elements = tailCount;
        }
        if (bytes == 0) {
            break;
        }
        std::memcpy(block, src, size_t(bytes));
        reverseElements(block, elementSize, elements);
        m_writer->write(block, bytes);
        src += bytes;
        total -= bytes;
    }
}

void hkOArchive::replaceWriter(hkStreamWriter* writer)
{
    // Same order as in replaceReader, for the same reason.
    if (writer) {
        writer->addReference();
    }
    if (m_writer) {
        m_writer->removeReference();
    }
    m_writer = writer;
}
