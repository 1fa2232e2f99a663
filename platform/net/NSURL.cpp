/*
 * Turns URL text into components, resolves it against a base and answers questions about the
 * result. The constructor works out the absolute components once and the accessors read that
 * stored copy, so nothing is resolved again later. Components are stored percent-encoded;
 * accessors such as path and host decode on the way out. The file factories and the appending
 * methods bypass the parser, so they escape what they are given. Methods that derive a URL edit a
 * copy of the absolute components, compose new text from it and return an object without a base.
 */
#include "net/NSURL.h"

#include "foundation/NSCoder.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "foundation/Value.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

VX_REGISTER_CODING_CLASS(NSURL);

namespace {

// Takes unsigned char because the ctype functions are undefined for the negative values a plain
// char can hold.
bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(unsigned char c)
{
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

bool isHex(unsigned char c)
{
    return std::isxdigit(c);
}

// Every character allowed in a component, or a well-formed escape.
bool validComponent(std::string_view s, std::string_view extra)
{
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = s[i];
        if (c == '%') {
            // An escape needs two hex digits after the sign, so a final "%4" fails, and so does
            // "%zz".
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || extra.find(char(c)) != std::string_view::npos)
            continue;
        return false;
    }
    return true;
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A "%" without two hex digits after it
// is copied as it stands, so there is no failure result.
std::string percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            out.push_back(char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Works byte by byte, so the UTF-8 bytes C3 A9 become "%C3%A9". A slash, "?", "#" and "%" are
// escaped too, which keeps a name from being read as URL syntax; text that is already escaped is
// escaped again, "%20" giving "%2520".
std::string percentEncodePathComponent(std::string_view s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Moves segments from input to output, dropping "." and letting ".." remove the last one moved.
// For "/a/b/../c", output grows to "/a/b", the remaining "/../c" becomes "/c" and cuts output back
// to "/a", and the result is "/a/c".
std::string removeDotSegments(std::string input)
{
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0) {
            input.erase(0, 2);
        } else if (input.rfind("/./", 0) == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            input = input == "/.." ? "/" : input.substr(3);
            auto slash = output.rfind('/');
            // With nothing to remove, output stays empty, so a ".." above the root is dropped:
            // "/../a" gives "/a".
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search starts past a leading slash, so a segment takes its own slash along and
            // stops before the next one.
            size_t start = input[0] == '/' ? 1 : 0;
            size_t next = input.find('/', start);
            if (next == std::string::npos)
                next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

} // namespace

NSURL::NSURL(Passkey key, std::string text, Parts parts, Ref<NSURL> base)
    : NSObject(key)
    , m_text(std::move(text))
    , m_parts(std::move(parts))
    , m_base(std::move(base))
{
    // Reads the members, as the parameters have been moved from by now. The base supplies its own
    // resolved components, so a chain of relative URLs needs one step here. Without a base the
    // parts are taken as they are, dot segments included.
    m_absolute = m_base ? resolve(m_base->absoluteParts(), m_parts) : m_parts;
}

// Cuts the text in a fixed order: fragment, query, scheme, authority, and what remains is the
// path. The order matters, since a "?" after "#" belongs to the fragment, and a colon or slash in
// the query must not be taken for the end of a scheme or host. So "a#b?c" has the fragment "b?c"
// and no query.
std::optional<NSURL::Parts> NSURL::parse(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f)
            return std::nullopt;
    }
    Parts parts;
    std::string_view rest = text;
    auto hashAt = rest.find('#');
    if (hashAt != std::string_view::npos) {
        auto fragment = rest.substr(hashAt + 1);
        if (!validComponent(fragment, ":@/?"))
            return std::nullopt;
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hashAt);
    }
    auto queryAt = rest.find('?');
    if (queryAt != std::string_view::npos) {
        auto query = rest.substr(queryAt + 1);
        if (!validComponent(query, ":@/?[]"))
            return std::nullopt;
        parts.query = std::string(query);
        rest = rest.substr(0, queryAt);
    }
    // A scheme is letters first, then letters, digits, "+", "-" or ".", before the first ":"
    // that comes before any "/".
    auto colon = rest.find(':');
    auto slash = rest.find('/');
    // In "a/b:c" the slash comes first, so the text is a relative path. In "1:2" the colon counts,
    // and the text is refused because a scheme cannot start with a digit.
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        auto scheme = rest.substr(0, colon);
        if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
            return std::nullopt;
        for (unsigned char c : scheme) {
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
                return std::nullopt;
        }
        parts.scheme = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        auto end = rest.find('/');
        auto authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The last "@" ends the user info, and validComponent refuses another one inside it, so
        // "a@b@host" fails.
        auto at = authority.rfind('@');
        if (at != std::string_view::npos) {
            auto userInfo = authority.substr(0, at);
            if (!validComponent(userInfo, ":"))
                return std::nullopt;
            // The first colon splits: "u:p:q" has the user "u" and the password "p:q". Without a
            // colon the password stays unset, which compose tells apart from an empty one.
            auto userColon = userInfo.find(':');
            parts.user = std::string(userInfo.substr(0, userColon));
            if (userColon != std::string_view::npos)
                parts.password = std::string(userInfo.substr(userColon + 1));
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        bool hasPort = false;
        // A bracketed host may hold colons, so the port is looked for after the bracket.
        // "[::1]:8080" gives the host "[::1]", brackets kept, and the port 8080.
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':')
                    return std::nullopt;
                hasPort = true;
                port = after.substr(1);
            }
            for (unsigned char c : host.substr(1, host.size() - 2)) {
                if (!isHex(c) && c != ':' && c != '.')
                    return std::nullopt;
            }
        } else {
            // Any earlier colon stays in the host and fails its check, so "a:b:80" is refused.
            auto portColon = authority.rfind(':');
            if (portColon != std::string_view::npos) {
                host = authority.substr(0, portColon);
                port = authority.substr(portColon + 1);
                hasPort = true;
            }
            if (!validComponent(host, ""))
                return std::nullopt;
        }
        // An empty port, as in "host:", is accepted but left unset, so compose leaves out the
        // colon.
        if (hasPort && !port.empty()) {
            // The limit of five digits keeps stoi within int; the range check below then refuses
            // "70000".
            if (port.size() > 5)
                return std::nullopt;
            for (unsigned char c : port) {
                if (!std::isdigit(c))
                    return std::nullopt;
            }
            int value = std::stoi(std::string(port));
            if (value > 65535)
                return std::nullopt;
            parts.port = value;
        }
        parts.host = std::string(host);
    }
    if (!validComponent(rest, ":@/"))
        return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}

