/*
 * Checks trust evaluation with certificates issued on the spot by a test authority. Each
 * evaluation follows the same path: create a trust from a chain and an SSL policy, set the
 * authority as anchor, evaluate, then compare the verdict and the verified chain. The anchors and
 * the date have to be set before SecTrustEvaluate to count in its answer. The last test needs no
 * evaluation: it covers encoding, public keys and access by index.
 */
#include "security/SecCertificate.h"
#include "security/SecKey.h"
#include "security/SecPolicy.h"
#include "security/SecTrust.h"
#include "testing/TestCertificates.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

SecCertificateRef certificate(const TestIdentity& identity)
{
    return SecCertificate::createWithDER(identity.certificateDER);
}

TEST(SecTrust, EvaluatesChainsAgainstAnchorsHostAndTime)
{
    // Certificates made "now" on a virtual clock are judged at the clock's time.
    auto clock = VirtualClock::install();
    TestCertificates certificates;
    auto authority = certificate(certificates.authority());
    // Each row changes one thing from the valid first one, mostly the host, the leaf, the anchor
    // or the time, so a wrong verdict points to the check that failed.
    struct Case {
        const char* name;
        const TestIdentity& leaf;
        const char* host;
        bool anchored;
        double verifyOffset; // seconds from now; 0 uses the clock
        SecTrustResultType expected;
    } cases[] = {
        { "valid for localhost", certificates.localhost(), "localhost", true, 0, kSecTrustResultUnspecified },
        { "valid for its address", certificates.localhost(), "127.0.0.1", true, 0, kSecTrustResultUnspecified },
        { "other host", certificates.localhost(), "example.org", true, 0, kSecTrustResultRecoverableTrustFailure },
        { "wrong host leaf", certificates.wrongHost(), "localhost", true, 0, kSecTrustResultRecoverableTrustFailure },
        { "expired", certificates.expired(), "localhost", true, 0, kSecTrustResultRecoverableTrustFailure },
        { "valid before it expired", certificates.expired(), "localhost", true, -10 * 86400,
            kSecTrustResultUnspecified },
        { "not yet valid", certificates.localhost(), "localhost", true, -3 * 86400,
            kSecTrustResultRecoverableTrustFailure },
        { "self-signed", certificates.selfSigned(), "localhost", true, 0, kSecTrustResultRecoverableTrustFailure },
        { "system anchors only", certificates.localhost(), "localhost", false, 0,
            kSecTrustResultRecoverableTrustFailure },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecTrustRef trust;
        ASSERT_EQ(SecTrustCreateWithCertificates(
                      { certificate(c.leaf) }, { SecPolicyCreateSSL(true, std::string(c.host)) }, &trust),
            errSecSuccess);
        // Without this call the system's default anchors apply. The test authority is not among
        // them, so the same leaf that passes in the first row fails.
        if (c.anchored)
            SecTrustSetAnchorCertificates(trust, { authority });
        // The offset counts from the virtual clock: -10 * 86400 is ten days back, when the expired
        // leaf was still valid, and -3 * 86400 is three days back, before the localhost leaf
        // became valid.
        if (c.verifyOffset != 0)
            SecTrustSetVerifyDate(trust, clock->wallTime() + c.verifyOffset);
        SecTrustResultType result = kSecTrustResultInvalid;
        // The status tells only that the evaluation ran. A refused chain also answers
        // errSecSuccess, and the verdict is in the result.
        EXPECT_EQ(SecTrustEvaluate(trust, &result), errSecSuccess);
        EXPECT_EQ(result, c.expected);
        // A successful evaluation keeps the path it built: the leaf, then the anchor it reached.
        auto path = SecTrustCopyVerifiedChain(trust);
        if (c.expected == kSecTrustResultUnspecified) {
            // Only the leaf was handed over, so the second certificate in the path was added by
            // the evaluation from the anchors.
            ASSERT_EQ(path.size(), 2u);
            EXPECT_EQ(path[0]->der(), c.leaf.certificateDER);
            EXPECT_EQ(path[1]->der(), authority->der());
        } else {
            // A refused chain leaves no partial path behind, so a caller cannot take one for
            // verified.
            EXPECT_TRUE(path.empty());
        }
    }
    clock->uninstall();
}

