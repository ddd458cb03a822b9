#pragma once
// The runtime's string: a one-pointer handle onto a shared, counted, copy-on-write 8-bit text
// (normally UTF-8) that always ends in a NUL, with a cached 16-bit case-insensitive hash.
// Copies share the representation; only writers copy, and only when it is shared or too small.
// Representations come from the runtime's general pool. Counts, lengths and capacities are
// 16-bit: a text longer than 65,523 bytes is refused and reported (never wrapped), and a
// representation shared by 65,535 handles gives the next handle its own copy.
#include <cstdarg>
#include <cstdint>

// Representation header, followed by the characters and their terminator.
struct StringDataC {
    uint16_t m_uRefCount;
    uint16_t m_uSize;
    uint16_t m_uMaxSize;
    uint16_t m_uHash;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    // Static representations (the string pool's constants) have a length above their capacity.
    bool IsStatic() const { return m_uSize > m_uMaxSize; }
};
static_assert(sizeof(StringDataC) == 8, "the representation header is 8 bytes");

// 32-bit FNV-1a over the case-folded, sign-extended bytes, kept to 16 bits; 0 becomes 0x4567.
uint16_t HashText(const char* text);

// The runtime's diagnostic print: formats into a 4,096-byte buffer (a longer line is cut) and
// hands it to the host's debug print as the argument of "%s". The level is not used.
void MoxDebugPrintf(int32_t level, const char* format, ...);

// UTF-8 on NUL-terminated text. Decoding reports malformed bytes and still yields the value
// computed from the bits; a sequence cut by the terminator ends at the terminator.
bool UTF8_IsValid(int32_t codePoint);
int32_t UTF8_GetCharacter(const char* p);
const char* UTF8_GetNextCharacter(const char* p, int32_t* codePoint);
int32_t UTF8_GetCharacterSize(const char* p);
int32_t UTF8_GetCharacterSize(int32_t codePoint);
// Pointer after n characters, null when the terminator comes first.
const char* UTF8_Skip(const char* p, int32_t n);
int32_t UTF8_GetLength(const char* p);
void UTF8_SetCharacter(char* p, int32_t codePoint);

// The shared empty representation: never counted (its count field is not 1, so every writer
// leaves it), never freed, never written.
struct alignas(8) QvStringEmptyBlock {
    StringDataC header;
    char terminator[8];
};
extern QvStringEmptyBlock gQvStringEmptyData;

class QvString {
public:
    static constexpr uint32_t kMaxLength = 65523;

    struct Capacity {
        uint32_t n;
    };
    // Selects the constructor of a handle that is not valid (null).
    struct InvalidTag {};

    // The empty text and the end of a handle cost no call while the text is the shared empty one.
    QvString() : m_pData(EmptyData()) {}
    QvString(const char* text);
    explicit QvString(Capacity capacity);
    QvString(char fill, uint32_t count);
    QvString(const QvString& other);
    // Moving hands the representation over without touching its count (from a handle that is
    // not valid it gives the empty text, as copying does).
    QvString(QvString&& other) noexcept : m_pData(other.m_pData ? other.m_pData : EmptyData())
    {
        if (other.m_pData)
            other.m_pData = EmptyData();
    }
    explicit QvString(InvalidTag) : m_pData(nullptr) {}
    ~QvString()
    {
        if (m_pData != EmptyData())
            ReleaseData(m_pData);
    }
    // Exchanges the representations of two handles (no count changes).
    void Swap(QvString& other)
    {
        StringDataC* d = m_pData;
        m_pData = other.m_pData;
        other.m_pData = d;
    }
    QvString& operator=(const QvString& other);
    QvString& operator=(QvString&& other) noexcept
    {
        if (other.m_pData && other.m_pData != m_pData)
            Swap(other);
        return *this;
    }
    QvString& operator=(const char* text) { return Assign(text); }
    QvString& Assign(const char* text);

    void Release();
    void Clear();
    void Copy(const QvString& other);
    void Reserve(uint32_t n);
    void FromCharacter(int32_t codePoint);

    // Queries.
    int32_t GetLength() const { return m_pData->m_uSize; }
    int32_t GetInternalMaxSize() const { return m_pData->m_uMaxSize; }
    int32_t GetInternalRefCount() const { return m_pData->m_uRefCount; }
    const char* CStr() const { return m_pData->Text(); }
    char operator[](int32_t i) const { return m_pData->Text()[i]; }
    bool IsEmpty() const;
    bool IsValid() const { return m_pData != nullptr; }
    bool HasCapacityAbove(int32_t n) const { return m_pData->m_uMaxSize > n; }
    bool IsStatic() const { return m_pData && m_pData != EmptyData() && m_pData->IsStatic(); }
    const StringDataC* GetData() const { return m_pData; }

    // Hash (cached in the representation, so every sharing handle sees it). A cached hash is
    // answered inline; the empty string's and a missing one (reported) out of line.
    uint16_t GetHashValue() const
    {
        if (m_pData != EmptyData() && m_pData->m_uHash != 0)
            return m_pData->m_uHash;
        return GetHashValueUncached();
    }
    bool HasHash() const { return m_pData == EmptyData() || m_pData->m_uHash != 0; }
    void ComputeHash() const;
    // Recomputes the hash and checks it against the cached one; returns it.
    uint16_t UpdateHash() const;
    uint16_t UpdateHashValue() const { return UpdateHash(); }
    void ClearHash() const;

