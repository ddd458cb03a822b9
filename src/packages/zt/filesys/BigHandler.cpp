/*
 * Serves files that lie inside BIG archives as a device of their own. AddArchiveFromFile checks an
 * archive, keeps its directory in memory and appends it to a linked list, which Open and the Find
 * methods search in order of adding. An open entry has no file handle of its own: Open hands out
 * the archive's File, and Read and Seek work through the outer driver and handle passed to them.
 * Entries of one archive share that handle, so a Seek has to place it before reading. RefPack data
 * is decoded during Read, either in one go or through a decoder kept with the entry. Entries and
 * searches point at their archive, which must stay in the list while they are in use.
 */
#include "packages/zt/filesys/BigHandler.h"

#include "packages/zt/codec/Refpack.h"
#include "packages/zt/filesys/AsyncRequest.h"
#include "packages/zt/filesys/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace zt::core {
namespace {

using filesys::AsyncRequest;
using filesys::File;

constexpr const char* kRecordName = "BigFileHandler";
constexpr const char* kTempName = "zt::core::BigHandler::temp Z buf";
constexpr const char* kFindName = "BigHandler::FindStruct";
// The letters OPEN, stored in each open entry; methods that take an entry handle refuse one
// without this value.
constexpr uint32_t kOpenCheck = uint32_t('O') | uint32_t('P') << 8 | uint32_t('E') << 16 | uint32_t('N') << 24;

// State of one search. The index is that of the entry looked at last, with -1 before the first,
// and a null archive means the list is used up.
struct FindRecord {
    BigHandler::Archive* archive = nullptr;
    int64_t index = -1;
    BigView::Walk walk;
    char pattern[257] = {};
};

// The request lives on the stack, so this must wait before returning: the device thread works on
// the request until then. The two helpers below depend on the same rule.
File* OpenAndWait(const char* path)
{
    AsyncRequest r;
    r.Open(path, 0, nullptr, nullptr, 0);
    return r.WaitForHandle();
}

void CloseAndWait(File* file)
{
    AsyncRequest r;
    r.Close(file, nullptr, nullptr, 0);
    r.WaitForStatus();
}

uint64_t ReadAndWait(File* file, void* buffer, uint64_t offset, uint64_t count)
{
    AsyncRequest r;
    r.Read(file, buffer, offset, count, nullptr, nullptr, 0);
    return r.WaitForTransfer();
}

} // namespace

BigHandler::BigHandler(Qv::Allocator::ICoreAllocator* allocator)
    : DeviceDriver("big:"), mAllocator(allocator ? allocator : &Qv::Allocator::MallocCoreAllocator::Instance())
{
}

BigHandler::~BigHandler()
{
    // RemoveArchive moves mFirst on to the next archive, which is what ends this loop.
    while (mFirst)
        RemoveArchive(mFirst);
}

void* BigHandler::Allocate(size_t size, const char* name) { return mAllocator->Alloc(size, name, 0, 16, 0); }

void BigHandler::Free(void* block, size_t size)
{
    // Accepting null lets the failure paths release whatever they got so far without testing each
    // block.
    if (block)
        mAllocator->Free(block, size);
}

