/*
 * Ties a base URL, a request serializer and a response serializer to a URL session and reports
 * each data task through a success or a failure block. Every way of creating a manager, decoding
 * and copying included, goes through initWithBaseURLSessionConfiguration, which installs default
 * serializers that the other paths then replace. The response serializer is held by the base
 * class, the request serializer and base URL here.
 */
#include "networking/VNHTTPSessionManager.h"

#include "foundation/NSCoder.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLSessionConfiguration.h"
#include "networking/VNBaseURL.h"
#include "networking/VNJSONResponseSerializer.h"
#include "networking/VNNetworkReachabilityManager.h"

VX_REGISTER_CODING_CLASS(VNHTTPSessionManager);

Ref<VNHTTPSessionManager> VNHTTPSessionManager::initWithBaseURLSessionConfiguration(
    const Ref<NSURL>& url, const Ref<NSURLSessionConfiguration>& configuration)
{
    auto manager = make<VNHTTPSessionManager>();
    // Sets up the base class first; the serializer and reachability setters below work on that
    // state.
    manager->initializeWithSessionConfiguration(configuration);
    Ref<NSURL> base = VNBaseURL::normalized(url);
    manager->m_baseURL = base;
    manager->m_requestSerializer = VNHTTPRequestSerializer::serializer();
    manager->VNURLSessionManager::setResponseSerializer(VNJSONResponseSerializer::serializer());
    // A monitor needs a domain to watch, so a manager without a base URL, or with one that has no
    // host, does not get one here.
    if (base && base->hasHost())
        manager->setReachabilityManager(VNNetworkReachabilityManager::managerForDomain(base->host()));
    return manager;
}

void VNHTTPSessionManager::setResponseSerializer(Ref<VNHTTPResponseSerializer> serializer)
{
    VNURLSessionManager::setResponseSerializer(std::move(serializer));
}

Ref<NSURLSessionDataTask> VNHTTPSessionManager::sendRequest(
    const Ref<NSURLRequest>& request, SuccessBlock success, FailureBlock failure)
{
    // The completion handler needs the task it belongs to, which exists only once the
    // handler has been handed over: it reads it from a slot filled right after. The slot holds
    // the task until the handler has run (the task delegate, and with it the handler, is
    // dropped when the task completes).
    auto slot = std::make_shared<Ref<NSURLSessionDataTask>>();
    auto task = dataTaskWithRequestCompletionHandler(request,
        [slot, success = std::move(success), failure = std::move(failure)](
            const Ref<NSURLResponse>&, const Value& responseObject, const Ref<NSError>& error) {
            // Emptying the slot breaks the cycle in which the task holds the handler, the handler
            // the slot and the slot the task. The local reference keeps the task alive while the
            // block runs.
            auto task = std::exchange(*slot, nullptr);
            // At most one block runs. An error without a failure block ends silently and does not
            // fall through to success.
            if (error) {
                if (failure)
                    failure(task, error);
            } else if (success) {
                success(task, responseObject);
            }
        });
    if (!task)
        return nullptr; // an invalidated session makes no task: nothing runs
    *slot = task;
    // Must follow the filling of the slot: a task that finished quickly could otherwise run its
    // handler with an empty slot and pass the block a null task.
    task->resume();
    return task;
}

// Builds a new manager from the session's configuration and gives it copies of the serializers, so
// changing a setting on one manager's serializer leaves the other's alone. A null serializer stays
// null instead of falling back to the default.
Ref<VNURLSessionManager> VNHTTPSessionManager::copy() const
{
    auto manager = initWithBaseURLSessionConfiguration(m_baseURL, session()->configuration());
    manager->m_requestSerializer = m_requestSerializer ? m_requestSerializer->copy() : nullptr;
    auto serializer = responseSerializer();
    manager->setResponseSerializer(serializer ? serializer->copy() : nullptr);
    return manager;
}

// The base class writes its part first. The four keys added here must match those read in
// initWithCoder.
void VNHTTPSessionManager::encodeWithCoder(NSCoder& coder)
{
    VNURLSessionManager::encodeWithCoder(coder);
    coder.encodeObjectForKey(Value::object(m_baseURL), "baseURL");
    coder.encodeObjectForKey(Value::object(session()->configuration()), "sessionConfiguration");
    coder.encodeObjectForKey(Value::object(m_requestSerializer), "requestSerializer");
    coder.encodeObjectForKey(Value::object(responseSerializer()), "responseSerializer");
}

Ref<VNHTTPSessionManager> VNHTTPSessionManager::initWithCoder(NSCoder& coder)
{
    // The base URL and configuration are decoded first because the manager is built from them,
    // just as a new one would be. The decoded serializers can only then replace the defaults.
    auto manager = initWithBaseURLSessionConfiguration(coder.decodeObjectForKey("baseURL").objectAs<NSURL>(),
        coder.decodeObjectForKey("sessionConfiguration").objectAs<NSURLSessionConfiguration>());
    manager->m_requestSerializer = coder.decodeObjectForKey("requestSerializer").objectAs<VNHTTPRequestSerializer>();
    manager->setResponseSerializer(coder.decodeObjectForKey("responseSerializer").objectAs<VNHTTPResponseSerializer>());
    return manager;
}

std::string VNHTTPSessionManager::description() const
{
    return NSString::stringWithFormat("<%@: %p, baseURL: %@, session: %@, operationQueue: %@>", className(),
        static_cast<const void*>(this), m_baseURL ? Value(m_baseURL->absoluteString()) : Value(), session(),
        operationQueue());
}
