#include "charts/gl/VboSet.h"

#include "charts/gl/GLObject.h"
#include "charts/gl/VboData.h"
#include "charts/gl/tests/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

using namespace LChartGL;

namespace {

std::shared_ptr<VboData> block(VboSet& set, uint32_t count)
{
    return std::make_shared<VboData>(std::calloc(count, set.stride()), count, true, &set);
}

} // namespace

TEST(VboSet, GrowsByTwiceTheFirstUploadsSizeAndRewritesOnGrowth)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    VertexBuffer buffer(throwingHandle());
    VboSet set(28, GL_ARRAY_BUFFER, &buffer);

    // Nothing to upload: no GL call at all.
    set.add(block(set, 0));
    recorder.clear();
    set.buffer();
    EXPECT_TRUE(recorder.calls().empty());

    set.add(block(set, 100));
    set.buffer();
    EXPECT_EQ(set.capacity(), 5600u);
    EXPECT_EQ(set.increment(), 5600u);
    EXPECT_EQ(recorder.callsTo({ "BufferData" }),
        std::vector<std::string> {
            GLCallRecorder::format("BufferData", GL_ARRAY_BUFFER, 5600, nullptr, GL_DYNAMIC_DRAW) });

    auto extra = block(set, 108);
    set.add(extra);
    recorder.clear();
    set.buffer();
    EXPECT_EQ(set.capacity(), 11200u);
    // A growth rewrites every block.
    EXPECT_EQ(recorder.count("BufferData"), 1u);
    EXPECT_EQ(recorder.count("BufferSubData"), 2u);
    EXPECT_EQ(extra->offset(), 100u);

    set.clear();
    EXPECT_EQ(set.capacity(), 0u);
    EXPECT_EQ(set.takeSequence(), 0u);
}

// The plain way: a grown block that fits neither its place nor after the last block lays the
// blocks out again whole.
TEST(VboSet, AGrownBlockMovesTheBlocksAfterItAndNothingOverlaps)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    VertexBuffer buffer(throwingHandle());
    VboSet set(2, GL_ELEMENT_ARRAY_BUFFER, &buffer);
    set.setReuseGaps(false);
    auto a = block(set, 10);
    auto b = block(set, 10);
    auto c = block(set, 10);
    for (auto& entry : { a, b, c })
        set.add(entry);
    auto d = block(set, 50); // Room to grow into without a rewrite.
    set.add(d);
    set.buffer();
    d = block(set, 0);
    d->setSequence(3);
    set.add(d);
    set.buffer();

    // b grows from 10 to 20 items: it is written in place of the old one, c and d move after it,
    // a is left alone.
    auto grown = block(set, 20);
    grown->setSequence(b->sequence());
    grown->setDeltaSize(10);
    set.add(grown);
    recorder.clear();
    set.buffer();
    EXPECT_EQ(recorder.count("BufferData"), 0u);
    EXPECT_EQ(recorder.callsTo({ "BufferSubData" }),
        (std::vector<std::string> { GLCallRecorder::format("BufferSubData", GL_ELEMENT_ARRAY_BUFFER, 20, 40, "p"),
            GLCallRecorder::format("BufferSubData", GL_ELEMENT_ARRAY_BUFFER, 60, 20, "p") }));
    EXPECT_EQ(a->offset(), 0u);
    EXPECT_EQ(grown->offset(), 10u);
    EXPECT_EQ(c->offset(), 30u);
    EXPECT_FALSE(c->isDirty());
}

namespace {

// The items each upload wrote (the size argument of its BufferSubData calls, in bytes).
uint64_t writtenBytes(const GLCallRecorder& recorder)
{
    uint64_t bytes = 0;
    for (const auto& call : recorder.callsTo({ "BufferSubData" })) {
        // BufferSubData(target, offset, size, data)
        const size_t first = call.find(", ");
        const size_t second = call.find(", ", first + 2);
        bytes += std::stoull(call.substr(second + 2));
    }
    return bytes;
}

// No two placed blocks share an item, and each lies within the buffer.
std::string overlapsOf(const VboSet& set, const std::deque<std::shared_ptr<VboData>>& blocks)
{
    std::map<uint32_t, const VboData*> byOffset;
    for (const auto& held : blocks) {
        if (held->count() == 0)
            continue;
        if (!held->isPlaced())
            return "block " + std::to_string(held->sequence()) + " has no place";
        if (uint64_t(held->offset() + held->count()) * set.stride() > set.capacity())
            return "block " + std::to_string(held->sequence()) + " runs past the buffer";
        byOffset[held->offset()] = held.get();
    }
    uint32_t end = 0;
    for (const auto& [offset, held] : byOffset) {
        if (offset < end)
            return "block " + std::to_string(held->sequence()) + " overlaps the one before it";
        end = offset + held->count();
    }
    return "";
}

} // namespace

