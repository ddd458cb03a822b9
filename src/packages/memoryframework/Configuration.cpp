// The configuration language: lines of up to six tokens (the last may be a bracket group of
// key = value pairs), comments after '#', and the commands that build allocators and categories.
#include <cstdio>
#include <cstring>

#include "packages/memoryframework/Diagnostics.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/Tracker.h"

namespace MemoryFramework {

namespace {

constexpr unsigned kMaxTokens = 6;
// Longer tokens and list items are cut to this length without a message.
constexpr size_t kMaxTokenLength = 255;

// The cast matters where char is signed: bytes from 128 up would be negative there and count as
// spaces.
inline bool IsSpace(char c) { return static_cast<unsigned char>(c) <= 32; }
inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Calls `action` with the index of every category of a comma-separated list (empty items are
// skipped; an unknown name stops the program).
template <typename Action>
void ForEachListedCategory(const char* list, Action action)
{
    char name[kMaxTokenLength + 1];
    const char* p = list;
    while (*p) {
        const char* start = p;
        while (*p && *p != ',')
            ++p;
        size_t len = static_cast<size_t>(p - start);
        // Trims the end, then the start. "Audio , FE,," calls the action for Audio and FE and
        // skips the empty items.
        while (len && IsSpace(start[len - 1]))
            --len;
        while (len && IsSpace(*start)) {
            ++start;
            --len;
        }
        if (len) {
            if (len > kMaxTokenLength)
                len = kMaxTokenLength;
            std::memcpy(name, start, len);
            name[len] = 0;
            action(GetCategoryIndex(name));
        }
        if (*p == ',')
            ++p;
    }
}

// Adds the allocator first, because the flag and permanence setters look the entry up by allocator
// name and do nothing when it is absent.
void AddCategoryAllocatorLine(const char* categoryName, const char* allocatorName, const char* group)
{
    ParameterList parameters;
    parameters.Parse(group); // a parse error leaves the list empty: every key takes its default
    Category* category = GetCategory(categoryName);
    uint32_t alignment = static_cast<uint32_t>(parameters.GetNumber("defaultalignment", 10, 16));
    category->AddAllocator(allocatorName, alignment);
    uint32_t flags = 0;
    // The plain and debug keys set the same byte and flag. When both are given, the debug key wins
    // because it comes later in the table.
    static const struct {
        const char* key;
        bool alloc;
    } fills[] = {{"clearalloc", true}, {"clearfree", false}, {"debugclearalloc", true}, {"debugclearfree", false}};
    for (const auto& fill : fills) {
        // The key's presence turns the fill on, not its value: clearalloc = 0 fills with zero
        // bytes.
        if (!parameters.Find(fill.key))
            continue;
        uint8_t byte = static_cast<uint8_t>(parameters.GetNumber(fill.key, 10, 0));
        if (fill.alloc) {
            // The byte belongs to the whole category while the flag belongs to this allocator. A
            // later line with another byte therefore changes the fill of the allocators added
            // before it.
            category->clearAllocByte = byte;
            flags |= kFlagsClearAlloc;
        } else {
            category->clearFreeByte = byte;
            flags |= kFlagsClearFree;
        }
    }
    int64_t boundary = parameters.GetNumber("boundary", 10, 0);
    if (boundary != 0) {
        // Brings the guard size into 5 to 131071: 1 and -3 become 5, 64 stays 64, 200000 becomes
        // 131071. Like the fill bytes, it is shared by the category's allocators.
        category->boundarySize = boundary > 4 ? static_cast<uint32_t>(boundary > 131071 ? 131071 : boundary) : 5;
        flags |= kFlagsBoundary;
    }
    if (parameters.GetNumber("tracking", 10, 0))
        flags |= kFlagsTracking;
    if (parameters.GetNumber("allowfail", 10, 0))
        flags |= kFlagsAllowFail;
    if (parameters.GetNumber("trackingsnapshot", 10, 0))
        flags |= kFlagsTrackingSnapshot;
    if (parameters.GetNumber("trackingcallstack", 10, 0))
        flags |= kFlagsTrackingCallstack;
    category->SetAllocatorFlags(allocatorName, flags);
    // Tracking defaults to 0, so a line that sets only boundary stops the program here.
    if ((flags & kFlagsBoundary) && !(flags & kFlagsTracking))
        FatalStop("%s:%d: kFlagsTracking has to be enabled for kFlagsBoundary too work!\n", __FILE__, __LINE__);
    // Marks the entry temporary, which makes Allocate drop the permanent bit for this allocator.
    if (parameters.GetNumber("temporaryalloc", 10, 0))
        category->SetAllocatorPermanent(allocatorName, 0);
}

} // namespace

void ExecuteConfigurationLine(const char* const* tokens, unsigned count)
{
    unsigned n = 0;
    // Counts tokens up to the first null or empty one. A group written "[ ]" holds a space and
    // counts, while "[]" is empty and does not, so a command that requires the group stops on
    // "[]".
    while (n < count && tokens[n] && tokens[n][0])
        ++n;
    if (n == 0)
        return;
    const char* command = tokens[0];
    if (!std::strcmp(command, "AddAllocator") || !std::strcmp(command, "AddAllocator.pc")) {
        if (n != 4)
            FatalStop("Error: AddAllocator allocatorName allocatorType [allocatorFlags]\n");
        ParameterList parameters;
        // A heap is not built from a group that fails to parse. The other commands carry on with
        // defaults instead.
        if (!parameters.Parse(tokens[3]))
            FatalStop("Error: AddAllocator - issue with parsing flags '%s'\n", parameters.Error());
        CreateAllocator(tokens[1], tokens[2], parameters);
    } else if (!std::strcmp(command, "AddAllocator.ps3") || !std::strcmp(command, "AddAllocator.xenon")) {
        // Lines for other platforms.
    } else if (!std::strcmp(command, "AddCategory")) {
        if (n != 3)
            FatalStop("Error: AddCategory categoryName\n");
        Category* category = AddCategory(tokens[1]);
        ParameterList parameters;
        parameters.Parse(tokens[2]);
        if (parameters.Find("budget")) {
            int64_t budget = parameters.GetNumber("budget", 10, 0);
            // Clamps to the 32-bit field: negative values become 0 and larger ones 0xFFFFFFFF.
            // Without a budget key the category's budget is not touched.
            category->SetBudget(budget < 0 ? 0 : budget > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(budget));
        }
    } else if (!std::strcmp(command, "AddCategoryAllocator")) {
        if (n != 4)
            FatalStop("Error: AddCategoryAllocator categoryName allocatorName [ categoryFlags ]\n");
        AddCategoryAllocatorLine(tokens[1], tokens[2], tokens[3]);
    } else if (!std::strcmp(command, "SetDebugCategory")) {
        if (n != 2)
            FatalStop("Error: SetDebugCategory categoryName\n");
        SetDebugCategory(tokens[1]);
    } else if (!std::strcmp(command, "SetLogging")) {
        if (n != 3 && n != 4)
            FatalStop("Error: SetLogging fileName comma_delimited_categories.. [ buffering=x ] \n");
        ParameterList parameters;
        // The last token is the option group in both forms. With three tokens there is no category
        // list, and SetLogging gets null for it.
        parameters.Parse(tokens[n - 1]);
        const char* list = n == 4 ? tokens[2] : nullptr;
        if (list)
            ForEachListedCategory(list, [](int) {}); // unknown names stop here
        size_t buffering = static_cast<size_t>(parameters.GetNumber("buffering", 10, 4096));
        SetLogging(tokens[1], list, buffering, nullptr);
    } else if (!std::strcmp(command, "SetAutoValidate")) {
        if (n != 2 && n != 3)
            FatalStop("Error: SetAutoValidate comma_delimited_categories.. [frequency, boundary=x, "
                      "allocatorvalidation=x ] \n");
        ParameterList parameters;
        parameters.Parse(tokens[n - 1]);
        int64_t frequency = parameters.GetNumber("frequency", 10, 0);
        // Builds the two mode bits: both options on give 3, boundary alone gives 1.
        uint32_t mode = (parameters.GetNumber("allocatorvalidation", 10, 0) ? 2u : 0u) +
                        (parameters.GetNumber("boundary", 10, 0) ? 1u : 0u);
        // Frequency 0 or a missing key changes nothing, so such a line does not switch off
        // validation set by an earlier one.
        if (frequency) {
            auto apply = [&](int index) {
                Category* c = GetCategoryByIndex(index);
                c->autoValidateFrequency = static_cast<uint32_t>(frequency);
                c->autoValidateMode = mode;
            };
            // Without a list the setting reaches only the categories that exist now, so the line
            // belongs after the AddCategory lines.
            if (n == 3)
                ForEachListedCategory(tokens[1], apply);
            else
                for (unsigned i = 0; i < GetCategoryCount(); ++i)
                    apply(static_cast<int>(i));
        }
    } else {
        FatalStop("Error: I don't recognise the %s keyword!", command);
    }
}

// Splits the text into commands and runs each as soon as it is complete. The tokens live in 1,536
// bytes of stack that the next command overwrites, so their pointers hold only during the
// ExecuteConfigurationLine call.
void TokenizeConfiguration(const char* text, size_t length, char comment, char open, char close)
{
    char tokens[kMaxTokens][kMaxTokenLength + 1];
    const char* pointers[kMaxTokens];
    size_t pos = 0;
    while (pos < length) {
        // One line: [pos, end).
        size_t end = pos;
        // A zero byte ends a line but not the text; scanning goes on behind it until length is
        // reached.
        while (end < length && !IsLineEnd(text[end]) && text[end] != 0)
            ++end;
        size_t p = pos;
        while (p < end) {
            // One line can hold several commands, because a command ends after a bracket group or
            // after six tokens. In "AddCategory A [ budget = 0 ] AddCategory B [ budget = 0 ]" the
            // second command starts with a fresh count.
            unsigned count = 0;
            while (count < kMaxTokens) {
                while (p < end && IsSpace(text[p]))
                    ++p;
                if (p >= end)
                    break;
                if (text[p] == comment) {
                    p = end;
                    break;
                }
                size_t start, stop;
                // A group starts only where a token starts; an open bracket inside a word is part
                // of that word. Within a group, spaces and the comment character are ordinary
                // text.
                bool group = text[p] == open;
                if (group) {
                    start = p + 1;
                    stop = start;
                    while (stop < end && text[stop] != close)
                        ++stop;
                    // Steps over the closing bracket. A group that is not closed runs to the end
                    // of its line, not into the next one.
                    p = stop < end ? stop + 1 : end;
                } else {
                    start = p;
                    while (p < end && !IsSpace(text[p]) && text[p] != comment)
                        ++p;
                    stop = p;
                }
                size_t len = stop - start;
                // Only the stored copy is cut. p already stands behind the full token, so the rest
                // does not turn up as another token.
                if (len > kMaxTokenLength)
                    len = kMaxTokenLength;
                std::memcpy(tokens[count], text + start, len);
                tokens[count][len] = 0;
                ++count;
                if (group)
                    break;
                if (p < end && text[p] == comment) {
                    p = end;
                    break;
                }
            }
            // Blank lines and pure comment lines arrive here with count 0 and run nothing.
            if (count && tokens[0][0]) {
                for (unsigned i = 0; i < count; ++i)
                    pointers[i] = tokens[i];
                ExecuteConfigurationLine(pointers, count);
            }
        }
        // Steps over one line-end character. For "\r\n" the next pass sees an empty line, which is
        // harmless.
        pos = end + 1;
    }
}

// False means null text only. A bad line stops the program from within the command, and an empty
// text returns true.
bool ParseConfiguration(const char* text, size_t length)
{
    if (!text)
        return false;
    TokenizeConfiguration(text, length, '#', '[', ']');
    return true;
}

// Returns a string literal, so the caller must not free it. Order matters in the text: heaps come
// before the categories that name them, and the Debug category before the command that selects it.
const char* GetBuiltInConfiguration()
{
    // Each MF_CATEGORY use expands to three lines: the category, then SKD_SBA, then the general
    // heap given as its last argument. With allowfail = 0, a request the small-block heap cannot
    // serve moves on to the general heap. The Debug category's "[ ]" groups leave tracking off, so
    // the tracker's own records are not tracked in turn.
    return "# MemoryConfiguration file\n"
           "#\n"
           "# Heaps: small-block heaps for small requests, general heaps behind them.\n"
           "AddAllocator\tSKD_SBA\t\t\tDynamicSBASKDMutex\t[ size = 6M, pagesize = 1M ]\n"
           "AddAllocator\tSKD_PP\t\t\tPPMallocMutex\t\t[ size = 569M, pagesize = 1M, permanent = 0 ]\n"
           "AddAllocator\tSKDAudio_PP\t\tPPMallocMutex\t\t[ size = 33M, pagesize = 1M, permanent = 0 ]\n"
           "AddAllocator\tSQL_SBA\t\t\tDynamicSBASQL\t\t[ size = 256k, pagesize = 64k ]\n"
           "AddAllocator\tSQL_PP\t\t\tPPMallocMutex\t\t[ size = 256k, pagesize = 64k, permanent = 0 ]\n"
           "AddAllocator\tSKDDamageMain_PP\tPPMallocMutex\t\t[ size = 7M, pagesize = 1M, permanent = 0 ]\n"
           "AddAllocator\tSKDVodoAudio_PP\t\tPPMallocMutex\t\t[ size = 4M, pagesize = 1M, permanent = 0 ]\n"
           "AddAllocator\tSKD_SBA_DEBUG\t\tDynamicSBA4kMutex\t[ size = 3M, pagesize = 1M, permanent = 0 ]\n"
           "#\n"
           "# Categories, each followed by its heaps in the order they are tried.\n"
#define MF_SBA "[ defaultalignment = 4, tracking = 0, clearalloc = 0xAA, debugclearfree = 0xFF, boundary = 0, " \
               "trackingsnapshot = 0, trackingcallstack = 0, allowfail = 0 ]\n"
#define MF_SBA_TRACKED "[ defaultalignment = 4, tracking = 1, clearalloc = 0xAA, debugclearfree = 0xFF, boundary = 0, " \
                       "trackingsnapshot = 0, trackingcallstack = 0, allowfail = 0 ]\n"
#define MF_PP "[ defaultalignment = 16, tracking = 1, clearalloc = 0xAA, debugclearfree = 0xFF, boundary = 0, " \
              "trackingsnapshot = 0, trackingcallstack = 0, allowfail = 0 ]\n"
#define MF_PP4 "[ defaultalignment = 4, tracking = 1, clearalloc = 0xAA, debugclearfree = 0xFF, boundary = 0, " \
               "trackingsnapshot = 0, trackingcallstack = 0, allowfail = 0 ]\n"
#define MF_CATEGORY(name, budget, sba, pp) \
    "AddCategory\t" name "\t[ budget = " budget " ]\n" \
    "AddCategoryAllocator\t" name "\tSKD_SBA\t" sba \
    "AddCategoryAllocator\t" name "\t" pp "\t" MF_PP
           MF_CATEGORY("Global", "0", MF_SBA, "SKD_PP")
           MF_CATEGORY("Rendering", "0", MF_SBA, "SKD_PP")
           MF_CATEGORY("FE", "0", MF_SBA, "SKD_PP")
           "AddCategory\tResourcesGlobal\t[ budget = 0 ]\n"
           "AddCategoryAllocator\tResourcesGlobal\tSKD_PP\t" MF_PP
           MF_CATEGORY("Rudar", "0", MF_SBA, "SKD_PP")
           "AddCategory\tSQL\t[ budget = 0 ]\n"
           "AddCategoryAllocator\tSQL\tSQL_SBA\t" MF_SBA
           "AddCategoryAllocator\tSQL\tSQL_PP\t" MF_PP4
           "AddCategory\tTransient\t[ budget = 0 ]\n"
           "AddCategoryAllocator\tTransient\tSKD_PP\t" MF_PP4
           MF_CATEGORY("Audio", "0", MF_SBA, "SKDAudio_PP")
           "AddCategory\tVodoAudio\t[ budget = 0 ]\n"
           "AddCategoryAllocator\tVodoAudio\tSKDVodoAudio_PP\t" MF_PP
           MF_CATEGORY("GamePlay", "0", MF_SBA, "SKD_PP")
           MF_CATEGORY("Cars", "0", MF_SBA_TRACKED, "SKD_PP")
           MF_CATEGORY("World", "0", MF_SBA, "SKD_PP")
           MF_CATEGORY("Animation", "0", MF_SBA, "SKD_PP")
           MF_CATEGORY("Online", "1.6M", MF_SBA, "SKD_PP")
           "AddCategory\tMainDamage\t[ budget = 7M ]\n"
           "AddCategoryAllocator\tMainDamage\tSKD_SBA\t" MF_SBA
           "AddCategoryAllocator\tMainDamage\tSKDDamageMain_PP\t" MF_PP
           "AddCategoryAllocator\tMainDamage\tSKD_PP\t" MF_PP
           "AddCategory\tDebug\t[ budget = 0 ]\n"
           "AddCategoryAllocator\tDebug\tSKD_SBA_DEBUG\t[ ]\n"
           "AddCategoryAllocator\tDebug\tSKD_PP\t[ ]\n"
           "#\n"
           "# The tracker keeps its records in the Debug category.\n"
           "SetDebugCategory\tDebug\n";
#undef MF_SBA
#undef MF_SBA_TRACKED
#undef MF_PP
#undef MF_PP4
#undef MF_CATEGORY
}

} // namespace MemoryFramework