BigHandler::Archive* BigHandler::AddArchiveFromFile(const char* path, unsigned flags)
{
    if (!path || !path[0])
        return nullptr;
    const size_t pathLength = std::strlen(path);
    File* file = nullptr;
    bool fromHeaderFile = false;
    if (flags & kUseHeaderFile) {
        // The path with its extension (from the last ".") replaced by ".bh".
        const char* dot = std::strrchr(path, '.');
        // A separator after the last dot means the dot belongs to a folder name. "data/a.big"
        // becomes "data/a.bh", while "v1.2/a" becomes "v1.2/a.bh".
        const char* separator = std::strpbrk(dot ? dot : path, "/\\");
        const size_t stem = (dot && !separator) ? size_t(dot - path) : pathLength;
        // Four more bytes hold ".bh" and its terminator.
        char* headerPath = static_cast<char*>(Allocate(stem + 4, kRecordName));
        if (headerPath) {
            std::memcpy(headerPath, path, stem);
            std::memcpy(headerPath + stem, ".bh", 4);
            file = OpenAndWait(headerPath);
            Free(headerPath, stem + 4);
            fromHeaderFile = file != nullptr;
        }
    }
    // Also reached when the header file cannot be opened; the directory is then read from the
    // archive itself.
    if (!file)
        file = OpenAndWait(path);
    if (!file)
        return nullptr;

    uint8_t first[16] = {};
    const uint64_t got = ReadAndWait(file, first, 0, sizeof first);
    const BigView probe(first, size_t(got));
    const uint32_t headerSize = probe.GetHeaderSize();
    const BigView::Format form = probe.GetFormat();
    const uint32_t fixed = form == BigView::kCompact ? 6 : 16;
    // The header must cover its fixed fields and fit in the file. A compact header may be shorter
    // than 16 bytes, so one of 12 needs just 12 bytes read, not 16.
    if (headerSize == 0 || headerSize < fixed || headerSize > file->GetSize() || got < std::min<uint64_t>(16, headerSize)) {
        CloseAndWait(file);
        return nullptr;
    }

    char label[300];
    std::snprintf(label, sizeof label, "zt::core::BigHandler::AddArchiveFromFile (%s)", path);
    uint8_t* directory = static_cast<uint8_t*>(Allocate(headerSize, label));
    char* name = static_cast<char*>(Allocate(pathLength + 1, label));
    bool ok = directory && name;
    if (ok) {
        const uint32_t head = headerSize < 16 ? headerSize : 16;
        std::memcpy(directory, first, head);
        // The bytes already read are reused: for a header of 4096, 16 come from the probe and 4080
        // are read from offset 16.
        ok = headerSize == head || ReadAndWait(file, directory + head, head, headerSize - head) == headerSize - head;
        std::memcpy(name, path, pathLength + 1);
    }
    // The header file supplied only the directory. The archive proper is opened now, so the checks
    // below and all later reads use the file that holds the data.
    if (ok && fromHeaderFile) {
        CloseAndWait(file);
        file = OpenAndWait(path);
        ok = file != nullptr;
    }

    // Every entry must parse and its data lie inside the archive file.
    if (ok) {
        const BigView view(directory, headerSize);
        const uint64_t archiveSize = file->GetSize();
        const uint32_t count = view.GetEntryCount();
        if (form == BigView::kHashed) {
            for (uint32_t i = 0; ok && i < count; ++i) {
                uint64_t offset = 0, stored = 0;
                ok = view.GetHashedEntry(i, &offset, nullptr, &stored) && offset + stored <= archiveSize;
            }
        } else {
            // Carries the place of the last entry from one lookup to the next, so that checking a
            // large directory does not restart at its first entry each time.
            BigView::Walk walk;
            for (uint32_t i = 0; ok && i < count; ++i) {
                uint64_t offset = 0, size = 0;
                // Subtracting after the offset test cannot wrap. In an archive of 1000 bytes, an
                // entry at 900 with size 200 fails, as 200 is more than the 100 left.
                ok = view.FindEntry(i, &offset, &size, &walk) != nullptr && offset <= archiveSize &&
                     size <= archiveSize - offset;
            }
        }
    }

    Archive* archive = nullptr;
    if (ok) {
        void* block = Allocate(sizeof(Archive), kRecordName);
        if (block) {
            archive = new (block) Archive();
            // From here the record owns the file, the directory and the name; RemoveArchive
            // releases them.
            archive->file = file;
            archive->directory = directory;
            archive->directorySize = headerSize;
            archive->name = name;
            archive->nameSize = pathLength + 1;
            archive->baseOffset = file->GetBaseOffset();
            archive->fileSize = file->GetSize();
            archive->form = form;
            if (mLast)
                mLast->next = archive;
            else
                mFirst = archive;
            mLast = archive;
            ++mCount;
            return archive;
        }
    }
    // Shared by all failures after the probe, including a record that could not be allocated. The
    // file may be null here if the archive could not be opened after its header file.
    Free(directory, headerSize);
    Free(name, pathLength + 1);
    if (file)
        CloseAndWait(file);
    return nullptr;
}