// A chain to a trusted authority still fails when a key on it is weak: the leaf's, or an
// intermediate authority's.
TEST(SecTrust, RefusesWeakKeysOnThePath)
{
    TestCertificates certificates;
    auto authority = certificate(certificates.authority());
    // Both intermediates are issued by the trusted authority and differ in their key alone, so the
    // two chains below them show that the intermediate's strength decides.
    auto weakIntermediate = TestCertificates::issue(certificates.authority(), "rsa:1024", true);
    auto strongIntermediate = TestCertificates::issue(certificates.authority(), "ec:prime256v1", true);
    // The rows sit on both sides of each limit: 1024-bit RSA fails and 2048 passes, a 224-bit
    // curve fails and 256 passes. The limits themselves are therefore accepted.
    struct Case {
        const char* name;
        TestIdentity leaf;
        // Points to one of the two locals above, which outlive the table; null when the authority
        // issued the leaf directly.
        const TestIdentity* intermediate;
        SecTrustResultType expected;
    } cases[] = {
        { "1024-bit RSA leaf", TestCertificates::issue(certificates.authority(), "rsa:1024"), nullptr,
            kSecTrustResultRecoverableTrustFailure },
        { "2048-bit RSA leaf", TestCertificates::issue(certificates.authority(), "rsa:2048"), nullptr,
            kSecTrustResultUnspecified },
        { "224-bit EC leaf", TestCertificates::issue(certificates.authority(), "ec:secp224r1"), nullptr,
            kSecTrustResultRecoverableTrustFailure },
        { "256-bit EC leaf", certificates.localhost(), nullptr, kSecTrustResultUnspecified },
        { "under a 1024-bit RSA intermediate", TestCertificates::issue(weakIntermediate, "ec:prime256v1"),
            &weakIntermediate, kSecTrustResultRecoverableTrustFailure },
        { "under a 256-bit EC intermediate", TestCertificates::issue(strongIntermediate, "ec:prime256v1"),
            &strongIntermediate, kSecTrustResultUnspecified },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaf first, then the intermediate that signed it. The authority is not in the chain, as
        // it comes in as the anchor.
        std::vector<SecCertificateRef> chain { certificate(c.leaf) };
        if (c.intermediate)
            chain.push_back(certificate(*c.intermediate));
        SecTrustRef trust;
        ASSERT_EQ(SecTrustCreateWithCertificates(chain, { SecPolicyCreateSSL(true, std::string("localhost")) }, &trust),
            errSecSuccess);
        SecTrustSetAnchorCertificates(trust, { authority });
        SecTrustResultType result = kSecTrustResultInvalid;
        EXPECT_EQ(SecTrustEvaluate(trust, &result), errSecSuccess);
        EXPECT_EQ(result, c.expected);
        // The verified path is there exactly when the chain was accepted.
        EXPECT_EQ(SecTrustCopyVerifiedChain(trust).empty(), c.expected != kSecTrustResultUnspecified);
    }
}

TEST(SecTrust, CertificatesRoundTripAndKeysCompareForPinning)
{
    TestCertificates certificates;
    auto leaf = certificate(certificates.localhost());
    ASSERT_TRUE(leaf);
    EXPECT_EQ(SecCertificateCopyData(leaf).bytes(), certificates.localhost().certificateDER);
    EXPECT_EQ(SecCertificateCopySubjectSummary(leaf), "localhost");

    const auto& der = certificates.localhost().certificateDER;
    // One byte short here, one byte too many below. DER states its own length, so the data must
    // match it exactly and both are refused.
    Value::Bytes truncated(der.begin(), der.end() - 1);
    auto trailing = certificates.localhost().certificateDER;
    trailing.push_back(0);
    EXPECT_FALSE(SecCertificateCreateWithData(Value::data(truncated)));
    EXPECT_FALSE(SecCertificateCreateWithData(Value::data(trailing)));
    EXPECT_FALSE(SecCertificateCreateWithData(Value::data({})));
    // A string value is refused for its kind, whatever its text.
    EXPECT_FALSE(SecCertificateCreateWithData(Value("not data")));

    // Gets a certificate's public key by way of a trust that holds it alone. The trust is never
    // evaluated, so its validity and issuer play no part.
    auto keyOf = [](const SecCertificateRef& cert) {
        SecTrustRef trust;
        SecTrustCreateWithCertificates({ cert }, { SecPolicyCreateBasicX509() }, &trust);
        return SecTrustCopyPublicKey(trust);
    };
    auto key = keyOf(leaf);
    ASSERT_TRUE(key);
    // The second key comes from a certificate object decoded anew, so equality rests on the key's
    // content and not on being the same object.
    EXPECT_TRUE(key->isEqual(keyOf(SecCertificate::createWithDER(certificates.localhost().certificateDER)).get()));
    EXPECT_FALSE(key->isEqual(keyOf(certificate(certificates.wrongHost())).get()));

    SecTrustRef empty;
    // A trust needs at least one certificate, while the next call shows that an empty list of
    // policies is accepted.
    EXPECT_EQ(SecTrustCreateWithCertificates({}, {}, &empty), errSecParam);
    SecTrustRef chain;
    SecTrustCreateWithCertificates({ leaf, certificate(certificates.authority()) }, {}, &chain);
    EXPECT_EQ(SecTrustGetCertificateCount(chain), 2);
    EXPECT_EQ(SecTrustGetCertificateAtIndex(chain, 1)->subjectSummary(), "Volantrix Test Authority");
    // Index 2 is one past the end of a chain of two and gives null.
    EXPECT_FALSE(SecTrustGetCertificateAtIndex(chain, 2));
}

} // namespace