// Joins the pieces without escaping, so they must be encoded already. User info and port are
// dropped when the host is unset.
std::string NSURL::compose(const Parts& parts)
{
    std::string out;
    if (parts.scheme)
        out += *parts.scheme + ":";
    if (parts.host) {
        out += "//";
        if (parts.user) {
            out += *parts.user;
            if (parts.password)
                out += ":" + *parts.password;
            out += "@";
        }
        out += *parts.host;
        if (parts.port)
            out += ":" + std::to_string(*parts.port);
    }
    out += parts.path;
    if (parts.query)
        out += "?" + *parts.query;
    if (parts.fragment)
        out += "#" + *parts.fragment;
    return out;
}

NSURL::Parts NSURL::resolve(const Parts& base, const Parts& reference)
{
    Parts target;
    if (reference.scheme) {
        target = reference;
        target.path = removeDotSegments(reference.path);
        return target;
    }
    target.scheme = base.scheme;
    target.fragment = reference.fragment;
    if (reference.host) {
        target.user = reference.user;
        target.password = reference.password;
        target.host = reference.host;
        target.port = reference.port;
        target.path = removeDotSegments(reference.path);
        target.query = reference.query;
        return target;
    }
    target.user = base.user;
    target.password = base.password;
    target.host = base.host;
    target.port = base.port;
    if (reference.path.empty()) {
        target.path = base.path;
        target.query = reference.query ? reference.query : base.query;
        return target;
    }
    if (reference.path[0] == '/') {
        target.path = removeDotSegments(reference.path);
    } else {
        std::string merged;
        if (base.host && base.path.empty()) {
            merged = "/" + reference.path;
        } else {
            auto slash = base.path.rfind('/');
            merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + reference.path;
        }
        target.path = removeDotSegments(merged);
    }
    target.query = reference.query;
    return target;
}

Ref<NSURL> NSURL::URLWithString(const std::string& text)
{
    auto parts = parse(text);
    if (!parts)
        return nullptr;
    return make<NSURL>(text, std::move(*parts), nullptr);
}

Ref<NSURL> NSURL::URLWithStringRelativeToURL(const std::string& text, const Ref<NSURL>& base)
{
    if (!base)
        return URLWithString(text);
    // parse refuses empty text, yet an empty reference is valid against a base and resolves to the
    // base without its fragment.
    std::optional<Parts> parts = text.empty() ? std::optional<Parts>(Parts {}) : parse(text);
    if (!parts)
        return nullptr;
    if (parts->scheme)
        return make<NSURL>(text, std::move(*parts), nullptr);
    return make<NSURL>(text, std::move(*parts), base);
}

