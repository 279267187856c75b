// GrowArray: the growable array behind every list of the demo.
//
// count is signed, capacity unsigned (in elements). A new or cleared list has
// capacity 1. push() doubles the capacity when count + 1 >= capacity, so the
// capacity always exceeds the count. Storage is zero-filled, also the part a
// reallocation adds. Elements are copied with their copy constructor, so
// records that hold GrowArrays are copied deeply.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "common/Memory.h"

template <typename T>
class GrowArray {
public:
    GrowArray() { allocateEmpty(); }
    GrowArray(const GrowArray& other) {
        allocateEmpty();
        copyFrom(other);
    }
    GrowArray& operator=(const GrowArray& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    ~GrowArray() { release(); }

    // Grows the storage to n elements unless it already holds that many.
    void reserve(uint32_t n) {
        if (capacity_ >= n) return;
        T* fresh = static_cast<T*>(zeroAlloc(sizeof(T) * n));
        for (int32_t i = 0; i < count_; ++i) {
            new (&fresh[i]) T(items_[i]);
            items_[i].~T();
        }
        zeroFree(items_);
        items_ = fresh;
        capacity_ = n;
    }

    T& push(const T& value) {
        if (static_cast<uint32_t>(count_ + 1) >= capacity_) reserve(capacity_ * 2);
        T* slot = new (&items_[count_]) T(value);
        ++count_;
        return *slot;
    }

    // Appends a value-initialised element and returns it.
    T& pushDefault() {
        if (static_cast<uint32_t>(count_ + 1) >= capacity_) reserve(capacity_ * 2);
        T* slot = new (&items_[count_]) T();
        ++count_;
        return *slot;
    }

    // Back to an empty list of capacity 1.
    void clear() {
        release();
        allocateEmpty();
    }

    int32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    T* data() { return items_; }
    const T* data() const { return items_; }
    T& operator[](int32_t i) { return items_[i]; }
    const T& operator[](int32_t i) const { return items_[i]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

private:
    void allocateEmpty() {
        items_ = static_cast<T*>(zeroAlloc(sizeof(T)));
        count_ = 0;
        capacity_ = 1;
    }
    void copyFrom(const GrowArray& other) {
        reserve(other.capacity_);
        for (int32_t i = 0; i < other.count_; ++i) new (&items_[i]) T(other.items_[i]);
        count_ = other.count_;
    }
    void release() {
        for (int32_t i = 0; i < count_; ++i) items_[i].~T();
        zeroFree(items_);
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    T* items_ = nullptr;
    int32_t count_ = 0;
    uint32_t capacity_ = 0;
};
