#include "foundation/SharedBlockPool.h"

#include "foundation/LivesUntilExit.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VX_POISON(pointer, bytes) ASAN_POISON_MEMORY_REGION(pointer, bytes)
#define VX_UNPOISON(pointer, bytes) ASAN_UNPOISON_MEMORY_REGION(pointer, bytes)
#else
#define VX_POISON(pointer, bytes) ((void)(pointer), (void)(bytes))
#define VX_UNPOISON(pointer, bytes) ((void)(pointer), (void)(bytes))
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

std::atomic<SharedBlockPool::Pages> s_sharedPages { SharedBlockPool::Pages::Large };

} // namespace

SharedBlockPool::SharedBlockPool(size_t reserve, Pages pages, std::pmr::memory_resource* upstream)
    : m_upstream(upstream)
{
    size_t bytes = (reserve + kSlabBytes - 1) / kSlabBytes * kSlabBytes;
    // One slab more than asked for, so that the slabs can start on a slab's boundary: a large
    // page lies only on a boundary of its size.
    size_t mapped = bytes + kSlabBytes;
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    m_mapping = static_cast<char*>(mapping);
    m_mapped = mapped;
    auto address = reinterpret_cast<uintptr_t>(m_mapping);
    m_base = m_mapping + ((kSlabBytes - address % kSlabBytes) % kSlabBytes);
    m_reserved = bytes;
    // The system may have no large pages to give (turned off, or none free): the slabs are then
    // small pages, as without the advice.
    if (pages == Pages::Large)
        m_largePages = madvise(m_base, m_reserved, MADV_HUGEPAGE) == 0;
}

SharedBlockPool::~SharedBlockPool()
{
    if (!m_mapping)
        return;
    // The sanitizer keeps the marks of the freed blocks past the unmapping: a later mapping at the
    // same addresses would start out poisoned.
    VX_UNPOISON(m_mapping, m_mapped);
    munmap(m_mapping, m_mapped);
}

SharedBlockPool& SharedBlockPool::shared()
{
    static LivesUntilExit<SharedBlockPool> pool(kSharedReserve, s_sharedPages.load(std::memory_order_relaxed));
    return *pool;
}

void SharedBlockPool::setSharedPages(Pages pages)
{
    s_sharedPages.store(pages, std::memory_order_relaxed);
}

size_t SharedBlockPool::blocksHeld() const
{
    std::lock_guard guard(m_lock);
    return m_held;
}

size_t SharedBlockPool::bytesHeld() const
{
    std::lock_guard guard(m_lock);
    return m_bytesHeld;
}

size_t SharedBlockPool::bytesCarved() const
{
    std::lock_guard guard(m_lock);
    return m_carved;
}

bool SharedBlockPool::holds(const void* pointer) const
{
    auto* byte = static_cast<const char*>(pointer);
    return m_base && byte >= m_base && byte < m_base + m_reserved;
}

void* SharedBlockPool::do_allocate(size_t bytes, size_t alignment)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes > kLargestBlock || alignment > kGranule || !m_base)
        return m_upstream->allocate(bytes, alignment);
    size_t index = (bytes - 1) / kGranule;
    size_t size = (index + 1) * kGranule;
    std::lock_guard guard(m_lock);
    void* block;
    if (FreeBlock* free = m_free[index]) {
        VX_UNPOISON(free, size);
        m_free[index] = free->next;
        block = free;
    } else {
        if (m_carved + size > m_touched) {
            if (m_touched + kSlabBytes > m_reserved)
                throw std::bad_alloc();
            // A slab is faulted in by one call; the system may refuse (an older kernel), and then
            // its pages come a fault at a time as blocks are used.
            madvise(m_base + m_touched, kSlabBytes, MADV_POPULATE_WRITE);
            // A block never straddles the slabs' boundary in a way that matters: the mapping is
            // one, so the carve simply goes on into the next slab.
            m_touched += kSlabBytes;
        }
        block = m_base + m_carved;
        m_carved += size;
    }
    ++m_held;
    m_bytesHeld += size;
    return block;
}

void SharedBlockPool::do_deallocate(void* pointer, size_t bytes, size_t alignment)
{
    if (!holds(pointer)) {
        m_upstream->deallocate(pointer, bytes, alignment);
        return;
    }
    if (bytes == 0)
        bytes = 1;
    size_t index = (bytes - 1) / kGranule;
    auto* block = static_cast<FreeBlock*>(pointer);
    std::lock_guard guard(m_lock);
    block->next = m_free[index];
    m_free[index] = block;
    VX_POISON(block, (index + 1) * kGranule);
    --m_held;
    m_bytesHeld -= (index + 1) * kGranule;
}
