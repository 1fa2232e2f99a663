/*
 * Answers whether a host or address can be reached and calls back when that answer changes. Flags
 * come from a replaceable source or, without one, from the machine's interfaces and routes.
 * Scheduling a target stores its current flags as a baseline; flagsMayHaveChanged() then has the
 * listed targets compare, and a changed one posts its callback to a run loop. Each target guards
 * its callback, context and schedules with m_lock, while s_lock guards the source and the list
 * shared by all targets. The C-style functions at the end check their arguments and forward to the
 * class.
 */
#include "sysconfig/SCNetworkReachability.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSRunLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>

VX_REGISTER_CLASS(SCNetworkReachability);

namespace {

// Guards s_source and s_scheduled. schedule() takes it while holding m_lock, so code that holds
// s_lock must not take a target's m_lock, or two threads could deadlock.
LivesUntilExit<std::mutex> s_lock;
LivesUntilExit<SCNetworkReachability::FlagsSource> s_source;
// Weak entries, so being scheduled does not keep a target alive; expired ones are dropped in
// flagsMayHaveChanged().
LivesUntilExit<std::vector<Weak<SCNetworkReachability>>> s_scheduled;

bool hasDefaultRoute()
{
    // The kernel's IPv4 route table, one route a line after the header, with the interface first
    // and the destination in hex. An all-zero destination marks the default route. If the file
    // cannot be opened, no line is read and the answer is false.
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line); // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interface, destination;
        fields >> interface >> destination;
        if (destination == "00000000")
            return true;
    }
    return false;
}

bool hasActiveInterface()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may be listed without an address, so the pointer is tested before its
        // family is read below.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
            found = true;
    }
    // The list belongs to the caller after getifaddrs succeeds, so the loop records its answer
    // instead of returning from inside.
    freeifaddrs(list);
    return found;
}

bool isLoopback(const std::string& text)
{
    return text == "localhost" || text.rfind("127.", 0) == 0 || text == "::1";
}

// The machine's view: loopback targets are always reachable and direct; others need an active
// interface and a default route.
std::optional<SCNetworkReachabilityFlags> machineFlags(const SCNetworkReachability::Target& target)
{
    // The host name wins over the address when a target has both.
    std::string name = target.hostName.value_or(target.address.value_or(""));
    if (isLoopback(name))
        return kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsLocalAddress
            | kSCNetworkReachabilityFlagsIsDirect;
    if (hasActiveInterface() && hasDefaultRoute())
        return kSCNetworkReachabilityFlagsReachable;
    return SCNetworkReachabilityFlags(0);
}

} // namespace

SCNetworkReachability::~SCNetworkReachability()
{
    // Gives back the info of the last context set; setCallback() has already released those it
    // replaced.
    if (m_context.release && m_context.info)
        m_context.release(m_context.info);
}

Ref<SCNetworkReachability> SCNetworkReachability::create(Target target)
{
    return make<SCNetworkReachability>(std::move(target));
}

std::optional<SCNetworkReachabilityFlags> SCNetworkReachability::currentFlags() const
{
    // The source is copied so that s_lock is not held while it runs.
    FlagsSource source;
    {
        std::lock_guard lock(*s_lock);
        source = *s_source;
    }
    return source ? source(m_target) : machineFlags(m_target);
}

bool SCNetworkReachability::setCallback(
    SCNetworkReachabilityCallBack callback, const SCNetworkReachabilityContext* context)
{
    SCNetworkReachabilityContext old;
    {
        std::lock_guard lock(m_lock);
        old = m_context;
        m_callback = callback;
        m_context = context ? *context : SCNetworkReachabilityContext {};
        if (m_context.retain && m_context.info)
            m_context.info = const_cast<void*>(m_context.retain(m_context.info));
    }
    // Released after the new info was retained, so setting the same info again cannot drop its
    // last reference in between. It also runs outside m_lock, so the release function may call
    // back into this target.
    if (old.release && old.info)
        old.release(old.info);
    return true;
}

bool SCNetworkReachability::schedule(const Ref<NSRunLoop>& runLoop, const std::string& mode)
{
    if (!runLoop)
        return false;
    {
        std::lock_guard lock(m_lock);
        // Scheduling the same loop and mode twice succeeds without a second entry. A loop that has
        // died locks to null and so never matches.
        for (const auto& [loop, existing] : m_schedules) {
            if (loop.lock() == runLoop && existing == mode)
                return true;
        }
        m_schedules.emplace_back(runLoop, mode);
        // The baseline for check(): scheduling reports nothing by itself, only a later difference
        // from these flags does.
        m_lastFlags = currentFlags();
    }
    std::lock_guard lock(*s_lock);
    s_scheduled->push_back(self<SCNetworkReachability>());
    return true;
}