void BigHandler::RemoveArchive(Archive* archive)
{
    if (!archive)
        return;
    Archive* before = nullptr;
    Archive* at = mFirst;
    // The list is searched before the archive is touched, so a pointer that is not in the list is
    // ignored. `before` ends up as its predecessor, or null for the first.
    while (at && at != archive) {
        before = at;
        at = at->next;
    }
    if (!at)
        return;
    Free(archive->directory, archive->directorySize);
    if (archive->file)
        CloseAndWait(archive->file);
    if (before)
        before->next = archive->next;
    else
        mFirst = archive->next;
    // For the last remaining archive `before` is null, which leaves both ends of the list null.
    if (mLast == archive)
        mLast = before;
    --mCount;
    Free(archive->name, archive->nameSize);
    archive->~Archive();
    Free(archive, sizeof(Archive));
}

// Takes "big:archive|entry", or an entry name alone. "big:/data.big|a/b.txt" is cut to
// "data.big|a/b.txt", giving the archive "data.big" and the entry "a/b.txt". Without a bar, the
// archives are tried in order of adding and the first hit wins.
void* BigHandler::Open(const char* path, uint32_t flags, File** outerFile)
{
    if (!path)
        return nullptr;
    if ((path[0] == 'b' || path[0] == 'B') && (path[1] == 'i' || path[1] == 'I') && (path[2] == 'g' || path[2] == 'G') &&
        path[3] == ':')
        path += 4;
    if (*path == '/' || *path == '\\')
        ++path;

    const char* bar = std::strchr(path, '|');
    const char* entryName = bar ? bar + 1 : path;
    const size_t archiveTextLength = bar ? size_t(bar - path) : 0;

    Archive* archive = nullptr;
    uint64_t offset = 0, size = 0, stored = 0, full = 0;
    bool found = false;
    for (Archive* a = mFirst; a && !found; a = a->next) {
        if (bar) {
            // Compares against the archive's name without its device prefix, so one added as
            // "host:data.big" is found as "data.big". The match is exact, including letter case.
            const char* colon = std::strchr(a->name, ':');
            const char* stored = colon ? colon + 1 : a->name;
            if (std::strlen(stored) != archiveTextLength || std::memcmp(stored, path, archiveTextLength) != 0)
                continue;
        }
        const BigView view = a->View();
        if (a->form == BigView::kHashed)
            found = view.FindHashedEntry(BigView::HashName(entryName), &offset, &full, &stored);
        else
            found = view.FindEntry(entryName, &offset, &size) != nullptr;
        if (found)
            archive = a;
        else if (bar)
            return nullptr; // the named archive does not hold it
    }
    if (!found)
        return nullptr;

    OpenEntry e;
    e.archive = archive;
    e.check = kOpenCheck;
    e.flags = flags;
    e.offset = offset;
    if (archive->form == BigView::kHashed) {
        if (offset + stored > archive->fileSize)
            return nullptr;
        e.size = full;
        // A compressedSize of 0 marks a plain entry for Read and Seek. Hashed directories state
        // both sizes, and differing sizes mean compressed data.
        e.compressedSize = stored != full ? stored : 0;
    } else {
        if (offset + size > archive->fileSize)
            return nullptr;
        // This directory form states one size, so the data itself has to show whether it is
        // compressed. A RefPack header takes at most 2 + 4 + 4 = 10 bytes, so 16 are enough.
        uint8_t head[16] = {};
        const uint64_t want = size < sizeof head ? size : sizeof head;
        const uint64_t got = want ? ReadAndWait(archive->file, head, offset, want) : 0;
        if (codec::RefpackBuffer::GetHeaderLength(head, size_t(got))) {
            e.size = codec::RefpackBuffer::GetDecompressedSize(head, size_t(got));
            // The directory's size is that of the stored bytes; callers see the decoded size taken
            // from the header.
            e.compressedSize = size;
        } else {
            e.size = size;
        }
    }
    void* block = Allocate(sizeof(OpenEntry), kRecordName);
    if (!block)
        return nullptr;
    auto* entry = new (block) OpenEntry(e);
    // The caller does its reading through this file, which still belongs to the archive.
    if (outerFile)
        *outerFile = archive->file;
    return entry;
}

