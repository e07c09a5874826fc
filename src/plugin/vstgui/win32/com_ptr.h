// Minimal owner of a COM interface pointer.
#pragma once

#include <unknwn.h>

#include <utility>

namespace VSTGUI::win32 {

template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(const ComPtr& other) noexcept : ptr_(other.ptr_) {
        if (ptr_) {
            ptr_->AddRef();
        }
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    // The argument is taken by value, so one operator serves copy, move and self-assignment; the
    // old pointer is released when the parameter dies.
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() noexcept {
        if (T* old = std::exchange(ptr_, nullptr)) {
            old->Release();
        }
    }
    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    // For creation functions that fill an out pointer.
    T** put() noexcept {
        // Any held interface is released first, so a creation function that writes over the
        // pointer does not lose a reference.
        reset();
        return &ptr_;
    }
    template <typename U>
    ComPtr<U> as() const noexcept {
        ComPtr<U> result;
        if (ptr_) {
            // The result stays empty when the object does not support U.
            ptr_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(result.put()));
        }
        return result;
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace VSTGUI::win32
