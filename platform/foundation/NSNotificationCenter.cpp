/*
 * Delivers posted notifications to registered handlers. Both ways of registering append a shared
 * Registration to one mutex-guarded list. Posting copies the matching entries under the lock and
 * calls them in registration order after releasing it, so a handler may itself post, register or
 * unregister. Selector-style entries hold their observer weakly and end with it; block-style
 * entries own a token and stay until removed or until the object they watch is gone.
 */
#include "foundation/NSNotificationCenter.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSNotification.h"
#include "foundation/NSOperationQueue.h"

#include <atomic>

// Shared between the list and posts in progress, so removing an entry does not destroy a handler
// that is still running. The raw keys serve only for comparison and are not dereferenced; the weak
// references tell whether the object behind an address still exists.
struct NSNotificationCenter::Registration {
    // Identity of the selector-style observer, or of the token of a block registration.
    const NSObject* observerKey = nullptr;
    Weak<NSObject> observer; // selector-style only
    Ref<NSObject> token; // block-style only; kept so its address is not reused while registered
    std::optional<std::string> name;
    const NSObject* objectKey = nullptr;
    Weak<NSObject> object;
    Ref<NSOperationQueue> queue;
    Handler handler;
    // Set under the center's lock but read without it by posts and queued blocks, hence atomic.
    std::atomic<bool> removed { false };

    bool isBlockStyle() const { return token != nullptr; }
    // The objectKey test spares entries that watch no particular object, whose weak reference was
    // never given one.
    bool isDead() const { return (!isBlockStyle() && observer.expired()) || (objectKey && object.expired()); }
    bool matches(const NSNotification& note) const
    {
        if (name && *name != note.name())
            return false;
        // An address can be reused after its object is destroyed, so an equal pointer counts only
        // while the watched object is still alive.
        return !objectKey || (note.object().get() == objectKey && !object.expired());
    }
};

NSNotificationCenter::NSNotificationCenter(Passkey key)
    : NSObject(key)
{
}

NSNotificationCenter::~NSNotificationCenter() = default;

Ref<NSNotificationCenter> NSNotificationCenter::init()
{
    return make<NSNotificationCenter>();
}

Ref<NSNotificationCenter> NSNotificationCenter::defaultCenter()
{
    // Lives until the process ends: at exit, letting its registrations go runs their blocks' and observers'
    // destructors, and those may still reach the default center (to take a registration off), as
    // may threads that outlive main. A center destroyed under them was used while half destroyed.
    static const LivesUntilExit<Ref<NSNotificationCenter>> s_center(init());
    return *s_center;
}

void NSNotificationCenter::resetForTesting()
{
    defaultCenter()->removeMatching([](const Registration&) { return true; });
}

// Registering the same observer twice makes two entries, and each matching post then calls both
// handlers. The observer is not kept alive by its entry.
void NSNotificationCenter::addObserver(const Ref<NSObject>& observer, Handler selector,
    const std::optional<std::string>& name, const Ref<NSObject>& object)
{
    if (!observer || !selector)
        return;
    auto registration = std::make_shared<Registration>();
    registration->observerKey = observer.get();
    registration->observer = observer;
    registration->name = name;
    registration->objectKey = object.get();
    registration->object = object;
    registration->handler = std::move(selector);
    std::lock_guard guard(m_lock);
    std::erase_if(m_registrations, [](auto& r) { return r->isDead(); });
    m_registrations.push_back(std::move(registration));
}

// The returned token is what removeObserver needs later. The entry holds its own reference, so
// letting go of the token does not end the registration.
Ref<NSObject> NSNotificationCenter::addObserverForName(const std::optional<std::string>& name,
    const Ref<NSObject>& object, const Ref<NSOperationQueue>& queue, Handler block)
{
    if (!block)
        return nullptr;
    auto token = NSObject::init();
    auto registration = std::make_shared<Registration>();
    registration->observerKey = token.get();
    registration->token = token;
    registration->name = name;
    registration->objectKey = object.get();
    registration->object = object;
    registration->queue = queue;
    registration->handler = std::move(block);
    std::lock_guard guard(m_lock);
    std::erase_if(m_registrations, [](auto& r) { return r->isDead(); });
    m_registrations.push_back(std::move(registration));
    return token;
}

// `match` runs with the lock held, so it must not call back into this center. Dead entries are
// dropped along with the matching ones.
void NSNotificationCenter::removeMatching(const std::function<bool(const Registration&)>& match)
{
    std::vector<std::shared_ptr<Registration>> removed; // released outside the lock
    {
        std::lock_guard guard(m_lock);
        // The partition must be stable, because the order of the list is the order of delivery.
        auto keep = std::stable_partition(
            m_registrations.begin(), m_registrations.end(), [&](auto& r) { return !match(*r) && !r->isDead(); });
        for (auto it = keep; it != m_registrations.end(); ++it) {
            (*it)->removed = true;
            removed.push_back(std::move(*it));
        }
        m_registrations.erase(keep, m_registrations.end());
    }
}

// Compares only the address, so it serves selector-style observers and block tokens alike.
void NSNotificationCenter::removeObserver(const NSObject* observer)
{
    if (!observer)
        return;
    removeMatching([observer](const Registration& r) { return r.observerKey == observer; });
}

void NSNotificationCenter::removeObserver(const Ref<NSObject>& observer)
{
    removeObserver(observer.get());
}

void NSNotificationCenter::removeObserver(
    const Ref<NSObject>& observer, const std::optional<std::string>& name, const Ref<NSObject>& object)
{
    if (!observer)
        return;
    const NSObject* key = observer.get();
    const NSObject* objectKey = object.get();
    // A missing name or object widens the removal to any. A given name must equal the registered
    // one: removing "A" leaves an entry that was registered for all names.
    removeMatching([&](const Registration& r) {
        return r.observerKey == key && (!name || r.name == name) && (!objectKey || r.objectKey == objectKey);
    });
}

void NSNotificationCenter::postNotification(const Ref<NSNotification>& notification)
{
    if (!notification)
        return;
    // A snapshot for this post: an entry added by one of the handlers below is first considered at
    // the next post.
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard guard(m_lock);
        std::erase_if(m_registrations, [](auto& r) { return r->isDead(); });
        for (auto& registration : m_registrations) {
            if (registration->matches(*notification))
                targets.push_back(registration);
        }
    }
    for (auto& registration : targets) {
        // An earlier handler in this loop, or another thread, may have removed the entry since the
        // snapshot was taken.
        if (registration->removed)
            continue;
        if (registration->isBlockStyle()) {
            if (registration->queue) {
                // The block captures the entry and the notification by shared reference, so both
                // last until the queue runs it. It checks the flag again because the entry may be
                // removed while the block waits.
                registration->queue->addOperationWithBlock([registration, notification] {
                    if (!registration->removed)
                        registration->handler(notification);
                });
            } else {
                registration->handler(notification);
            }
            continue;
        }
        // Keep the observer alive for the call; a destroyed observer is skipped.
        if (auto observer = registration->observer.lock())
            registration->handler(notification);
    }
}

void NSNotificationCenter::postNotificationName(const std::string& name, const Ref<NSObject>& object)
{
    postNotification(NSNotification::notificationWithNameObject(name, object));
}

void NSNotificationCenter::postNotificationName(
    const std::string& name, const Ref<NSObject>& object, const Value& userInfo)
{
    postNotification(NSNotification::notificationWithNameObjectUserInfo(name, object, userInfo));
}

VX_REGISTER_CLASS(NSNotificationCenter);
