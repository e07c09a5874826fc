// Small owners of Win32 kernel handles and mapped views, shared by every deliverable.
#pragma once

#include <windows.h>

#include <utility>

namespace corvel::win {

// Owns a kernel handle (event, semaphore, section, process, file). Both NULL and
// INVALID_HANDLE_VALUE count as empty, since Win32 uses either for failure.
class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    // Takes ownership: the handle is closed on destruction unless it is empty.
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    // The source is left holding nullptr, so only one owner ever closes the handle.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // Without this check, a self-move would release the handle and then close it through
        // reset.
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

    // Gives up ownership without closing; this owner then reads as empty.
    HANDLE release() noexcept { return std::exchange(handle_, nullptr); }
    // The new handle is stored before the old one is closed; nullptr and INVALID_HANDLE_VALUE are
    // skipped because neither can be closed.
    void reset(HANDLE handle = nullptr) noexcept {
        HANDLE old = std::exchange(handle_, handle);
        if (old != nullptr && old != INVALID_HANDLE_VALUE) {
            CloseHandle(old);
        }
    }

private:
    HANDLE handle_ = nullptr;
};

// Owns a view from MapViewOfFile.
class MappedView {
public:
    MappedView() noexcept = default;
    // Null means MapViewOfFile failed; the benchmark passes nullptr when no section exists and
    // then checks operator bool.
    explicit MappedView(void* address) noexcept : address_(address) {}
    ~MappedView() { reset(); }

    MappedView(MappedView&& other) noexcept : address_(std::exchange(other.address_, nullptr)) {}
    MappedView& operator=(MappedView&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.address_, nullptr));
        }
        return *this;
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    void* get() const noexcept { return address_; }
    template <typename T>
    T* as() const noexcept { return static_cast<T*>(address_); }
    explicit operator bool() const noexcept { return address_ != nullptr; }

    // Unmaps the previous view, if there was one, after storing the new address.
    void reset(void* address = nullptr) noexcept {
        void* old = std::exchange(address_, address);
        if (old != nullptr) {
            UnmapViewOfFile(old);
        }
    }

private:
    void* address_ = nullptr;
};

}  // namespace corvel::win
