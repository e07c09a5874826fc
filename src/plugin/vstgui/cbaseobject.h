// Reference counting shared by views, paths, fonts and draw contexts: the creator holds
// one reference and gives it up with forget().
#pragma once

#include <cstdint>

namespace VSTGUI {

using UTF8StringPtr = const char*;
using CCoord = double;

// The creator owns the initial count of 1, and forget() deletes the object when the count reaches
// zero. Copying is disabled so the count is never duplicated.
class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    void remember() noexcept { ++refCount_; }
    void forget() noexcept {
        if (--refCount_ == 0) {
            delete this;
        }
    }
    int32_t getNbReference() const noexcept { return refCount_; }

protected:
    // Protected and virtual: objects are deleted only through forget(), and the delete runs the
    // derived destructor.
    virtual ~CBaseObject() = default;

private:
    int32_t refCount_ = 1;
};

// Holds one reference for its lifetime.
template <typename T>
class SharedPointer {
public:
    SharedPointer() noexcept = default;
    // By default this adopts the creator's reference without calling remember(). Passing false
    // adds a reference of its own.
    SharedPointer(T* object, bool takeOwnership = true) noexcept : object_(object) {
        if (object_ && !takeOwnership) {
            object_->remember();
        }
    }
    SharedPointer(const SharedPointer& other) noexcept : object_(other.object_) {
        if (object_) {
            object_->remember();
        }
    }
    // The new object is remembered before the old one is released, so assigning a pointer to
    // itself never drops the count to zero.
    SharedPointer& operator=(const SharedPointer& other) noexcept {
        if (other.object_) {
            other.object_->remember();
        }
        reset();
        object_ = other.object_;
        return *this;
    }
    ~SharedPointer() { reset(); }

    void reset() noexcept {
        if (object_) {
            // The member is cleared before forget(), so code reached from the destructor sees an
            // empty pointer.
            T* old = object_;
            object_ = nullptr;
            old->forget();
        }
    }
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace VSTGUI