// Frees the decoder and its input buffer and resets the fields, so calling it again does no harm
// and the next streamed read starts a new decoder.
void BigHandler::DropDecompressor(OpenEntry* entry)
{
    if (entry->inflate) {
        entry->inflate->~RefpackInflate();
        Free(entry->inflate, sizeof(codec::RefpackInflate));
        entry->inflate = nullptr;
    }
    Free(entry->temp, entry->tempSize);
    entry->temp = nullptr;
    entry->tempSize = 0;
}

void BigHandler::Close(void* handle)
{
    auto* entry = static_cast<OpenEntry*>(handle);
    if (!entry || entry->check != kOpenCheck)
        return;
    DropDecompressor(entry);
    // Clears the mark before the memory is given back.
    entry->check = 0;
    entry->~OpenEntry();
    Free(entry, sizeof(OpenEntry));
}

// Reads on from where the outer handle stands. For a plain entry `position` counts bytes of the
// file; for a compressed one it counts stored bytes taken from the archive, not decoded bytes
// delivered.
uint32_t BigHandler::Read(void* handle, void* buffer, uint32_t count, DeviceDriver* outerDriver, void* outerHandle)
{
    auto* entry = static_cast<OpenEntry*>(handle);
    if (!entry || entry->check != kOpenCheck || !buffer || !outerDriver)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (entry->compressedSize == 0) {
        // Stops at the end of the entry, since the archive's next data follows it. With size 100
        // and position 90, a request for 64 bytes reads 10.
        const uint64_t left = entry->size > entry->position ? entry->size - entry->position : 0;
        const uint32_t want = left < count ? uint32_t(left) : count;
        uint32_t got = want ? outerDriver->Read(outerHandle, out, want, outerDriver, outerHandle) : 0;
        if (got > want)
            got = want;
        entry->position += got;
        return got;
    }
    // One-go decoding needs the flag, an entry not yet started and room for the decoded size plus
    // 20 bytes: a size of 1000 takes a buffer of at least 1020. Anything else is streamed.
    if ((entry->flags & filesys::kOpenDecompressInPlace) && entry->size + 20 <= 0xFFFFFFFFull &&
        count >= entry->size + 20 && entry->compressedSize <= count && entry->position == 0 && !entry->inflate)
        return ReadWhole(entry, out, count, outerDriver, outerHandle);
    return ReadStreaming(entry, out, count, outerDriver, outerHandle);
}

uint32_t BigHandler::ReadWhole(OpenEntry* entry, uint8_t* buffer, uint32_t count, DeviceDriver* outerDriver,
                               void* outerHandle)
{
    // The compressed data goes to the end of the caller's buffer and is inflated to its start.
    const uint32_t compressed = uint32_t(entry->compressedSize);
    // Rounding down to a multiple of 4 keeps the data inside the buffer: with count 1020 and 601
    // compressed bytes, 419 becomes 416 and the data ends at 1017. Read has checked that
    // compressed is not above count, so the subtraction cannot wrap.
    const uint32_t at = (count - compressed) & ~3u;
    uint32_t got = outerDriver->Read(outerHandle, buffer + at, compressed, outerDriver, outerHandle);
    if (got > compressed)
        got = compressed;
    // Now at the end of the stored data, so a further Read goes to ReadStreaming, finds no input
    // left and returns 0.
    entry->position += got;
    if (got < compressed)
        return 0;
    // Decoding writes from the front of the buffer while its input waits further back; this makes
    // sure the writing does not catch up with the reading.
    if (codec::RefpackBuffer::DecodesInPlace(buffer + at, got, at))
        return codec::RefpackBuffer::Decompress(buffer, count, buffer + at, got);
    // Output would overrun input not yet read: inflate from a copy instead.
    uint8_t* copy = static_cast<uint8_t*>(Allocate(got, kTempName));
    if (!copy)
        return 0;
    std::memcpy(copy, buffer + at, got);
    const uint32_t n = codec::RefpackBuffer::Decompress(buffer, count, copy, got);
    Free(copy, got);
    return n;
}

