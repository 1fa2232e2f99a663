#include "crashreporter/PMCheckedData.h"

#include "testing/ByteSweep.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

// What is wrapped unwraps to itself, and nothing else does: every byte changed in turn and every
// cut of a wrapped payload is refused (as damaged, or as unchecked where the header itself was
// hit), however small the payload.
TEST(PMCheckedData, OnlyWhatWasWrappedUnwraps)
{
    for (const std::string& payload : { std::string(), std::string("x"), std::string(300, '\0') + "tile" }) {
        SCOPED_TRACE(payload.size());
        const auto wrapped = PMCheckedData::wrap(bytesOf(payload));
        EXPECT_EQ(wrapped.size(), PMCheckedData::kHeaderSize + payload.size() + PMCheckedData::kCheckSize);
        auto unwrapped = PMCheckedData::unwrap(wrapped);
        ASSERT_EQ(unwrapped.status, PMCheckedData::Status::Good);
        EXPECT_EQ(unwrapped.payload, bytesOf(payload));

        size_t cases = 0, read = 0;
        std::string first;
        ByteSweep::Options options;
        options.third = ByteSweep::Options::Third::Drawn;
        ByteSweep::forEach(wrapped, options, [&](const ByteSweep::Damage& damage) {
            ++cases;
            auto status = PMCheckedData::unwrap(damage.bytes).status;
            if (status == PMCheckedData::Status::Good && read++ == 0)
                first = damage.label;
            if (damage.first >= 7) {
                EXPECT_EQ(status, PMCheckedData::Status::Damaged) << damage.label;
            }
        });
        EXPECT_EQ(read, 0u) << read << " of " << cases << " damages unwrapped, the first " << first;
    }
}

TEST(PMCheckedData, BytesWithoutTheHeaderAreUnchecked)
{
    for (const std::string& text : { std::string(), std::string("pmcheck"), std::string("\x89PNG\r\n\x1a\n"),
             std::string("bplist00"), std::string("pmcrash\x02") }) {
        SCOPED_TRACE(text);
        auto unwrapped = PMCheckedData::unwrap(bytesOf(text));
        EXPECT_EQ(
            unwrapped.status, text == "pmcheck" ? PMCheckedData::Status::Damaged : PMCheckedData::Status::Unchecked);
        EXPECT_TRUE(unwrapped.payload.empty());
    }
}

} // namespace
