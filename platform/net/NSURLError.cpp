/*
 * Builds the NSError objects that report failed URL loads. makeURLError looks up the text for a
 * code through localizedDescriptionForURLErrorCode and packs it, with the failing URL if there is
 * one, into the user info.
 */
#include "net/NSURLError.h"

#include "foundation/NSError.h"
#include "foundation/Value.h"
#include "net/NSURL.h"

// Different codes may share a text, so callers that need to tell failures apart should compare
// codes, not descriptions.
std::string localizedDescriptionForURLErrorCode(int32_t code)
{
    switch (code) {
    case NSURLErrorCancelled:
        return "cancelled";
    case NSURLErrorBadURL:
        return "unsupported URL";
    case NSURLErrorTimedOut:
        return "The request timed out.";
    case NSURLErrorUnsupportedURL:
        return "unsupported URL";
    case NSURLErrorCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case NSURLErrorCannotConnectToHost:
        return "Could not connect to the server.";
    case NSURLErrorNetworkConnectionLost:
        return "The network connection was lost.";
    case NSURLErrorNotConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case NSURLErrorHTTPTooManyRedirects:
        return "too many HTTP redirects";
    case NSURLErrorBadServerResponse:
        // The number is written out in the text here and in the next case, so it has to agree with
        // the enum value by hand.
        return "The operation couldn't be completed. (NSURLErrorDomain error -1011.)";
    case NSURLErrorUserCancelledAuthentication:
        return "The operation couldn't be completed. (NSURLErrorDomain error -1012.)";
    case NSURLErrorCannotDecodeContentData:
        return "cannot decode raw data";
    case NSURLErrorFileDoesNotExist:
        return "The requested URL was not found on this server.";
    case NSURLErrorFileIsDirectory:
        return "file is directory";
    case NSURLErrorDataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case NSURLErrorSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case NSURLErrorServerCertificateHasBadDate:
    // Four certificate failures read the same to the user; the exact cause survives in the error's
    // code.
    case NSURLErrorServerCertificateUntrusted:
    case NSURLErrorServerCertificateHasUnknownRoot:
    case NSURLErrorServerCertificateNotYetValid:
        return "The certificate for this server is invalid.";
    case NSURLErrorCannotCreateFile:
        return "cannot create file";
    case NSURLErrorCannotWriteToFile:
        return "cannot write to file";
    // Also reached by declared codes without a case of their own, such as
    // NSURLErrorDNSLookupFailed.
    default:
        return "unknown error";
    }
}

Ref<NSError> makeURLError(int32_t code, const Ref<NSURL>& failingURL)
{
    auto info = Value::mutableDictionary();
    info.setObjectForKey(localizedDescriptionForURLErrorCode(code), NSLocalizedDescriptionKey);
    // Without a URL both URL keys are left out: a timeout with a null URL carries just "The
    // request timed out."
    if (failingURL) {
        info.setObjectForKey(Value::object(failingURL), NSURLErrorFailingURLErrorKey);
        info.setObjectForKey(failingURL->absoluteString(), NSURLErrorFailingURLStringErrorKey);
    }
    return NSError::errorWithDomain(NSURLErrorDomain, code, info.copy());
}
