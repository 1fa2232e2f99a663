#include "app/core/KESTShortText.h"

#include <gtest/gtest.h>

#include <string>

// Texts of every length up to past where the comparison changes method: equal copies in other
// buffers are equal, and a difference in any one byte, or in the length, is seen.
TEST(KESTShortText, SeesADifferenceInAnyByteOfAnyLength)
{
    for (size_t size = 0; size <= 40; ++size) {
        SCOPED_TRACE(size);
        std::string text;
        for (size_t at = 0; at < size; ++at)
            text.push_back(char('A' + at % 26));
        std::string copy = text;
        EXPECT_TRUE(KESTShortTextsEqual(text, copy));
        EXPECT_FALSE(KESTShortTextsEqual(text, text + "A"));
        if (size > 0) {
            EXPECT_FALSE(KESTShortTextsEqual(text, std::string_view(text).substr(0, size - 1)));
        }
        for (size_t at = 0; at < size; ++at) {
            std::string other = text;
            other[at] = '0';
            EXPECT_FALSE(KESTShortTextsEqual(text, other)) << "differing at " << at;
            EXPECT_FALSE(KESTShortTextsEqual(other, text)) << "differing at " << at;
        }
    }
}
