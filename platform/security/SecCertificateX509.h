#pragma once

// Private to the security library: a certificate's DER parsed by OpenSSL, for the certificate
// itself and for trust evaluation.

#include "foundation/Value.h"

#include <memory>

#include <openssl/x509.h>

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// The one certificate `der` holds, or null when it holds none or anything after it.
X509Ptr parseX509Certificate(const Value::Bytes& der);