    // Comparison.
    bool operator==(const QvString& other) const;
    bool operator!=(const QvString& other) const { return !(*this == other); }
    bool EqualsI(const QvString& other) const;
    // Case-insensitive equality, rejecting different hashes first. Handles sharing one
    // representation (a name and the key copied from it) are equal without reading it.
    bool EqualsIHashed(const QvString& other) const { return m_pData == other.m_pData || EqualsIHashedText(other); }
    bool operator<(const QvString& other) const { return Compare(other) < 0; }
    bool operator<=(const QvString& other) const { return Compare(other) <= 0; }
    bool operator>(const QvString& other) const { return Compare(other) > 0; }
    bool operator>=(const QvString& other) const { return Compare(other) >= 0; }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator<(const char* text) const { return Compare(text) < 0; }
    bool operator<=(const char* text) const { return Compare(text) <= 0; }
    bool operator>(const char* text) const { return Compare(text) > 0; }
    bool operator>=(const char* text) const { return Compare(text) >= 0; }
    bool Equals(const char* text) const { return Compare(text) == 0; }
    bool EqualsI(const char* text) const { return CompareI(text) == 0; }
    int32_t Compare(const QvString& other) const;
    int32_t Compare(const char* text) const;
    int32_t CompareI(const QvString& other) const;
    int32_t CompareI(const char* text) const;

    // Concatenation and appending.
    friend QvString operator+(const QvString& a, const QvString& b);
    friend QvString operator+(const QvString& a, const char* b);
    friend QvString operator+(const char* a, const QvString& b);
    QvString& operator+=(const QvString& other);
    QvString& operator+=(const char* text);
    void Append(const char* bytes, int32_t n);
    void UTF8Append(const char* text, int32_t n);

    // Formatting (printf formats); a result beyond the length limit is refused and reported.
    void Format(const char* format, ...);
    void FormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...);

    // Searching: byte positions (character indices for the UTF8 forms), -1 when not found.
    int32_t Find(const char* text, int32_t start = 0) const;
    int32_t FindChar(char c, int32_t start = 0) const;
    int32_t ReverseFind(const char* text, int32_t start) const;
    int32_t UTF8Find(const char* text, int32_t startChar = 0) const;

    // Editing.
    QvString Left(int32_t n) const;
    QvString Right(int32_t n) const;
    QvString Mid(int32_t from) const;
    QvString Mid(int32_t from, int32_t count) const;
    QvString UTF8Mid(int32_t from) const;
    QvString UTF8Mid(int32_t from, int32_t count) const;
    int32_t Delete(int32_t index, int32_t count);
    int32_t Replace(const char* oldText, const char* newText);
    void ReplaceChar(char oldChar, char newChar);
    int32_t Remove(char c);
    void MakeLower();
    void MakeUpper();
    void UTF8MakeLower();
    void UTF8MakeUpper();
    void MakeReverse();
    void TrimLeft(const char* set);
    void TrimRight(const char* set);
    void Trim(const char* set);
    bool StartsWith(const char* text) const;
    bool EndsWith(const char* text) const;
    bool StartsWithI(const char* text) const;
    bool EndsWithI(const char* text) const;
    bool RemovePrefix(const char* text);
    bool RemovePrefixI(const char* text);
    bool RemoveSuffix(const char* text);
    bool RemoveSuffixI(const char* text);

    // UTF-8 queries.
    int32_t UTF8Length() const { return UTF8_GetLength(CStr()); }
    // Character n: the start for n <= 0, the terminator at the character count, null beyond.
    const char* UTF8PointerAt(int32_t n) const;
    // Code point of character n; 0 at the character count; -1 for a negative n or beyond.
    int32_t UTF8CharAt(int32_t n) const;

    // Handles that are not valid (null): the string pool's constants outside the runtime's life
    // and invalidated property keys.
    void Invalidate();
    void InitEmpty();
    void InitCopy(const QvString& other);
    // Points a handle that is not valid (or empty) at a static representation, uncounted.
    void SetStatic(StringDataC* data);
    void ClearStatic();

    static StringDataC* EmptyData() { return &gQvStringEmptyData.header; }

private:
    // GetHashValue of the empty string or a representation without its hash (reported).
    uint16_t GetHashValueUncached() const;
    // EqualsIHashed of two representations: the hashes, then the texts.
    bool EqualsIHashedText(const QvString& other) const;
    static StringDataC* AllocData(uint32_t capacityRequest);
    static void AddRefData(StringDataC* data);
    static void ReleaseData(StringDataC* data);
    // Points this handle at another's representation (a private copy when it is full).
    void ShareFrom(StringDataC* data);
    // Replaces the text by n bytes (a new representation sized exactly n).
    void SetBytes(const char* bytes, uint32_t n);
    static QvString FromBytes(const char* bytes, uint32_t n);
    // The single path to a writable buffer; false (nothing changed) when the size is refused.
    bool PrepareForWrite(uint32_t reserve, uint32_t copyOffset, uint32_t copyCount, bool terminate,
                         uint32_t newLength);
    bool MakeWritable();
    void AppendBytes(const char* bytes, uint32_t n);
    void FormatInto(uint32_t keep, const char* format, va_list args);

    StringDataC* m_pData;
};
