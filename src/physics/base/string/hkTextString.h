#pragma once
// A value string over the SDK's growable char array. Its size counts the terminator, so the
// empty string has size 1. Strings made by the constructive operations own exact-size storage;
// in-place operations grow the storage by the array's rule (twice the capacity or the need).
#include "physics/base/container/hkArray.h"
#include "physics/base/string/hkString.h"

class hkTextString {
public:
    hkTextString();
    hkTextString(const char* s);
    hkTextString(const char* s, int length);
    hkTextString(const hkTextString& other);
    hkTextString& operator=(const hkTextString& other);
    hkTextString& operator=(const char* s);
    ~hkTextString() = default;

    const char* cString() const { return m_array.begin(); }
    int getLength() const { return m_array.getSize() - 1; }
    int getSize() const { return m_array.getSize(); }
    int getCapacity() const { return m_array.getCapacity(); }
    char operator[](int i) const { return m_array[i]; }

    // Formats into the string's own storage, growing it until the text fits; the storage ends
    // exactly the size of the text and its terminator.
    void format(const char* formatText, ...) __attribute__((format(printf, 2, 3)));

    int findChar(char c, int start = 0, int end = 0x7FFFFFFF) const;
    int findLastChar(char c, int start = 0, int end = 0x7FFFFFFF) const;

    hkTextString& operator+=(const hkTextString& other);
    hkTextString& operator+=(const char* s);
    hkTextString operator+(const hkTextString& other) const;
    hkTextString operator+(const char* s) const;

    void toUpperInPlace();
    void toLowerInPlace();
    hkTextString toUpperCopy() const;
    hkTextString toLowerCopy() const;

    hkBool hasPrefix(const char* prefix) const;
    hkBool hasSuffix(const hkTextString& suffix) const;
    hkBool hasSuffix(const char* suffix) const;

    hkBool substituteInPlace(char from, char to, int scope = REPLACE_ALL);
    hkTextString substitutedCopy(char from, char to, int scope = REPLACE_ALL) const;
    // Text replacement; occurrences do not overlap. An empty `from` matches nothing.
    hkTextString substitutedCopy(const hkTextString& from, const hkTextString& to, int scope = REPLACE_ALL) const;
    hkBool substituteInPlace(const hkTextString& from, const hkTextString& to, int scope = REPLACE_ALL);

    bool operator==(const char* s) const { return hkStringCompare(cString(), s) == 0; }
    bool operator==(const hkTextString& s) const { return hkStringCompare(cString(), s.cString()) == 0; }

private:
    void assign(const char* s, int n);
    void growTo(int need);
    void appendChars(const char* s, int n);
    static void assemble(char* dst, const char* src, int n, const hkArray<int>& offsets, int fromLen,
                         const hkTextString& to);

    hkArray<char> m_array;
};
