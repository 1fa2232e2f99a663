/*
 * Checks when a server's certificate chain is accepted, depending on the pinning mode, the pins
 * and whether invalid certificates are allowed. The first test builds a trust object per table row
 * from generated certificates, configures a fresh policy and compares its verdict. The other two
 * look at the state behind that verdict: the public keys derived from pinned certificates, with
 * the change notifications they cause, and the pins read from the bundle.
 */
#include "networking/VNSecurityPolicy.h"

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

// Counts the notifications it receives, per key path.
class KeyPathRecorder : public NSObject {
    VX_OBJECT(KeyPathRecorder, NSObject)
public:
    explicit KeyPathRecorder(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<KeyPathRecorder> create() { return make<KeyPathRecorder>(); }
    void observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>&, const Value&, void*) override
    {
        // Repeats are kept, so the length of the list is the number of notifications. The object,
        // the change and the context are ignored.
        received.push_back(keyPath);
    }
    std::vector<std::string> received;
};

// Each row differs from a neighbour in one or two columns, so a changed verdict points to the rule
// behind it.
TEST(VNSecurityPolicy, EvaluatesServerTrustByPinningMode)
{
    // Installed before the certificates are issued, so that issuing them and evaluating them both
    // happen under this clock.
    auto clock = VirtualClock::install();
    TestCertificates certs;
    // Both RSA leaves come from the same authority and differ in key length, so the paired key pin
    // rows show that the length alone turns acceptance into refusal.
    auto weakLeaf = TestCertificates::issue(certs.authority(), "rsa:1024");
    auto strongRSALeaf = TestCertificates::issue(certs.authority(), "rsa:2048");
    using Pins = std::optional<std::vector<const TestIdentity*>>;
    struct Case {
        const char* name;
        std::vector<const TestIdentity*> chain; // leaf first
        bool anchored; // the test authority is an anchor of the server trust
        // 0 leaves the decision to the platform, 1 pins public keys and 2 pins whole certificates.
        // 3 is no known mode and must refuse even with a matching pin and invalid certificates
        // allowed.
        uint32_t mode;
        // In mode 0 this accepts even a self-signed or expired leaf. In the pinned modes it never
        // replaces a matching pin, but it can waive other faults: an expired leaf under a pinned
        // authority key is refused with false and accepted with true.
        bool allowInvalid;
        // nullopt means that no pins were ever set, while an empty list means they were set to
        // nothing. Mode 2 refuses in both cases.
        Pins pins;
        bool expected;
    } cases[] = {
        { "platform accepts a valid chain", { &certs.localhost() }, true, 0, false, std::nullopt, true },
        { "platform refuses an unknown root", { &certs.localhost() }, false, 0, false, std::nullopt, false },
        { "platform refuses an expired leaf", { &certs.expired() }, true, 0, false, std::nullopt, false },
        { "platform refuses another host", { &certs.wrongHost() }, true, 0, false, std::nullopt, false },
        { "invalid allowed accepts self-signed", { &certs.selfSigned() }, false, 0, true, std::nullopt, true },
        { "invalid allowed accepts expired", { &certs.expired() }, false, 0, true, std::nullopt, true },
        { "certificate pin accepts self-signed", { &certs.selfSigned() }, false, 2, false,
            Pins({ &certs.authority(), &certs.selfSigned() }), true },
        { "certificate pin on an intermediate", { &certs.localhost(), &certs.authority() }, false, 2, false,
            Pins({ &certs.authority() }), true },
        { "certificate pin elsewhere refuses", { &certs.localhost() }, true, 2, true, Pins({ &certs.selfSigned() }),
            false },
        { "certificate mode without pins", { &certs.localhost() }, true, 2, true, std::nullopt, false },
        { "certificate mode with empty pins", { &certs.localhost() }, true, 2, true,
            Pins(std::vector<const TestIdentity*> {}), false },
        { "key pin on the leaf", { &certs.selfSigned() }, false, 1, false, Pins({ &certs.selfSigned() }), true },
        { "key pin on an intermediate", { &certs.localhost(), &certs.authority() }, false, 1, false,
            Pins({ &certs.authority() }), true },
        { "key pin on an intermediate with an expired leaf", { &certs.expired(), &certs.authority() }, false, 1, false,
            Pins({ &certs.authority() }), false },
        { "key pin with an expired leaf when invalid is allowed", { &certs.expired(), &certs.authority() }, false, 1,
            true, Pins({ &certs.authority() }), true },
        { "key pin elsewhere refuses", { &certs.localhost() }, true, 1, true, Pins({ &certs.selfSigned() }), false },
        { "key mode without pins", { &certs.localhost() }, true, 1, true, std::nullopt, false },
        { "unknown mode refuses", { &certs.localhost() }, true, 3, true, Pins({ &certs.localhost() }), false },
        { "platform refuses a 1024-bit RSA leaf", { &weakLeaf }, true, 0, false, std::nullopt, false },
        { "certificate pin refuses a 1024-bit RSA leaf", { &weakLeaf, &certs.authority() }, false, 2, false,
            Pins({ &certs.authority() }), false },
        { "key pin refuses a 1024-bit RSA leaf", { &weakLeaf, &certs.authority() }, false, 1, false,
            Pins({ &certs.authority() }), false },
        { "key pin accepts a 2048-bit RSA leaf", { &strongRSALeaf, &certs.authority() }, false, 1, false,
            Pins({ &certs.authority() }), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SecCertificateRef> chain;
        for (auto* identity : c.chain)
            chain.push_back(certificate(*identity));
        SecTrustRef trust;
        // The policy names localhost, which is what makes the wrongHost certificate fail although
        // its chain is anchored.
        ASSERT_EQ(SecTrustCreateWithCertificates(chain, { SecPolicyCreateSSL(true, std::string("localhost")) }, &trust),
            errSecSuccess);
        // Without this the test authority is an unknown root. Several pinned rows leave it out and
        // still expect acceptance, so there the match has to come from the pins.
        if (c.anchored)
            SecTrustSetAnchorCertificates(trust, { certificate(certs.authority()) });

        auto policy = VNSecurityPolicy::defaultPolicy();
        // The defaults are read before they are overwritten, as callers who configure nothing
        // depend on them: no pinning, and invalid certificates refused.
        EXPECT_EQ(policy->SSLPinningMode(), 0u);
        EXPECT_FALSE(policy->allowInvalidCertificates());
        policy->setSSLPinningMode(c.mode);
        policy->setAllowInvalidCertificates(c.allowInvalid);
        if (c.pins) {
            std::vector<Value::Bytes> pins;
            for (auto* identity : *c.pins)
                pins.push_back(identity->certificateDER);
            policy->setPinnedCertificates(pins);
        }
        EXPECT_EQ(policy->evaluateServerTrust(trust), c.expected);
        // A missing trust is refused under every configuration in the table, including mode 0 with
        // invalid certificates allowed.
        EXPECT_FALSE(policy->evaluateServerTrust(nullptr));
    }
    clock->uninstall();
}

// Only pinnedCertificates is ever assigned here; the public keys and their notifications must
// follow from it.
TEST(VNSecurityPolicy, DerivesPinnedKeysAndSkipsUndecodablePins)
{
    TestCertificates certs;
    auto policy = VNSecurityPolicy::init();
    EXPECT_FALSE(policy->pinnedCertificates());
    EXPECT_FALSE(policy->pinnedPublicKeys());

    auto recorder = KeyPathRecorder::create();
    policy->addObserver(recorder, "pinnedPublicKeys", 0, nullptr);

    // Garbage bytes are kept as pinned certificates but yield no key and match nothing.
    policy->setPinnedCertificates(std::vector<Value::Bytes> {
        certs.selfSigned().certificateDER, Value::Bytes { 1, 2, 3 }, certs.authority().certificateDER });
    ASSERT_TRUE(policy->pinnedPublicKeys());
    // Three pins give two keys, because the three garbage bytes are dropped without leaving a gap.
    // The order of the remaining pins is kept, so index 0 belongs to the self-signed certificate.
    ASSERT_EQ(policy->pinnedPublicKeys()->size(), 2u);
    SecTrustRef leafTrust;
    // This trust is never evaluated. It serves to extract the leaf's public key independently of
    // the policy, for comparison with the derived one.
    SecTrustCreateWithCertificates({ certificate(certs.selfSigned()) }, { SecPolicyCreateBasicX509() }, &leafTrust);
    EXPECT_TRUE(SecTrustCopyPublicKey(leafTrust)->isEqual(policy->pinnedPublicKeys()->at(0).get()));
    EXPECT_EQ(policy->pinnedCertificates()->size(), 3u);
    EXPECT_FALSE(recorder->received.empty());

    // Emptied so that the next check can be met only by notifications from clearing the pins.
    recorder->received.clear();
    policy->setPinnedCertificates(std::nullopt);
    EXPECT_FALSE(policy->pinnedPublicKeys());
    // Asks for at least one notification and not an exact number, so the test does not depend on
    // how often a change is announced.
    EXPECT_FALSE(recorder->received.empty());
    for (const auto& keyPath : recorder->received)
        EXPECT_EQ(keyPath, "pinnedPublicKeys");
    policy->removeObserver(recorder, "pinnedPublicKeys");
}

// The address comparison shows that the same list is handed out again. Both pinned modes are then
// built from it.
TEST(VNSecurityPolicy, BundlePinsAreLoadedOnce)
{
    // The test bundle has no "cer" files: pinned modes built from it refuse every server.
    const auto& first = VNSecurityPolicy::defaultPinnedCertificates();
    EXPECT_EQ(&first, &VNSecurityPolicy::defaultPinnedCertificates());
    EXPECT_TRUE(first.empty());

    TestCertificates certs;
    SecTrustRef trust;
    SecTrustCreateWithCertificates({ certificate(certs.localhost()) }, { SecPolicyCreateBasicX509() }, &trust);
    for (uint32_t mode : { 1u, 2u }) {
        SCOPED_TRACE(mode);
        auto policy = VNSecurityPolicy::policyWithPinningMode(mode);
        EXPECT_EQ(policy->SSLPinningMode(), mode);
        // The pins are present but empty, unlike after init(), where they are absent. Since
        // nothing can match an empty list, both modes refuse the localhost chain.
        ASSERT_TRUE(policy->pinnedCertificates());
        EXPECT_TRUE(policy->pinnedCertificates()->empty());
        ASSERT_TRUE(policy->pinnedPublicKeys());
        EXPECT_FALSE(policy->evaluateServerTrust(trust));
    }
}

} // namespace
