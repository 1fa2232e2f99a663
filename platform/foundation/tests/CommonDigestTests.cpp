/*
 * Compares digests and Base64 text with known results. Digests are computed in one call, through
 * the C-style function, and piece by piece through an object that is used again after finishing.
 * Base64 is checked in both directions, with strict decoding by default and an option that skips
 * foreign characters.
 */
#include "foundation/CommonDigest.h"
#include "foundation/NSData+Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommonDigest, KnownVectorsInLowerCaseHex)
{
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
    };
    for (const auto& c : std::vector<Case> {
             { "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
             { "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d" },
             { "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
                 "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12" },
         }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CommonDigest::md5Hex(c.input), c.md5);
        EXPECT_EQ(CommonDigest::sha1Hex(c.input), c.sha1);
        unsigned char md[CC_MD5_DIGEST_LENGTH];
        // The C-style call returns the buffer it was given, besides filling it.
        EXPECT_EQ(CC_MD5(c.input.data(), static_cast<uint32_t>(c.input.size()), md), md);
        EXPECT_EQ(CommonDigest::hexString(md, sizeof md), c.md5);
    }
    EXPECT_EQ(CommonDigest::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A digest given its bytes in pieces of any size, zeros among them, is the digest of the bytes
// joined; once finished it starts anew.
TEST(CommonDigest, APieceAtATimeIsTheDigestOfTheWhole)
{
    using CommonDigest::Algorithm;
    std::string million(1000000, 'a');
    std::string zeros(200000, '\0');
    std::string mixed = "head" + zeros + "tail";
    const struct {
        const char* name;
        Algorithm algorithm;
        // Only a reference, so the strings above must outlive the table.
        const std::string& bytes;
        std::string expected;
    } cases[] = {
        { "SHA-1 of a million a", Algorithm::SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
        { "MD5 of a million a", Algorithm::MD5, million, "7707d6ae4e027c70eea2a935c2296f21" },
        { "SHA-256 of a million a", Algorithm::SHA256, million,
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
        { "zeros among text", Algorithm::SHA1, mixed, CommonDigest::sha1Hex(mixed) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One object serves all five piece sizes, so each round after the first also relies on
        // finishHex having reset it.
        CommonDigest::Digest digest(c.algorithm);
        // The digests work on 64-byte blocks: 63 keeps pieces out of step with them and 64 matches
        // them exactly. 333333 splits a million bytes into three large pieces and a last one of a
        // single byte.
        for (size_t piece : { size_t(1), size_t(63), size_t(64), size_t(4096), size_t(333333) }) {
            SCOPED_TRACE(piece);
            for (size_t at = 0; at < c.bytes.size(); at += piece)
                digest.update(std::string_view(c.bytes).substr(at, piece));
            EXPECT_EQ(digest.finishHex(), c.expected);
        }
    }
    CommonDigest::Digest digest(Algorithm::SHA1);
    digest.update("head");
    // Must equal feeding 200000 zero bytes. "head" comes first, so the run starts four bytes into
    // a block.
    digest.updateZeros(zeros.size());
    digest.update("tail");
    EXPECT_EQ(digest.finishHex(), CommonDigest::sha1Hex(mixed));
    EXPECT_EQ(digest.finishHex(), CommonDigest::sha1Hex("")) << "a finished digest starts anew";
}

TEST(Base64, RoundTripsTheStandardVectorsAndRejectsBadText)
{
    using Bytes = std::vector<uint8_t>;
    struct Case {
        std::string plain;
        const char* encoded;
    };
    // Lengths 0 to 6 cover each padding case: one byte left over gives "==", two give "=", none
    // gives no padding. The last entry produces both "+" and "/".
    for (const auto& c : std::vector<Case> { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
             { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" }, { "\xFB\xFF", "+/8=" } }) {
        SCOPED_TRACE(c.encoded);
        Bytes bytes(c.plain.begin(), c.plain.end());
        EXPECT_EQ(NSData_Base64::base64EncodedString(bytes), c.encoded);
        EXPECT_EQ(NSData_Base64::dataFromBase64String(c.encoded), bytes);
    }
    // Missing, surplus or misplaced padding, text after padding, a space and "-" must each fail
    // the whole decode, not yield the part that could be read.
    for (const char* bad : { "Zg", "Zg=", "Z===", "Zm9v=", "Zg==Zg==", "Zm9v YmFy", "Zm-v", "=Zm9" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(NSData_Base64::dataFromBase64String(bad), std::nullopt);
    }
    EXPECT_EQ(
        NSData_Base64::dataFromBase64String("Zm9v\r\nYmFy", NSData_Base64::NSDataBase64DecodingIgnoreUnknownCharacters),
        (Bytes { 'f', 'o', 'o', 'b', 'a', 'r' }));

    Bytes long_(60, 'x');
    std::string wrapped
        = NSData_Base64::base64EncodedString(long_, NSData_Base64::NSDataBase64Encoding64CharacterLineLength);
    // 60 bytes encode to 80 characters, so there is one break, after 64, and none at the end: 82
    // in all.
    EXPECT_EQ(wrapped.find("\r\n"), 64u);
    EXPECT_EQ(wrapped.size(), 80u + 2u);
    EXPECT_EQ(NSData_Base64::dataFromBase64String(wrapped, NSData_Base64::NSDataBase64DecodingIgnoreUnknownCharacters),
        long_);
}
