/*
 * Chooses the process's home directory, creates its standard subdirectories on first use and
 * builds the directory paths from it. The root, whether it was set and which root was last
 * prepared share one lock. root() fills them in lazily and setRoot() resets them, so the path
 * functions follow a change on their next call.
 */
#include "foundation/Sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace {

std::mutex s_sandboxLock;
std::string s_root; // empty: not chosen yet
bool s_explicit = false; // s_root was set rather than defaulted
std::string s_prepared; // the root whose subdirectories were last created

std::string trimTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void makeDirectories(const std::string& path)
{
    // mkdir -p: create each missing component; existing ones are fine.
    for (size_t i = 1; i <= path.size(); ++i) {
        // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the empty name before the
        // leading slash.
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
    }
}

void prepare(const std::string& root)
{
    // /Library needs no entry of its own, being made on the way to /Library/Caches.
    for (const char* sub : { "/Documents", "/Library/Caches", "/Library/Preferences", "/tmp" })
        makeDirectories(root + sub);
}

} // namespace

namespace Sandbox {

std::string defaultRoot()
{
    if (const char* env = std::getenv("VX_SANDBOX"); env && *env)
        return trimTrailingSlashes(env);
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.volantrix";
}

std::string root()
{
    std::lock_guard lock(s_sandboxLock);
    // defaultRoot() takes no lock, so it can be called with this one held. Its answer then stays
    // until setRoot(), whatever happens to the environment.
    if (s_root.empty())
        s_root = defaultRoot();
    if (s_prepared != s_root) {
        prepare(s_root);
        s_prepared = s_root;
    }
    return s_root;
}

std::string setRoot(std::string path)
{
    std::lock_guard lock(s_sandboxLock);
    std::string previous = s_explicit ? s_root : std::string();
    s_explicit = !path.empty();
    s_root = path.empty() ? std::string() : trimTrailingSlashes(std::move(path));
    // Makes the next root() create the directories again, even for the same path.
    s_prepared.clear();
    return previous;
}

} // namespace Sandbox

std::vector<std::string> NSSearchPathForDirectoriesInDomains(
    NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask, bool expandTilde)
{
    // NSAllDomainsMask includes the user bit, so it passes.
    if (!(domainMask & NSUserDomainMask))
        return {};
    std::string_view sub;
    switch (directory) {
    case NSApplicationDirectory:
        sub = "Applications";
        break;
    case NSLibraryDirectory:
        sub = "Library";
        break;
    case NSDocumentDirectory:
        sub = "Documents";
        break;
    case NSCachesDirectory:
        sub = "Library/Caches";
        break;
    case NSApplicationSupportDirectory:
        sub = "Library/Application Support";
        break;
    default:
        return {};
    }
    // The "~" form neither chooses a root nor creates directories.
    std::string home = expandTilde ? Sandbox::root() : std::string("~");
    return { home + "/" + std::string(sub) };
}

std::string NSHomeDirectory()
{
    return Sandbox::root();
}

std::string NSTemporaryDirectory()
{
    return Sandbox::root() + "/tmp/";
}
