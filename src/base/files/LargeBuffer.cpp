#include "LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include <utility>

namespace {

// The size of the system's large pages on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kLargePage = std::size_t(2) << 20;
// Below this the few pages are not worth a mapping of their own.
constexpr std::size_t kSmallest = std::size_t(256) << 10;

} // namespace

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)), mappedSize_(std::exchange(other.mappedSize_, 0))
{
}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
    }
    return *this;
}

bool LargeBuffer::allocate(std::size_t size)
{
    release();
    if (size == 0)
        return true;
    if (size < kSmallest) {
        data_ = new (std::nothrow) char[size];
        size_ = data_ ? size : 0;
        return data_ != nullptr;
    }
    // Mapped with a large page's worth to spare, so that the memory used can
    // start on a large page's boundary; the system hands out large pages only
    // for whole aligned pieces.
    const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    const std::size_t mapped = rounded + kLargePage;
    void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return false;
    mapped_ = at;
    mappedSize_ = mapped;
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    data_ = reinterpret_cast<char*>(aligned);
    size_ = size;
#if defined(MADV_HUGEPAGE)
    // Only a wish: without large pages (or where they are switched off) the
    // memory is ordinary pages.
    ::madvise(data_, rounded, MADV_HUGEPAGE);
#endif
    return true;
}

void LargeBuffer::release()
{
    if (mapped_)
        ::munmap(mapped_, mappedSize_);
    else
        delete[] data_;
    data_ = nullptr;
    size_ = 0;
    mapped_ = nullptr;
    mappedSize_ = 0;
}
