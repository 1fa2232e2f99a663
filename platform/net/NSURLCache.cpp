/*
 * Keeps a list of GET responses in memory, ordered by last use, and charges each entry against a
 * memory budget and, if its policy allows, a disk budget. Lookups, stores and removals turn the
 * request into a key with keyFor, then search the list while holding m_lock. Stores and capacity
 * changes end in trimLocked, which brings the list back within both budgets. The list order is
 * shared state: a lookup moves its hit to the front, and trimming drops from the back. isStorable
 * and isFresh judge a response by its headers alone and touch neither the list nor the lock.
 */
#include "net/NSURLCache.h"

#include "foundation/Clock.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/Locked.h"
#include "foundation/NSString.h"
#include "net/NSCachedURLResponse.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"

#include <cctype>
#include <ctime>

VX_REGISTER_CLASS(NSURLCache);

namespace {

LivesUntilExit<Locked<Ref<NSURLCache>>> s_shared;

// An empty key means the request takes no part in caching: it is null, has no URL, or its method
// is not exactly "GET".
std::string keyFor(const Ref<NSURLRequest>& request)
{
    if (!request || !request->URL() || request->HTTPMethod() != "GET")
        return "";
    // The fragment is cut off, so "/a#top" and "/a" share one entry.
    std::string key = request->URL()->absoluteString();
    if (auto hash = key.find('#'); hash != std::string::npos)
        key.erase(hash);
    return key;
}

std::optional<double> maxAge(const std::string& cacheControl)
{
    auto at = cacheControl.find("max-age=");
    if (at == std::string::npos)
        return std::nullopt;
    // The 8 skips "max-age=" itself. atof stops at the first character that is not part of a
    // number, so "max-age=60, public" gives 60, and a value without digits gives 0.
    return std::atof(cacheControl.c_str() + at + 8);
}

std::optional<double> parseHTTPDate(const std::string& text)
{
    // Zeroed first because strptime fills in just the fields its format names.
    struct tm parts = {};
    if (!strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts))
        return std::nullopt;
    // timegm reads the fields as UTC, which the GMT in the format calls for; mktime would apply
    // the local time zone.
    return double(timegm(&parts));
}

} // namespace

Ref<NSURLCache> NSURLCache::sharedURLCache()
{
    // Creation happens inside the locked section, so threads racing on the first call get the same
    // cache. Setting a null shared cache makes the next call here create a default one.
    return s_shared->with([](Ref<NSURLCache>& shared) {
        if (!shared)
            shared = make<NSURLCache>();
        return shared;
    });
}

void NSURLCache::setSharedURLCache(const Ref<NSURLCache>& cache)
{
    s_shared->set(cache);
}

Ref<NSURLCache> NSURLCache::initWithMemoryCapacityDiskCapacityDiskPath(
    uint32_t memoryCapacity, uint32_t diskCapacity, const std::string&)
{
    auto cache = make<NSURLCache>();
    cache->m_memoryCapacity = memoryCapacity;
    cache->m_diskCapacity = diskCapacity;
    return cache;
}

Ref<NSCachedURLResponse> NSURLCache::cachedResponseForRequest(const Ref<NSURLRequest>& request)
{
    std::string key = keyFor(request);
    if (key.empty())
        return nullptr;
    std::lock_guard lock(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            // splice relinks the node without copying the entry, which makes it the most recently
            // used and puts it at the front for the next line.
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().cached;
        }
    }
    return nullptr;
}

void NSURLCache::storeCachedResponseForRequest(const Ref<NSCachedURLResponse>& cached, const Ref<NSURLRequest>& request)
{
    std::string key = keyFor(request);
    if (key.empty() || !cached || cached->storagePolicy() == NSURLCacheStorageNotAllowed)
        return;
    // The 512 is a flat charge per entry on top of the body, so 1,000 bytes count as 1,512.
    // Clamping before the cast stops a huge body from wrapping round to a small size.
    uint32_t size = uint32_t(std::min<size_t>(cached->data().bytes().size() + 512, UINT32_MAX));
    bool onDisk = cached->storagePolicy() == NSURLCacheStorageAllowed;
    std::lock_guard lock(m_lock);
    // The old entry goes before the size check, so a replacement that is too large still removes
    // the response it supersedes.
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.key == key; });
    // Too large a share of the cache would push out everything else.
    if (size > m_memoryCapacity / 20 && (!onDisk || size > m_diskCapacity / 20))
        return;
    m_entries.push_front({ key, cached, size, onDisk });
    trimLocked();
}