Ref<NSURL> NSURL::fileURLWithPath(const std::string& path)
{
    // Consults the disk. The error_code overload answers false instead of throwing, so a path that
    // does not exist gets no trailing slash.
    std::error_code ec;
    bool directory = std::filesystem::is_directory(path, ec);
    return fileURLWithPathIsDirectory(path, directory);
}

Ref<NSURL> NSURL::fileURLWithPathIsDirectory(const std::string& path, bool isDirectory)
{
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code ec;
        absolute = (std::filesystem::current_path(ec) / path).string();
    }
    std::string encoded;
    // Iteration yields the root "/" and, after a trailing slash, an empty piece; both are skipped
    // and the slashes written anew. The flag, not the given text, decides the ending: "/a b/" with
    // false becomes "/a%20b". The root itself keeps "/".
    for (const auto& piece : std::filesystem::path(absolute)) {
        std::string name = piece.string();
        if (name == "/" || name.empty())
            continue;
        encoded += "/" + percentEncodePathComponent(name);
    }
    if (encoded.empty() || isDirectory)
        encoded += "/";
    Parts parts;
    parts.scheme = "file";
    parts.host = "";
    parts.path = encoded;
    std::string text = compose(parts);
    return make<NSURL>(text, std::move(parts), nullptr);
}

const NSURL::Parts& NSURL::absoluteParts() const
{
    return m_absolute;
}

std::string NSURL::absoluteString() const
{
    return compose(m_absolute);
}

Ref<NSURL> NSURL::absoluteURL() const
{
    // A URL without a base is its own absolute form, and handing out the same object relies on the
    // class being immutable.
    if (!m_base)
        return std::const_pointer_cast<NSURL>(std::static_pointer_cast<const NSURL>(shared_from_this()));
    return make<NSURL>(absoluteString(), m_absolute, nullptr);
}

std::string NSURL::scheme() const
{
    return m_absolute.scheme.value_or("");
}
std::string NSURL::host() const
{
    return percentDecode(m_absolute.host.value_or(""));
}
bool NSURL::hasHost() const
{
    return m_absolute.host.has_value() && !m_absolute.host->empty();
}
std::optional<int32_t> NSURL::port() const
{
    return m_absolute.port;
}
std::string NSURL::user() const
{
    return percentDecode(m_absolute.user.value_or(""));
}
std::string NSURL::password() const
{
    return percentDecode(m_absolute.password.value_or(""));
}
std::optional<std::string> NSURL::query() const
{
    return m_absolute.query;
}
std::optional<std::string> NSURL::fragment() const
{
    return m_absolute.fragment;
}
std::string NSURL::percentEncodedPath() const
{
    return m_absolute.path;
}

