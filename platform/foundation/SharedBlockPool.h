#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>

// A memory resource of small blocks carved from one mapping the pool owns, every block freed going
// back to one list per size that every thread takes from: a block freed on one thread is the next
// block of its size asked for on any thread. Memory is never given back to the system while the
// pool lives; it is reused. The whole mapping goes when the pool does.
//
// Made for objects that a poll makes and frees by the ten thousand on whichever pool thread runs
// it (the live feed's planes): the system allocator keeps an arena a thread, and memory freed in
// one thread's arena is not what the next thread's objects are made from, so its resident size
// steps up poll after poll. Blocks over kLargestBlock are asked of `upstream`.
//
// The mapping is reserved whole (no memory behind it until used) and touched a slab at a time
// (kSlabBytes, one call that faults in the whole slab rather than a fault a page). It is advised
// for the system's large pages, a slab each: a launch makes every plane of its first answer at
// once in memory the process never had, and on a virtual machine each small page touched afresh
// cost 7-27 us (2026-12-18), a hundred thousand planes some 5,000 of them; on large pages the same
// planes take about a dozen faults. The advice is for this mapping alone, which the pool owns.
//
// Any thread. Under the address sanitizer a block in the free list is poisoned, so a stale
// pointer's use is reported as the heap's would be.
class SharedBlockPool final : public std::pmr::memory_resource {
public:
    static constexpr size_t kGranule = 32;
    static constexpr size_t kLargestBlock = 512;
    static constexpr size_t kSlabBytes = size_t(2) << 20;
    static constexpr size_t kSharedReserve = size_t(16) << 30;

    // The pages the mapping asks the system for: its large pages (2 MB, a slab each; one fault
    // where small pages take 512) or its usual small pages (4 KB), the plain way a benchmark
    // times beside them.
    enum class Pages : uint8_t { Large, Small };

    // `reserve` bytes of address space (rounded up to a slab), none of it used until asked for.
    explicit SharedBlockPool(size_t reserve = kSharedReserve, Pages pages = Pages::Large,
        std::pmr::memory_resource* upstream = std::pmr::new_delete_resource());
    ~SharedBlockPool() override;
    SharedBlockPool(const SharedBlockPool&) = delete;
    SharedBlockPool& operator=(const SharedBlockPool&) = delete;

    // The pool the application's planes are made in: lives until the process ends.
    static SharedBlockPool& shared();
    // The pages shared() asks for when it is first made (Large unless set); for a benchmark.
    static void setSharedPages(Pages pages);
    // Whether the system took the advice to back the mapping with large pages.
    bool largePages() const { return m_largePages; }

    // Blocks handed out and not yet given back, and their bytes (each block's size rounded up to
    // kGranule); blocks asked of `upstream` are not counted.
    size_t blocksHeld() const;
    size_t bytesHeld() const;
    // Bytes of the mapping carved into blocks so far (used or in a free list).
    size_t bytesCarved() const;
    // Whether `pointer` lies in the pool's mapping.
    bool holds(const void* pointer) const;

private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* pointer, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr size_t kClasses = kLargestBlock / kGranule;

    std::pmr::memory_resource* m_upstream;
    char* m_mapping = nullptr;
    size_t m_mapped = 0;
    bool m_largePages = false;
    // The first slab's boundary in the mapping.
    char* m_base = nullptr;
    size_t m_reserved = 0;
    mutable std::mutex m_lock;
    // Guarded by m_lock.
    FreeBlock* m_free[kClasses] {};
    size_t m_carved = 0;
    size_t m_touched = 0;
    size_t m_held = 0;
    size_t m_bytesHeld = 0;
};
