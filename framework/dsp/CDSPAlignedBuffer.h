#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace r8b
{

/** A heap array of trivially copyable elements whose start is aligned to 64 bytes (a cache line and any
    vector width). Contents are undefined after alloc() unless zeroed. */
template <typename T>
class CDSPAlignedBuffer
{
    static_assert (std::is_trivially_copyable_v<T>, "elements are moved with memcpy");

public:
    CDSPAlignedBuffer() = default;
    explicit CDSPAlignedBuffer (int count) { alloc (count); }
    ~CDSPAlignedBuffer() { std::free (data); }

    CDSPAlignedBuffer (const CDSPAlignedBuffer&) = delete;
    CDSPAlignedBuffer& operator= (const CDSPAlignedBuffer&) = delete;

    /** Replaces the storage by count uninitialised elements. */
    void alloc (int count)
    {
        std::free (data);
        data = nullptr;
        size = 0;

        if (count <= 0)
            return;

        // aligned_alloc needs a size that is a multiple of the alignment.
        const auto bytes = ((sizeof (T) * static_cast<std::size_t> (count) + 63) / 64) * 64;
        data = static_cast<T*> (std::aligned_alloc (64, bytes));

        if (data == nullptr)
            throw std::bad_alloc();

        size = count;
    }

    void clear() noexcept
    {
        if (data != nullptr)
            std::memset (static_cast<void*> (data), 0, sizeof (T) * static_cast<std::size_t> (size));
    }

    int getSize() const noexcept { return size; }
    T* get() noexcept { return data; }
    const T* get() const noexcept { return data; }
    T& operator[] (int index) noexcept { return data[index]; }
    const T& operator[] (int index) const noexcept { return data[index]; }
    operator T*() noexcept { return data; }
    operator const T*() const noexcept { return data; }

private:
    T* data = nullptr;
    int size = 0;
};

} // namespace r8b