std::string NSURL::path() const
{
    std::string p = percentDecode(m_absolute.path);
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

bool NSURL::hasDirectoryPath() const
{
    return !m_absolute.path.empty() && m_absolute.path.back() == '/';
}

// A leading "/" becomes a component of its own and empty pieces are left out: "/a//b" gives "/",
// "a" and "b".
std::vector<std::string> NSURL::pathComponents() const
{
    std::vector<std::string> out;
    std::string p = path();
    if (p.empty())
        return out;
    if (p[0] == '/')
        out.push_back("/");
    size_t start = 0;
    while (start < p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        if (end > start)
            out.push_back(p.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string NSURL::lastPathComponent() const
{
    auto components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

std::string NSURL::pathExtension() const
{
    std::string last = lastPathComponent();
    auto dot = last.rfind('.');
    // A dot at either end makes no extension: ".profile" and "a." give "", while "a.tar.gz" gives
    // "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size() || last == "/")
        return "";
    return last.substr(dot + 1);
}

Ref<NSURL> NSURL::URLByAppendingPathComponent(const std::string& component) const
{
    Parts parts = m_absolute;
    if (parts.path.empty() || parts.path.back() != '/')
        parts.path += "/";
    // Escaping turns a slash into "%2F", which the loop below turns back. A literal "%2F" in the
    // component has become "%252F" by then, does not match, and stays part of the name.
    std::string added = percentEncodePathComponent(component);
    // Slashes inside the component separate further components.
    std::string withSlashes;
    for (size_t i = 0; i < added.size(); ++i) {
        if (added.compare(i, 3, "%2F") == 0) {
            withSlashes += "/";
            i += 2;
        } else {
            withSlashes += added[i];
        }
    }
    if (!withSlashes.empty() && withSlashes[0] == '/' && parts.path.back() == '/')
        withSlashes.erase(0, 1);
    parts.path += withSlashes;
    std::string text = compose(parts);
    return make<NSURL>(text, std::move(parts), nullptr);
}

Ref<NSURL> NSURL::URLByAppendingPathComponentIsDirectory(const std::string& component, bool isDirectory) const
{
    auto url = URLByAppendingPathComponent(component);
    if (isDirectory && !url->hasDirectoryPath())
        return URLByAppendingPathComponent(component + "/");
    return url;
}

Ref<NSURL> NSURL::URLByDeletingLastPathComponent() const
{
    Parts parts = m_absolute;
    std::string p = parts.path;
    // Dropping the trailing slash first makes the cut remove a name: "/a/b/" and "/a/b" both give
    // "/a/".
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    parts.path = slash == std::string::npos ? std::string("../") : p.substr(0, slash + 1);
    std::string text = compose(parts);
    return make<NSURL>(text, std::move(parts), nullptr);
}

Ref<NSURL> NSURL::URLByAppendingPathExtension(const std::string& extension) const
{
    Parts parts = m_absolute;
    bool directory = parts.path.size() > 1 && parts.path.back() == '/';
    if (directory)
        parts.path.pop_back();
    parts.path += "." + percentEncodePathComponent(extension);
    if (directory)
        parts.path += "/";
    std::string text = compose(parts);
    return make<NSURL>(text, std::move(parts), nullptr);
}

bool NSURL::isFileURL() const
{
    // parse keeps the scheme's case, so "FILE" has to be lowered before comparing.
    return NSString::asciiLowercaseString(scheme()) == "file";
}

bool NSURL::checkResourceIsReachableAndReturnError(Ref<NSError>* error) const
{
    if (!isFileURL()) {
        if (error)
            *error = NSError::errorWithDomain(
                NSCocoaErrorDomain, 262, Value::dictionary({ { "NSURL", Value::object(absoluteURL()) } }));
        return false;
    }
    struct stat info;
    // stat follows symbolic links, so a link whose target is gone counts as missing. Other stat
    // failures get the same error code.
    if (::stat(path().c_str(), &info) == 0)
        return true;
    if (error)
        *error = NSError::errorWithDomain(NSCocoaErrorDomain, 260,
            Value::dictionary({ { NSFilePathErrorKey, path() }, { "NSURL", Value::object(absoluteURL()) } }));
    return false;
}

std::string NSURL::description() const
{
    if (m_base)
        return m_text + " -- " + m_base->description();
    return m_text;
}

// Compares text and base, not the absolute form, so a relative URL differs from the absolute URL
// it resolves to.
bool NSURL::isEqual(const NSObject* other) const
{
    auto url = dynamic_cast<const NSURL*>(other);
    if (!url)
        return false;
    if (url->m_text != m_text)
        return false;
    if (!m_base || !url->m_base)
        return !m_base && !url->m_base;
    return m_base->isEqual(url->m_base.get());
}

size_t NSURL::hash() const
{
    // Leaving out the base keeps the contract with isEqual: equal URLs have equal text. The same
    // text on different bases shares a hash.
    return std::hash<std::string>()(m_text);
}

Value NSURL::valueForKey(const std::string& key)
{
    if (key == "absoluteString")
        return absoluteString();
    if (key == "host")
        return hasHost() ? Value(host()) : Value();
    if (key == "path")
        return path();
    if (key == "scheme")
        return m_absolute.scheme ? Value(*m_absolute.scheme) : Value();
    if (key == "lastPathComponent")
        return lastPathComponent();
    return NSObject::valueForKey(key);
}

void NSURL::encodeWithCoder(NSCoder& coder)
{
    coder.encodeObjectForKey(Value(m_text), "NS.relative");
    if (m_base)
        coder.encodeObjectForKey(Value::object(m_base), "NS.base");
}

Ref<NSURL> NSURL::initWithCoder(NSCoder& coder)
{
    Value text = coder.decodeObjectOfClassForKey(Value::stringClass(), "NS.relative");
    if (!text.isString())
        return nullptr;
    auto base = coder.decodeObjectOfClassForKey(NSURL::classObject(), "NS.base").objectAs<NSURL>();
    // Goes through the factories so that the absolute components, which are not archived, are
    // worked out again.
    return base ? URLWithStringRelativeToURL(text.string(), base) : URLWithString(text.string());
}
