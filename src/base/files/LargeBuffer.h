#pragma once
// Memory for a whole data file read at once (up to 9 MB): mapped straight
// from the system in pieces of 2 MiB where it can give them, so the first
// touch of the memory (the read into it) costs one fault per 2 MiB instead
// of one per 4 KiB page, and giving it back frees a handful of pieces
// instead of thousands of pages. Where the system has no such pieces the
// memory is ordinary pages, the bytes the same. Not cleared: the caller
// writes every byte it reads back.

#include <cstddef>

class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t size) { allocate(size); }
    ~LargeBuffer() { release(); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;

    // Room for size bytes (the earlier room given back); false, and no room,
    // when the system has no memory for it.
    bool allocate(std::size_t size);
    void release();

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapped_ = nullptr; // the whole mapping, aligned part and rest
    std::size_t mappedSize_ = 0;
};