bool SCNetworkReachability::unschedule(const Ref<NSRunLoop>& runLoop, const std::string& mode)
{
    // The answer is false when no entry matched. The target stays in s_scheduled, but check()
    // returns early once m_schedules is empty.
    std::lock_guard lock(m_lock);
    auto before = m_schedules.size();
    std::erase_if(
        m_schedules, [&](const auto& entry) { return entry.first.lock() == runLoop && entry.second == mode; });
    return m_schedules.size() != before;
}

void SCNetworkReachability::check()
{
    // Read before m_lock is taken, so a source is not run under the target's lock here.
    auto flags = currentFlags();
    Ref<NSRunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(m_lock);
        if (flags == m_lastFlags || m_schedules.empty() || !m_callback)
            return;
        // Stored before the callback is posted, so a second check with the same flags posts
        // nothing more.
        m_lastFlags = flags;
        for (const auto& [weakLoop, mode] : m_schedules) {
            auto candidate = weakLoop.lock();
            // The first live loop found is the one used, and the modes scheduled on it are
            // gathered for a single post.
            if (candidate && (!loop || candidate == loop)) {
                loop = candidate;
                modes.push_back(mode);
            }
        }
    }
    if (!loop)
        return;
    // The block carries the flags seen by this check, with unavailable flags passed as 0, and
    // holds the target weakly so that a pending post does not keep it alive.
    loop->performInModesBlock(modes, [weak = weak_from_this(), value = flags.value_or(0)] {
        auto self = std::static_pointer_cast<SCNetworkReachability>(weak.lock());
        if (!self)
            return;
        SCNetworkReachabilityCallBack callback;
        void* info;
        {
            std::lock_guard lock(self->m_lock);
            // Unscheduling between the post and this moment still cancels the callback. The
            // callback and info are also read now, so a replacement made meanwhile is the one
            // used.
            if (self->m_schedules.empty())
                return;
            callback = self->m_callback;
            info = self->m_context.info;
        }
        // Called with m_lock released, so the callback may unschedule the target or set another
        // callback, both of which take that lock.
        if (callback)
            callback(self, value, info);
    });
}

void SCNetworkReachability::setFlagsSourceForTesting(FlagsSource source)
{
    {
        // The inner scope must end before flagsMayHaveChanged(), which locks the same
        // non-recursive mutex. An empty source returns targets to the machine's view.
        std::lock_guard lock(*s_lock);
        *s_source = std::move(source);
    }
    flagsMayHaveChanged();
}

void SCNetworkReachability::flagsMayHaveChanged()
{
    // Strong references keep the targets alive after s_lock is released. The checks have to wait
    // until then, because check() takes s_lock again through currentFlags().
    std::vector<Ref<SCNetworkReachability>> targets;
    {
        std::lock_guard lock(*s_lock);
        std::erase_if(*s_scheduled, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : *s_scheduled) {
            if (auto target = weak.lock())
                targets.push_back(target);
        }
    }
    for (const auto& target : targets)
        target->check();
}

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const void*, const char* nodename)
{
    if (!nodename || !*nodename)
        return nullptr;
    return SCNetworkReachability::create({ std::string(nodename), std::nullopt });
}

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(const void*, const sockaddr* address)
{
    if (!address)
        return nullptr;
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof(text));
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof(text));
    else
        return nullptr;
    return SCNetworkReachability::create({ std::nullopt, std::string(text) });
}

bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags)
{
    if (!target || !flags)
        return false;
    // On failure the caller's flags are left as they were.
    auto current = target->currentFlags();
    if (!current)
        return false;
    *flags = *current;
    return true;
}

bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target, SCNetworkReachabilityCallBack callback,
    const SCNetworkReachabilityContext* context)
{
    return target && target->setCallback(callback, context);
}

bool SCNetworkReachabilityScheduleWithRunLoop(
    const SCNetworkReachabilityRef& target, const Ref<NSRunLoop>& runLoop, const std::string& mode)
{
    return target && target->schedule(runLoop, mode);
}

bool SCNetworkReachabilityUnscheduleFromRunLoop(
    const SCNetworkReachabilityRef& target, const Ref<NSRunLoop>& runLoop, const std::string& mode)
{
    return target && target->unschedule(runLoop, mode);
}
