/*
 * Checks DER bytes and wraps them as certificate objects. Creation parses the bytes only to
 * validate them and drops the result, so reading the subject parses m_der again. Equality and
 * hashing use the raw bytes, which keeps the two consistent with each other.
 */
#include "security/SecCertificate.h"

#include "security/SecCertificateX509.h"

#include <functional>
#include <string_view>

VX_REGISTER_CLASS(SecCertificate);

X509Ptr parseX509Certificate(const Value::Bytes& der)
{
    const unsigned char* p = der.data();
    X509Ptr cert(d2i_X509(nullptr, &p, long(der.size())));
    // d2i_X509 moves p past what it read: with a 900-byte certificate in 904 bytes, p stops at 900
    // and the input is refused.
    if (cert && p != der.data() + der.size())
        return nullptr;
    return cert;
}

Ref<SecCertificate> SecCertificate::createWithDER(const Value::Bytes& der)
{
    if (der.empty() || !parseX509Certificate(der))
        return nullptr;
    return make<SecCertificate>(der);
}

std::string SecCertificate::subjectSummary() const
{
    auto cert = parseX509Certificate(m_der);
    if (!cert)
        return "";
    char name[256] = {};
    // Gives -1 when there is no common name; a longer one is cut to 255 bytes, leaving room for
    // the terminator.
    int length = X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, name, sizeof(name));
    return length > 0 ? std::string(name, size_t(length)) : std::string();
}

bool SecCertificate::isEqual(const NSObject* other) const
{
    auto cert = dynamic_cast<const SecCertificate*>(other);
    return cert && cert->m_der == m_der;
}

size_t SecCertificate::hash() const
{
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(m_der.data()), m_der.size()));
}

std::string SecCertificate::description() const
{
    return "<cert(" + subjectSummary() + ")>";
}

SecCertificateRef SecCertificateCreateWithData(const Value& data)
{
    if (!data.isData())
        return nullptr;
    return SecCertificate::createWithDER(data.bytes());
}

Value SecCertificateCopyData(const SecCertificateRef& certificate)
{
    if (!certificate)
        return Value();
    return Value::data(certificate->der());
}

std::string SecCertificateCopySubjectSummary(const SecCertificateRef& certificate)
{
    return certificate ? certificate->subjectSummary() : std::string();
}