// Fills the caller's buffer as far as the data allows and keeps the decoder for the next call.
// Input it has not used yet still lies in entry->temp, so both live and go together.
uint32_t BigHandler::ReadStreaming(OpenEntry* entry, uint8_t* buffer, uint32_t count, DeviceDriver* outerDriver,
                                   void* outerHandle)
{
    if (!entry->inflate) {
        uint64_t tempSize = kStreamBufferSize;
        // When the caller's buffer takes the whole entry, the input buffer is sized to hold all
        // stored bytes at once: 5000 compressed bytes round up to 6144.
        if (entry->size <= count && entry->size < (uint64_t(1) << 32))
            tempSize = (entry->compressedSize + 2047) / 2048 * 2048;
        if (tempSize == 0)
            tempSize = 2048;
        void* block = Allocate(sizeof(codec::RefpackInflate), kRecordName);
        entry->temp = static_cast<uint8_t*>(Allocate(size_t(tempSize), kTempName));
        entry->tempSize = uint32_t(tempSize);
        // Either allocation may have failed. The decoder is not constructed yet, so its block is
        // freed without a destructor call.
        if (!block || !entry->temp) {
            Free(block, sizeof(codec::RefpackInflate));
            Free(entry->temp, entry->tempSize);
            entry->temp = nullptr;
            entry->tempSize = 0;
            return 0;
        }
        entry->inflate = new (block) codec::RefpackInflate(*mAllocator);
    }
    codec::RefpackInflate& inflate = *entry->inflate;
    inflate.SetOutput(buffer, count);
    while (inflate.OutputRemaining() > 0) {
        bool fed = false;
        // New input is read only when the old is used up, because it overwrites the same buffer.
        if (inflate.InputRemaining() == 0) {
            const uint64_t left = entry->compressedSize - entry->position;
            const uint32_t want = left < entry->tempSize ? uint32_t(left) : entry->tempSize;
            uint32_t got = want ? outerDriver->Read(outerHandle, entry->temp, want, outerDriver, outerHandle) : 0;
            if (got > want)
                got = want;
            entry->position += got;
            inflate.SetInput(entry->temp, got);
            fed = got > 0;
        }
        const size_t inputBefore = inflate.InputRemaining(), outputBefore = inflate.OutputRemaining();
        // The end of the data and a decoding error both stop here; bytes delivered before that
        // still count in the result.
        if (inflate.Decompress() != codec::RefpackInflate::kNeedMore)
            break;
        // No progress without new input: the compressed data ended before the stream did.
        if (!fed && inflate.InputRemaining() == inputBefore && inflate.OutputRemaining() == outputBefore)
            break;
    }
    return count - uint32_t(inflate.OutputRemaining());
}

// Returns the position asked for in both branches. RunRead seeks before each chunk, so a long read
// of a compressed entry comes through here with a growing position.
uint64_t BigHandler::Seek(void* handle, uint64_t position, int, DeviceDriver* outerDriver, void* outerHandle)
{
    auto* entry = static_cast<OpenEntry*>(handle);
    if (!entry || entry->check != kOpenCheck || !outerDriver)
        return 0;
    if (entry->compressedSize == 0 || position == 0) {
        // Places the shared handle at the entry's data plus the position. For a compressed entry
        // this branch is reached with position 0 and means a fresh start.
        outerDriver->Seek(outerHandle, entry->offset + position, 0, outerDriver,
                          outerHandle);
        // A decoder left from earlier reads would go on from its old place; without it the next
        // Read decodes from the beginning.
        DropDecompressor(entry);
        entry->position = position;
    } else {
        // Compressed entries are read from the start, in order: stay where the data left off.
        outerDriver->Seek(outerHandle, entry->offset + entry->position, 0, outerDriver, outerHandle);
    }
    return position;
}

// Gives the decoded size for a compressed entry, not the bytes it takes up in the archive.
uint64_t BigHandler::GetSize(void* handle)
{
    auto* entry = static_cast<OpenEntry*>(handle);
    return (entry && entry->check == kOpenCheck) ? entry->size : 0;
}

uint64_t BigHandler::GetBaseOffset(void* handle)
{
    auto* entry = static_cast<OpenEntry*>(handle);
    // Adds the archive's own base, so the result still holds when the archive itself lies inside
    // another file.
    return (entry && entry->check == kOpenCheck) ? entry->archive->baseOffset + entry->offset : 0;
}

