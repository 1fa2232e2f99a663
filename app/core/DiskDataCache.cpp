/*
 * Answers a lookup from memory and then from a file, and passes stores and removals on to both
 * levels. The URL methods turn the address into a key and call the key methods, which use the
 * inherited memory cache first and the disk methods second. Paths and checks are worked out on the
 * caller's thread; only the file operation goes to a queue. Reads do not queue behind writes, so
 * right after a store it is the memory level that has the new data.
 */
#include "app/core/DiskDataCache.h"

#include "app/categories/NSString+DiskDataCacheMD5.h"
#include "crashreporter/PMCheckedData.h"
#include "foundation/Dispatch.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSFileManager.h"
#include "net/NSURL.h"

#include <mutex>

namespace {

// Guards both the shared cache and the remembered directory. It is not recursive: code that holds
// it must not call sharedCache() or cacheDirectory().
std::mutex s_sharedCacheLock;
Ref<DiskDataCache> s_sharedCache;
std::optional<std::string> s_cacheDirectory;

const dispatch_queue_t& processingQueue()
{
    static dispatch_queue_t queue = dispatch_queue_create("com.diskcache.disk-cache.processing", DISPATCH_QUEUE_SERIAL);
    return queue;
}

// Serial, so operations on one path run in the order they were queued: a store followed by a
// removal ends with no file.
const dispatch_queue_t& ioQueue()
{
    static dispatch_queue_t queue = dispatch_queue_create("com.diskcache.disk-cache.io", DISPATCH_QUEUE_SERIAL);
    return queue;
}

} // namespace

Ref<DiskDataCache> DiskDataCache::sharedCache()
{
    std::lock_guard guard(s_sharedCacheLock);
    if (!s_sharedCache)
        s_sharedCache = make<DiskDataCache>();
    return s_sharedCache;
}

void DiskDataCache::resetSharedCacheForTesting()
{
    std::lock_guard guard(s_sharedCacheLock);
    s_sharedCache = nullptr;
    s_cacheDirectory.reset();
}

std::string DiskDataCache::cacheDirectory()
{
    std::lock_guard guard(s_sharedCacheLock);
    if (!s_cacheDirectory) {
        auto fileManager = NSFileManager::defaultManager();
        auto urls = fileManager->URLsForDirectory(NSCachesDirectory, NSUserDomainMask);
        std::string path = (urls.empty() ? std::string() : urls.back()) + "/DiskDataCache";
        if (!fileManager->fileExistsAtPath(path))
            fileManager->createDirectoryAtPath(path, true, Value(), nullptr);
        s_cacheDirectory = path;
    }
    return *s_cacheDirectory;
}

std::string DiskDataCache::keyForURL(const Ref<NSURL>& url)
{
    return url ? url->absoluteString() : std::string();
}

std::string DiskDataCache::pathForKey(const std::string& key)
{
    // A URL holds slashes, which would read as directories, and may be longer than a file name can
    // be; its digest avoids both. The key cannot be read back from the name.
    return cacheDirectory() + "/" + NSString_DiskDataCacheMD5::ec_MD5(key);
}

Value DiskDataCache::dataForKey(const std::optional<std::string>& key)
{
    if (!key)
        return Value();
    Value data = objectForKey(Value(*key));
    if (!data.isNil())
        return data;
    return dataFromDiskForKey(*key);
}

Value DiskDataCache::dataForURL(const Ref<NSURL>& url)
{
    // Tested here because keyForURL answers an empty string for a null URL, and dataForKey would
    // look that up like any other key.
    if (!url)
        return Value();
    return dataForKey(keyForURL(url));
}

void DiskDataCache::setDataForKey(const Value& data, const std::optional<std::string>& key)
{
    if (data.isNil() || !key)
        return;
    setObjectForKey(data, Value(*key));
    setDataOnDiskForKey(data, *key);
}

void DiskDataCache::setDataForURL(const Value& data, const Ref<NSURL>& url)
{
    if (!url)
        return;
    setDataForKey(data, keyForURL(url));
}

void DiskDataCache::removeDataForKey(const std::optional<std::string>& key)
{
    if (!key)
        return;
    removeObjectForKey(Value(*key));
    removeDataOnDiskForKey(*key);
}

void DiskDataCache::removeDataForURL(const Ref<NSURL>& url)
{
    if (!url)
        return;
    removeDataForKey(keyForURL(url));
}

Value DiskDataCache::dataFromDiskForKey(const std::string& key)
{
    std::string path = pathForKey(key);
    Value data;
    // The call waits for the block, which is why it may capture the locals by reference. It must
    // not be made from a block on this same queue, as it would then wait for itself forever.
    dispatch_sync(processingQueue(), [&] { data = NSData::dataWithContentsOfFile(path); });
    if (data.isNil())
        return data;
    auto unwrapped = PMCheckedData::unwrap(data.bytes());
    if (unwrapped.status == PMCheckedData::Status::Good)
        return Value::data(std::move(unwrapped.payload));
    // A file damaged or cut on disk (or one written before files had their check) is a miss, and
    // is removed so that the entry is stored afresh when its data is loaded again.
    removeDataOnDiskForKey(key);
    return Value();
}

void DiskDataCache::setDataOnDiskForKey(const Value& data, const std::string& key)
{
    std::string path = pathForKey(key);
    // Each file carries its check, so that a file damaged or cut on disk is never served.
    Value checked;
    // Text is written as its plain bytes, so a string stored here comes back from disk as data,
    // while the memory level still answers the string.
    if (data.isString()) {
        const std::string& text = data.string();
        checked = Value::data(PMCheckedData::wrap({ reinterpret_cast<const uint8_t*>(text.data()), text.size() }));
    } else {
        checked = Value::data(PMCheckedData::wrap(data.bytes()));
    }
    // The block runs after this method may have returned, so it holds copies of the checked data
    // and the path.
    dispatch_async(ioQueue(), [checked, path] { NSData::writeToFile(checked, path, true); });
}

void DiskDataCache::removeDataOnDiskForKey(const std::string& key)
{
    std::string path = pathForKey(key);
    dispatch_async(ioQueue(), [path] { NSFileManager::defaultManager()->removeItemAtPath(path, nullptr); });
}

void DiskDataCache::emptyCache()
{
    std::string directory = cacheDirectory();
    // The names are listed at once, but each removal queues behind the writes already waiting: a
    // listed file that is about to be rewritten is rewritten first and then removed.
    Value names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(directory, nullptr);
    for (const auto& name : names.elements()) {
        std::string path = directory + "/" + name.stringValue();
        dispatch_async(ioQueue(), [path] { NSFileManager::defaultManager()->removeItemAtPath(path, nullptr); });
    }
}
