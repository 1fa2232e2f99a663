/*
 * Makes X.509 certificates and keys in memory with OpenSSL, for TLS tests that need both good and
 * bad servers. A single builder creates a key, fills in the certificate and signs it, either with
 * an issuer's key or with its own; the result is then exported as PEM and DER text and bytes. The
 * constructor builds one authority and four server certificates around a given time, while issue()
 * reads an exported identity back and signs a new certificate with it, so its results can be
 * chained.
 */
#include "testing/TestCertificates.h"

#include "foundation/Clock.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// "rsa:<bits>" or "ec:<curve>"; EC keys on P-256 by default, as they are quick to make, so every
// test run can use fresh ones.
KeyPtr newKey(const std::string& kind = "ec:prime256v1")
{
    // Splits at the first colon: "rsa:2048" gives the family "rsa" and the parameter "2048", which
    // is read as a bit count, while for "ec" the parameter is passed on as a curve name.
    auto colon = kind.find(':');
    std::string family = kind.substr(0, colon);
    std::string parameter = colon == std::string::npos ? std::string() : kind.substr(colon + 1);
    if (family == "rsa")
        return KeyPtr(EVP_RSA_gen(unsigned(std::stoul(parameter))), EVP_PKEY_free);
    if (family == "ec")
        return KeyPtr(EVP_EC_gen(parameter.c_str()), EVP_PKEY_free);
    throw std::invalid_argument("unknown key kind " + kind);
}

std::string toPEM(X509* cert)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, so the bytes are copied into the string before
    // the BIO is freed.
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

std::string toPEM(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher and passphrase arguments leave the key unencrypted, which lets issue() read
    // it back without a password.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
        // X509_add_ext stores a copy, so the extension made here still has to be freed.
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

struct Made {
    CertPtr cert { nullptr, X509_free };
    KeyPtr key { nullptr, EVP_PKEY_free };
};

// Times are seconds since the epoch, with fractions dropped. Null issuerCert and issuerKey give a
// self-signed certificate, and subjectAltName is used only when isAuthority is false.
Made make(const std::string& commonName, const char* subjectAltName, bool isAuthority, double notBefore,
    double notAfter, X509* issuerCert, EVP_PKEY* issuerKey, long serial, const std::string& keyKind = "ec:prime256v1")
{
    Made made;
    made.key = newKey(keyKind);
    made.cert.reset(X509_new());
    X509* cert = made.cert.get();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    ASN1_TIME_set(X509_getm_notBefore(cert), time_t(notBefore));
    ASN1_TIME_set(X509_getm_notAfter(cert), time_t(notAfter));
    X509_set_pubkey(cert, made.key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Volantrix Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate names itself, which is why its subject is filled in before
    // the issuer name is copied.
    X509* issuer = issuerCert ? issuerCert : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuer));
    // "hash" is computed from the public key, so the key must already be set. The authority
    // identifier below copies this value from the issuer's certificate, which links the two.
    addExtension(cert, issuer, NID_subject_key_identifier, "hash");
    if (issuerCert)
        addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
    if (isAuthority) {
        addExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
        if (subjectAltName)
            addExtension(cert, issuer, NID_subject_alt_name, subjectAltName);
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert, issuerKey ? issuerKey : made.key.get(), EVP_sha256());
    return made;
}

TestIdentity identity(const Made& made)
{
    TestIdentity identity;
    identity.certificatePEM = toPEM(made.cert.get());
    identity.privateKeyPEM = toPEM(made.key.get());
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, and OPENSSL_free must release
    // it.
    int length = i2d_X509(made.cert.get(), &der);
    identity.certificateDER.assign(der, der + length);
    OPENSSL_free(der);
    return identity;
}

} // namespace

TestCertificates::TestCertificates(double now)
{
    // A negative time stands for the current wall clock; any other value fixes the validity
    // periods to the caller's time.
    if (now < 0)
        now = Clock::wallTime();
    constexpr double day = 86400;
    // The authority starts 365 days back, so its validity also covers the expired certificate's
    // period, which runs from 30 days to 1 day before now.
    auto authority
        = make("Volantrix Test Authority", nullptr, true, now - 365 * day, now + 3650 * day, nullptr, nullptr, 1);
    auto localhost = make("localhost", "DNS:localhost,IP:127.0.0.1", false, now - day, now + 365 * day,
        authority.cert.get(), authority.key.get(), 2);
    auto wrongHost = make("wrong.example", "DNS:wrong.example", false, now - day, now + 365 * day, authority.cert.get(),
        authority.key.get(), 3);
    auto expired = make("localhost", "DNS:localhost,IP:127.0.0.1", false, now - 30 * day, now - day,
        authority.cert.get(), authority.key.get(), 4);
    // Has the same names and dates as the localhost certificate but no issuer, so only its lack of
    // a chain to the authority sets it apart.
    auto selfSigned
        = make("localhost", "DNS:localhost,IP:127.0.0.1", false, now - day, now + 365 * day, nullptr, nullptr, 5);
    m_authority = identity(authority);
    m_localhost = identity(localhost);
    m_wrongHost = identity(wrongHost);
    m_expired = identity(expired);
    m_selfSigned = identity(selfSigned);
}

TestIdentity TestCertificates::issue(
    const TestIdentity& issuer, const std::string& keyKind, bool isAuthority, double now)
{
    if (now < 0)
        now = Clock::wallTime();
    constexpr double day = 86400;
    // These BIOs read the issuer's strings in place without copying them.
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
        BIO_new_mem_buf(issuer.certificatePEM.data(), int(issuer.certificatePEM.size())), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(issuer.privateKeyPEM.data(), int(issuer.privateKeyPEM.size())), BIO_free);
    CertPtr issuerCert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), X509_free);
    KeyPtr issuerKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!issuerCert || !issuerKey)
        throw std::invalid_argument("the issuer's certificate or key does not read");
    // The counter is shared by all calls and is incremented before use, so the first serial is
    // 101, clear of the constructor's 1 to 5. Being atomic, it gives concurrent calls different
    // serials.
    static std::atomic<long> s_serial { 100 };
    auto made = make(isAuthority ? "Volantrix Test Intermediate" : "localhost",
        isAuthority ? nullptr : "DNS:localhost,IP:127.0.0.1", isAuthority, now - day, now + 365 * day, issuerCert.get(),
        issuerKey.get(), ++s_serial, keyKind);
    return identity(made);
}