// Case-sensitive match of the whole name, where "?" stands for one character and "*" for a run of
// them. A star before more text may stand for nothing, so "*.txt" matches ".txt", but "a*" does
// not match "a".
bool BigHandler::MatchPattern(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    for (;;) {
        if (*pattern == 0)
            return *name == 0;
        if (*pattern == '*') {
            if (pattern[1] == 0)
                return *name != 0; // a final star needs at least one character
            // Tries the rest of the pattern at every remaining place in the name, its end
            // included, until one fits.
            for (const char* n = name;; ++n) {
                if (MatchPattern(pattern + 1, n))
                    return true;
                if (*n == 0)
                    return false;
            }
        }
        if (*name == 0 || (*pattern != '?' && *pattern != *name))
            return false;
        ++pattern;
        ++name;
    }
}

// Returns a handle only when there is a first match, already reported in `info`; it has to be
// released with FindClose. On no match the record is freed here.
void* BigHandler::FindFirst(const char* pattern, filesys::FindInfo* info)
{
    if (!pattern)
        return nullptr;
    if (const char* colon = std::strchr(pattern, ':'))
        pattern = colon + 1;
    if (*pattern == '/' || *pattern == '\\')
        ++pattern;
    void* block = Allocate(sizeof(FindRecord), kFindName);
    if (!block)
        return nullptr;
    auto* find = new (block) FindRecord();
    size_t n = 0;
    // Takes at most 256 characters, which leaves room for the terminator. Backslashes become
    // slashes here and in FindNext, so both spellings compare equal.
    for (; pattern[n] && n < 256; ++n)
        find->pattern[n] = pattern[n] == '\\' ? '/' : pattern[n];
    while (n > 0 && find->pattern[n - 1] == '/')
        --n;
    find->pattern[n] = 0;
    find->archive = mFirst;
    // The index starts at -1, so FindNext's increment makes entry 0 the first one tested.
    if (!FindNext(find, info)) {
        find->~FindRecord();
        Free(find, sizeof(FindRecord));
        return nullptr;
    }
    return find;
}

// Goes on from the entry after the last one tested and moves through the archives until a name
// matches. Once the list is used up, archive stays null and later calls return false at once.
bool BigHandler::FindNext(void* handle, filesys::FindInfo* info)
{
    auto* find = static_cast<FindRecord*>(handle);
    if (!find)
        return false;
    char name[1024];
    while (find->archive) {
        const BigView view = find->archive->View();
        ++find->index;
        uint64_t offset = 0, size = 0;
        const char* entry = find->index < int64_t(view.GetEntryCount())
                                ? view.FindEntry(uint32_t(find->index), &offset, &size, &find->walk)
                                : nullptr;
        if (!entry) {
            find->archive = find->archive->next;
            find->index = -1;
            // The walk's position belongs to the directory just left and would point at the wrong
            // bytes in the next one.
            find->walk = BigView::Walk{};
            continue;
        }
        size_t n = 0;
        for (; entry[n] && n + 1 < sizeof name; ++n)
            name[n] = entry[n] == '\\' ? '/' : entry[n];
        while (n > 0 && name[n - 1] == '/')
            --n;
        name[n] = 0;
        if (!MatchPattern(find->pattern, name))
            continue;
        if (info) {
            *info = filesys::FindInfo{};
            info->flags = filesys::FindInfo::kReadOnly;
            // The size as the directory states it; for a compressed entry this can differ from
            // what GetSize gives after opening.
            info->size = size;
            const char* base = std::strrchr(name, '/');
            base = base ? base + 1 : name;
            // Reports the last path part only, cut to fit the field: "a/b/c.txt" gives "c.txt",
            // though the pattern was matched against the full name.
            const size_t length = std::min(std::strlen(base), sizeof info->name - 1);
            std::memcpy(info->name, base, length);
            info->name[length] = 0;
        }
        return true;
    }
    return false;
}

bool BigHandler::FindClose(void* handle)
{
    auto* find = static_cast<FindRecord*>(handle);
    if (!find)
        return false;
    find->~FindRecord();
    Free(find, sizeof(FindRecord));
    return true;
}

} // namespace zt::core