// The caller must hold m_lock; the mutex is not recursive, so locking here would deadlock.
void NSURLCache::trimLocked()
{
    auto usage = [&](bool disk) {
        uint64_t total = 0;
        for (const auto& entry : m_entries) {
            if (!disk || entry.onDisk)
                total += entry.size;
        }
        return total;
    };
    // The total of all entries may reach both capacities added together, summed in 64 bits so that
    // two large values cannot overflow.
    while (!m_entries.empty()
        && (usage(false) > m_memoryCapacity + uint64_t(m_diskCapacity) || usage(true) > m_diskCapacity))
        m_entries.pop_back();
    // Memory holds the most recent entries up to its capacity; the rest live on disk only.
    uint64_t inMemory = 0;
    // An entry that does not fit is passed over rather than ending the walk. With a capacity of
    // 100 and memory-only sizes 60, 50 and 30, the 50 is erased and the 30 still fits, giving 90.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (inMemory + it->size <= m_memoryCapacity) {
            inMemory += it->size;
            ++it;
        } else if (it->onDisk) {
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
}

void NSURLCache::removeCachedResponseForRequest(const Ref<NSURLRequest>& request)
{
    std::string key = keyFor(request);
    std::lock_guard lock(m_lock);
    // An empty key matches nothing, since a store never inserts one.
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.key == key; });
}

void NSURLCache::removeAllCachedResponses()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
}

uint32_t NSURLCache::memoryCapacity() const
{
    std::lock_guard lock(m_lock);
    return m_memoryCapacity;
}

uint32_t NSURLCache::diskCapacity() const
{
    std::lock_guard lock(m_lock);
    return m_diskCapacity;
}

void NSURLCache::setMemoryCapacity(uint32_t capacity)
{
    std::lock_guard lock(m_lock);
    m_memoryCapacity = capacity;
    trimLocked();
}

void NSURLCache::setDiskCapacity(uint32_t capacity)
{
    std::lock_guard lock(m_lock);
    m_diskCapacity = capacity;
    trimLocked();
}

uint32_t NSURLCache::currentMemoryUsage() const
{
    std::lock_guard lock(m_lock);
    uint64_t total = 0;
    for (const auto& entry : m_entries) {
        // Repeats the rule of trimLocked's second pass, so the total cannot exceed the 32-bit
        // capacity and the cast below loses nothing.
        if (total + entry.size <= m_memoryCapacity)
            total += entry.size;
    }
    return uint32_t(total);
}

uint32_t NSURLCache::currentDiskUsage() const
{
    std::lock_guard lock(m_lock);
    uint64_t total = 0;
    for (const auto& entry : m_entries) {
        if (entry.onDisk)
            total += entry.size;
    }
    return uint32_t(total);
}

bool NSURLCache::isStorable(const Ref<NSURLResponse>& response)
{
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    if (!http || http->statusCode() != 200)
        return false;
    auto cacheControl = NSString::asciiLowercaseString(http->headerValue("Cache-Control").value_or(""));
    return cacheControl.find("no-store") == std::string::npos;
}

bool NSURLCache::isFresh(const Ref<NSCachedURLResponse>& cached)
{
    if (!cached)
        return false;
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(cached->response());
    if (!http || http->statusCode() != 200)
        return false;
    auto cacheControl = NSString::asciiLowercaseString(http->headerValue("Cache-Control").value_or(""));
    // Checked first because "no-cache" overrides any lifetime given beside it.
    if (cacheControl.find("no-cache") != std::string::npos)
        return false;
    double age = Clock::wallTime() - cached->storedAt();
    // max-age wins over Expires. With max-age=60, a response stored 59 seconds ago is fresh and
    // one stored 60 seconds ago is not.
    if (auto seconds = maxAge(cacheControl))
        return age < *seconds;
    if (auto expires = http->headerValue("Expires")) {
        auto when = parseHTTPDate(*expires);
        // An Expires value that does not parse counts as already expired.
        return when && Clock::wallTime() < *when;
    }
    return false;
}
