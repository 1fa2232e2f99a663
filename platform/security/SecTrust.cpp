/*
 * Builds trust objects and checks their chains with OpenSSL. The first certificate supplied is the
 * leaf; the rest are only candidates for linking it to an anchor. The setters store settings that
 * take effect at the next SecTrustEvaluate, which assembles a store, runs the verification,
 * applies its own key strength rule and leaves the accepted path for SecTrustCopyVerifiedChain.
 * The settings and that path are shared state guarded by m_lock. The public key can be read
 * without any evaluation.
 */
#include "security/SecTrust.h"

#include "foundation/Clock.h"
#include "security/SecCertificate.h"
#include "security/SecCertificateX509.h"
#include "security/SecKey.h"
#include "security/SecPolicy.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

VX_REGISTER_CLASS(SecTrust);

namespace {

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// The system's certificate authorities, read once for the process: reading the bundle parses
// every certificate in it, which each evaluation would otherwise do again. Evaluations only
// look certificates up in it, which a store allows from several threads at once.
X509_STORE* systemStore()
{
    // Initialised once even when several threads arrive together. A failed creation is remembered
    // too: the null stays for the life of the process, and evaluations that rely on this store
    // then answer errSecAllocate.
    static X509_STORE* store = [] {
        X509_STORE* made = X509_STORE_new();
        if (made)
            X509_STORE_set_default_paths(made);
        return made;
    }();
    return store;
}

// Whether a certificate's key is strong enough to trust: RSA (and DSA) of 2048 bits or more,
// elliptic curves of 256 bits or more, other kinds (Edwards curves) of 112 bits of strength or
// more, as current TLS libraries demand by default.
bool hasStrongKey(X509* certificate)
{
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    // A key that cannot be decoded counts as weak.
    if (!key)
        return false;
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
    case EVP_PKEY_DSA:
        return EVP_PKEY_get_bits(key) >= 2048;
    case EVP_PKEY_EC:
        // P-224 has 112 bits of strength and would pass the default case, so curves need their own
        // limit: 224 fails, 256 passes.
        return EVP_PKEY_get_bits(key) >= 256;
    default:
        return EVP_PKEY_get_security_bits(key) >= 112;
    }
}

struct Access : SecTrust {
    using SecTrust::make;
};

} // namespace

