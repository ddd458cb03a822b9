#pragma once
// Whether two pointers name the same instance of an object that carries an instance handle
// (its GetHandle()): both null, or both non-null with equal handles. Two distinct objects holding
// one handle (copies of one reference) are the same instance; a null and a non-null never are.
template <class T>
bool bSameInstance(const T* a, const T* b)
{
    if (a == nullptr || b == nullptr)
        return a == nullptr && b == nullptr;
    return a->GetHandle() == b->GetHandle();
}
