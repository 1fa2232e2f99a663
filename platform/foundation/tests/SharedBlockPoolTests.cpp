#include "foundation/SharedBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Blocks the size of a plane, 48 MB of them: more than a heap keeps at its top by default.
constexpr size_t kBlock = 448;
constexpr size_t kCount = (size_t(48) << 20) / kBlock;

// Makes kCount blocks in `pool`, writes them and frees them.
void makeAndFree(SharedBlockPool& pool)
{
    std::vector<void*> blocks(kCount);
    for (auto& block : blocks) {
        block = pool.allocate(kBlock);
        std::memset(block, 1, kBlock);
    }
    for (void* block : blocks)
        pool.deallocate(block, kBlock);
}

// The application's planes are made and freed by whichever pool thread runs the answer of the
// moment: a set freed on one thread is the memory the next set takes on another, so the pool
// holds room for one set, not one for each thread that has made one, and it does not give the
// memory back to be touched afresh. On both kinds of page.
TEST(SharedBlockPool, ASetFreedOnOneThreadIsTheMemoryTheNextTakesOnAnother)
{
    for (auto pages : { SharedBlockPool::Pages::Large, SharedBlockPool::Pages::Small }) {
        SCOPED_TRACE(pages == SharedBlockPool::Pages::Large ? "large pages" : "small pages");
        SharedBlockPool pool(size_t(1) << 30, pages);
        makeAndFree(pool);
        size_t carved = pool.bytesCarved();
        EXPECT_GE(carved, kBlock * kCount);
        EXPECT_EQ(pool.blocksHeld(), 0u);
        makeAndFree(pool);
        for (int turn = 0; turn < 4; ++turn)
            std::thread([&] { makeAndFree(pool); }).join();
        EXPECT_EQ(pool.bytesCarved(), carved) << "the pool grew for the same set made again on other threads";
        EXPECT_EQ(pool.blocksHeld(), 0u);
    }
}

// Blocks of every size a plane's may take, made and freed in turns on two threads at once, keep
// their bytes while held: no block is handed out twice.
TEST(SharedBlockPool, BlocksMadeOnTwoThreadsAtOnceAreEachTheirOwn)
{
    SharedBlockPool pool(size_t(1) << 30);
    auto work = [&](unsigned char mark) {
        std::vector<std::pair<unsigned char*, size_t>> held;
        for (int round = 0; round < 200; ++round) {
            for (size_t bytes = 1; bytes <= SharedBlockPool::kLargestBlock + 64; bytes += 37) {
                auto* block = static_cast<unsigned char*>(pool.allocate(bytes));
                std::memset(block, mark, bytes);
                held.emplace_back(block, bytes);
            }
            for (auto [block, bytes] : held) {
                for (size_t at = 0; at < bytes; ++at)
                    ASSERT_EQ(block[at], mark);
                pool.deallocate(block, bytes);
            }
            held.clear();
        }
    };
    std::thread other(work, 0xA5);
    work(0x5A);
    other.join();
    EXPECT_EQ(pool.blocksHeld(), 0u);
}

} // namespace