// A rolling window drops its first block and appends one a frame, and its last block grows: once
// the buffer holds the window, no frame lays every block out again or grows the buffer (the
// slowest frame of a large window did), each upload writes at most the changed blocks and a
// bounded step of moved ones, and no two blocks ever share an item. The plain way, every block after the last, lays the
// buffer out again whole when it reaches the end.
TEST(VboSet, ARollingWindowTakesTheGapsItsDroppedBlocksLeftInBoundedSteps)
{
    for (bool reuse : { true, false }) {
        SCOPED_TRACE(reuse ? "gaps reused" : "the plain way");
        // The plain way lays the buffer out whole about every 800 frames of this window.
        const bool laidOutWhole = !reuse;
        GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
        VertexBuffer buffer(throwingHandle());
        VboSet set(4, GL_ARRAY_BUFFER, &buffer);
        set.setReuseGaps(reuse);
        std::deque<std::shared_ptr<VboData>> window;
        uint32_t made = 0;
        auto sizeOf = [&] { return 40 + (made++ * 37) % 60; };
        for (int i = 0; i < 400; ++i) {
            window.push_back(block(set, sizeOf()));
            set.add(window.back());
        }
        set.buffer();
        const uint64_t firstCapacity = set.capacity();
        uint64_t layoutsAtRest = 0;
        for (int frame = 0; frame < 3000; ++frame) {
            const uint64_t dropped = window.front()->sequence();
            window.pop_front();
            set.dropIfUnheld(dropped);
            // The last block grows by a few items, as a line's last bin takes the frame's points.
            auto grown = block(set, window.back()->count() + 3);
            grown->setSequence(window.back()->sequence());
            window.back() = grown;
            set.add(grown);
            window.push_back(block(set, sizeOf()));
            set.add(window.back());
            recorder.clear();
            set.buffer();
            ASSERT_EQ(overlapsOf(set, window), "") << "frame " << frame;
            if (frame == 500)
                layoutsAtRest = set.layoutCount();
            if (frame > 500 && !laidOutWhole) {
                ASSERT_EQ(set.layoutCount(), layoutsAtRest) << "laid out whole at frame " << frame;
                EXPECT_LE(
                    writtenBytes(recorder), (grown->count() + window.back()->count() + VboSet::kStepItems + 90) * 4)
                    << "frame " << frame;
            }
        }
        EXPECT_EQ(set.layoutCount() > layoutsAtRest, laidOutWhole);
        // Taking the gaps, the buffer never grows: growing rewrites it whole.
        if (reuse) {
            EXPECT_EQ(set.capacity(), firstCapacity);
        }
    }
}

// A window that lets every other block go leaves gaps of a quarter of the buffer: each upload then
// moves the last blocks down into the gaps, no more than a step's items, until the gaps hold an
// eighth of the buffer at most; nothing is laid out whole and no two blocks share an item.
TEST(VboSet, GapsOverAnEighthOfTheBufferAreClosedAStepAnUpload)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    VertexBuffer buffer(throwingHandle());
    VboSet set(4, GL_ARRAY_BUFFER, &buffer);
    std::deque<std::shared_ptr<VboData>> kept;
    std::vector<uint64_t> dropped;
    for (int i = 0; i < 6000; ++i) {
        auto made = block(set, 64);
        set.add(made);
        (i % 2 == 0 ? kept.push_back(made) : dropped.push_back(made->sequence()));
    }
    set.buffer();
    const uint64_t layouts = set.layoutCount();
    for (uint64_t sequence : dropped)
        set.dropIfUnheld(sequence);
    const uint64_t capacityItems = set.capacity() / set.stride();
    int uploads = 0;
    do {
        // A changed block a frame, so each upload has something to write.
        auto changed = block(set, 64);
        changed->setSequence(kept.front()->sequence());
        kept.front() = changed;
        set.add(changed);
        recorder.clear();
        set.buffer();
        ASSERT_EQ(overlapsOf(set, kept), "") << "upload " << uploads;
        EXPECT_LE(writtenBytes(recorder), (64 + VboSet::kStepItems + 64) * 4) << "upload " << uploads;
    } while (++uploads < 100 && set.gapItems() * 8 > capacityItems);
    EXPECT_LE(set.gapItems() * 8, capacityItems);
    EXPECT_GT(uploads, 1);
    EXPECT_GT(set.steppedItems(), 0u);
    EXPECT_EQ(set.layoutCount(), layouts);
}
