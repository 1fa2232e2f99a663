#include "app/core/KESTAddressKey.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// A key holds its bytes whole whatever their length and content, in itself up to seven bytes and
// in a block of its own past them, through copies, moves and assignments between keys of either
// form; a copy stands apart from the key it was made from.
TEST(KESTAddressKey, HoldsAnyKeyThroughCopiesMovesAndAssignments)
{
    const std::string keys[] = { "", "A", "4CA1FA", "4CA1FA7", "4CA1FA78", std::string("4C\0A1\0FA", 8),
        std::string("\xFF\0", 2), std::string(300, 'K') };
    for (const std::string& a : keys) {
        for (const std::string& b : keys) {
            SCOPED_TRACE(testing::Message() << "a of " << a.size() << " bytes, b of " << b.size());
            KESTAddressKey key(a);
            EXPECT_EQ(key.view(), a);
            EXPECT_EQ(key.onHeap(), a.size() > KESTAddressKey::kInlineBytes);
            KESTAddressKey copy(key);
            KESTAddressKey other(b);
            other = key;
            EXPECT_EQ(other.view(), a);
            other.assign(b);
            EXPECT_EQ(other.view(), b);
            EXPECT_EQ(key.view(), a);
            EXPECT_EQ(copy.view(), a);
            EXPECT_EQ(key == other, a == b);
            EXPECT_EQ(key == std::string_view(b), a == b);

            KESTAddressKey moved(std::move(other));
            EXPECT_EQ(moved.view(), b);
            copy = std::move(moved);
            EXPECT_EQ(copy.view(), b);
            KESTAddressKey& self = copy;
            copy = self;
            EXPECT_EQ(copy.view(), b);
            // A key made from its own bytes.
            copy.assign(copy.view().substr(b.empty() ? 0 : 1));
            EXPECT_EQ(copy.view(), b.substr(b.empty() ? 0 : 1));
            EXPECT_EQ(KESTAddressKey().view(), "");
        }
    }
}