OSStatus SecTrustCreateWithCertificates(
    const std::vector<SecCertificateRef>& certificates, const std::vector<SecPolicyRef>& policies, SecTrustRef* trust)
{
    if (!trust || certificates.empty())
        return errSecParam;
    for (const auto& certificate : certificates) {
        if (!certificate)
            return errSecParam;
    }
    auto made = Access::make<SecTrust>();
    made->m_certificates = certificates;
    made->m_policies = policies;
    *trust = made;
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorCertificates(const SecTrustRef& trust, const std::vector<SecCertificateRef>& anchors)
{
    if (!trust)
        return errSecParam;
    std::lock_guard lock(trust->m_lock);
    trust->m_anchors = anchors;
    // Custom anchors replace the system's until SecTrustSetAnchorCertificatesOnly is called with
    // false, and that call must come afterwards because this line sets the flag again. An empty
    // list still counts as set, leaving nothing to trust.
    trust->m_anchorsOnly = true;
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorCertificatesOnly(const SecTrustRef& trust, bool anchorsOnly)
{
    if (!trust)
        return errSecParam;
    std::lock_guard lock(trust->m_lock);
    // Matters only once anchors are set; without them the system store is used whatever the flag
    // says.
    trust->m_anchorsOnly = anchorsOnly;
    return errSecSuccess;
}

OSStatus SecTrustSetPolicies(const SecTrustRef& trust, const std::vector<SecPolicyRef>& policies)
{
    if (!trust)
        return errSecParam;
    std::lock_guard lock(trust->m_lock);
    trust->m_policies = policies;
    return errSecSuccess;
}

OSStatus SecTrustSetVerifyDate(const SecTrustRef& trust, double secondsSince1970)
{
    if (!trust)
        return errSecParam;
    std::lock_guard lock(trust->m_lock);
    trust->m_verifyDate = secondsSince1970;
    return errSecSuccess;
}

OSStatus SecTrustEvaluate(const SecTrustRef& trust, SecTrustResultType* result)
{
    if (!trust || !result)
        return errSecParam;
    std::lock_guard lock(trust->m_lock);
    *result = kSecTrustResultInvalid;
    // Cleared first so that a failed evaluation leaves no earlier path behind.
    trust->m_verifiedChain.clear();
    if (trust->m_certificates.empty())
        return errSecSuccess;

    auto leaf = parseX509Certificate(trust->m_certificates.front()->der());
    if (!leaf) {
        *result = kSecTrustResultFatalTrustFailure;
        return errSecSuccess;
    }
    StorePtr store(nullptr, X509_STORE_free);
    if (!trust->m_anchors) {
        // The extra reference is what StorePtr gives up at the end, so the shared store outlives
        // the evaluation.
        if (X509_STORE* shared = systemStore(); shared && X509_STORE_up_ref(shared) == 1)
            store.reset(shared);
    } else {
        // A separate store keeps custom anchors out of the one that other evaluations share.
        store.reset(X509_STORE_new());
        if (store && !trust->m_anchorsOnly)
            X509_STORE_set_default_paths(store.get());
    }
    if (!store)
        return errSecAllocate;
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    if (trust->m_anchors) {
        for (const auto& anchor : *trust->m_anchors) {
            if (auto x = anchor ? parseX509Certificate(anchor->der()) : nullptr)
                X509_STORE_add_cert(store.get(), x.get());
        }
    }
    for (size_t i = 1; i < trust->m_certificates.size(); ++i) {
        if (auto x = parseX509Certificate(trust->m_certificates[i]->der()))
            sk_X509_push(untrusted.get(), x.release());
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1)
        return errSecAllocate;
    // Owned by the context, so these settings end with this evaluation and leave the shared store
    // as it was.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_time(param, time_t(trust->m_verifyDate.value_or(Clock::wallTime())));
    // A chain may end at any anchor, not only a self-signed root.
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
    for (const auto& policy : trust->m_policies) {
        if (!policy || !policy->isSSL() || !policy->host())
            continue;
        const std::string& host = *policy->host();
        // Parsed only to tell an IP address from a name, then freed, since the setter below reads
        // the text itself. The two are matched against different entries of the certificate.
        ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
        if (ip) {
            ASN1_OCTET_STRING_free(ip);
            X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        } else {
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        }
    }
    bool valid = X509_verify_cert(context.get()) == 1;
    // A weak key anywhere on the path (the leaf, an intermediate or the anchor) fails the chain.
    STACK_OF(X509)* path = valid ? X509_STORE_CTX_get0_chain(context.get()) : nullptr;
    // For RSA keys of 2048, 4096 and 1024 bits, valid turns false at i = 2 and no path is recorded
    // below.
    for (int i = 0; path && i < sk_X509_num(path); ++i)
        valid = valid && hasStrongKey(sk_X509_value(path, i));
    if (valid) {
        for (int i = 0; path && i < sk_X509_num(path); ++i) {
            // A null start makes i2d_X509 allocate the buffer, so it is freed with OPENSSL_free.
            unsigned char* der = nullptr;
            int length = i2d_X509(sk_X509_value(path, i), &der);
            if (length > 0) {
                if (auto certificate = SecCertificate::createWithDER(Value::Bytes(der, der + length)))
                    trust->m_verifiedChain.push_back(std::move(certificate));
            }
            OPENSSL_free(der);
        }
    }
    *result = valid ? kSecTrustResultUnspecified : kSecTrustResultRecoverableTrustFailure;
    return errSecSuccess;
}

int32_t SecTrustGetCertificateCount(const SecTrustRef& trust)
{
    return trust ? int32_t(trust->certificates().size()) : 0;
}

SecCertificateRef SecTrustGetCertificateAtIndex(const SecTrustRef& trust, int32_t index)
{
    // Indexes count the supplied certificates, leaf at 0, not the verified path.
    if (!trust || index < 0 || size_t(index) >= trust->certificates().size())
        return nullptr;
    return trust->certificates()[size_t(index)];
}

std::vector<SecCertificateRef> SecTrustCopyVerifiedChain(const SecTrustRef& trust)
{
    if (!trust)
        return {};
    std::lock_guard lock(trust->m_lock);
    // A copy made under the lock, so a later evaluation cannot change the caller's list.
    return trust->m_verifiedChain;
}

SecKeyRef SecTrustCopyPublicKey(const SecTrustRef& trust)
{
    if (!trust || trust->certificates().empty())
        return nullptr;
    auto leaf = parseX509Certificate(trust->certificates().front()->der());
    if (!leaf)
        return nullptr;
    X509_PUBKEY* key = X509_get_X509_PUBKEY(leaf.get());
    unsigned char* out = nullptr;
    // Encodes the algorithm identifier along with the key bits, the form SecKey keeps and
    // compares.
    int length = i2d_X509_PUBKEY(key, &out);
    if (length <= 0)
        return nullptr;
    Value::Bytes spki(out, out + length);
    OPENSSL_free(out);
    return SecKey::createWithSubjectPublicKeyInfo(std::move(spki));
}
