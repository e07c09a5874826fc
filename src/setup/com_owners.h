// Owners of COM objects and values: an interface pointer, a BSTR, a VARIANT.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace corvel::setup {

// Owns one COM interface pointer.
template <typename T>
class ComRef {
public:
    ComRef() noexcept = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    // put releases the current pointer first, so handing it to a creating call never leaks the old
    // object.
    T** put() noexcept { reset(); return &pointer_; }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }
    // exchange clears the member before Release runs, so a reset reached during that Release finds
    // null.
    void reset() noexcept {
        if (pointer_ != nullptr) {
            std::exchange(pointer_, nullptr)->Release();
        }
    }

private:
    T* pointer_ = nullptr;
};

// Owns a BSTR.
class OwnedBstr {
public:
    // SysAllocString copies up to the first null character; value_ is null when the allocation
    // fails.
    explicit OwnedBstr(const std::wstring& text) : value_(SysAllocString(text.c_str())) {}
    ~OwnedBstr() { SysFreeString(value_); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR get() const noexcept { return value_; }

private:
    BSTR value_;
};

// Owns a VARIANT.
struct OwnedVariant {
    VARIANT value;
    // VariantInit marks the value VT_EMPTY, so the destructor's VariantClear works even when value
    // was never filled.
    OwnedVariant() noexcept { VariantInit(&value); }
    ~OwnedVariant() { VariantClear(&value); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
};

}  // namespace corvel::setup
