/*
 * Sets up the collaborators for one HTTP service and turns requests into running operations.
 * sendRequest() has HTTPRequestOperationWithRequestSuccessFailure() build and configure an
 * operation, then puts it on the manager's queue. Copying and decoding both go through
 * initWithBaseURL(), so each gets its own queue and reachability setup before the serializers are
 * replaced.
 */
#include "networking/VNHTTPRequestOperationManager.h"

#include "foundation/NSCoder.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNBaseURL.h"
#include "networking/VNJSONResponseSerializer.h"
#include "networking/VNNetworkReachabilityManager.h"
#include "networking/VNSecurityPolicy.h"

VX_REGISTER_CODING_CLASS(VNHTTPRequestOperationManager);

Ref<VNHTTPRequestOperationManager> VNHTTPRequestOperationManager::initWithBaseURL(const Ref<NSURL>& url)
{
    auto manager = make<VNHTTPRequestOperationManager>();
    Ref<NSURL> base = VNBaseURL::normalized(url);
    manager->m_baseURL = base;
    manager->m_requestSerializer = VNHTTPRequestSerializer::serializer();
    manager->m_responseSerializer = VNJSONResponseSerializer::serializer();
    manager->m_securityPolicy = VNSecurityPolicy::defaultPolicy();
    // Without a host there is nothing specific to watch, so a manager with no base URL uses the
    // shared monitor. Monitoring is started in both cases.
    if (base && base->hasHost())
        manager->m_reachabilityManager = VNNetworkReachabilityManager::managerForDomain(base->host());
    else
        manager->m_reachabilityManager = VNNetworkReachabilityManager::sharedManager();
    manager->m_reachabilityManager->startMonitoring();
    manager->m_operationQueue = NSOperationQueue::init();
    return manager;
}

Ref<VNHTTPRequestOperation> VNHTTPRequestOperationManager::HTTPRequestOperationWithRequestSuccessFailure(
    const Ref<NSURLRequest>& request, SuccessBlock success, FailureBlock failure)
{
    auto operation = VNHTTPRequestOperation::initWithRequest(request);
    // The operation holds the manager's own serializer object. Changing that object's settings
    // therefore also affects operations that haven't serialized yet, while setResponseSerializer()
    // on the manager affects only operations built later.
    operation->setResponseSerializer(m_responseSerializer);
    operation->setShouldUseCredentialStorage(m_shouldUseCredentialStorage);
    operation->setCredential(m_credential);
    operation->setSecurityPolicy(m_securityPolicy);
    operation->setCompletionBlockWithSuccessFailure(std::move(success), std::move(failure));
    return operation;
}

Ref<VNHTTPRequestOperation> VNHTTPRequestOperationManager::sendRequest(
    const Ref<NSURLRequest>& request, SuccessBlock success, FailureBlock failure)
{
    auto operation = HTTPRequestOperationWithRequestSuccessFailure(request, std::move(success), std::move(failure));
    // The queue may start the operation at once, so its blocks, credentials and policy have to be
    // in place before this call. For the same reason, settings changed on the returned operation
    // may come too late.
    m_operationQueue->addOperation(operation);
    return operation;
}

Ref<VNHTTPRequestOperationManager> VNHTTPRequestOperationManager::copy() const
{
    // A base that already ends in "/" passes through normalization unchanged. This also starts
    // monitoring, so copying belongs on the main thread, just as creating does.
    auto manager = initWithBaseURL(m_baseURL);
    // Separate copies keep a later change, such as a new header, from reaching the other manager;
    // a missing serializer stays missing.
    manager->m_requestSerializer = m_requestSerializer ? m_requestSerializer->copy() : nullptr;
    manager->m_responseSerializer = m_responseSerializer ? m_responseSerializer->copy() : nullptr;
    return manager;
}

void VNHTTPRequestOperationManager::encodeWithCoder(NSCoder& coder)
{
    coder.encodeObjectForKey(Value::object(m_baseURL), "baseURL");
    coder.encodeObjectForKey(Value::object(m_requestSerializer), "requestSerializer");
    coder.encodeObjectForKey(Value::object(m_responseSerializer), "responseSerializer");
}

Ref<VNHTTPRequestOperationManager> VNHTTPRequestOperationManager::initWithCoder(NSCoder& coder)
{
    // Building from the decoded base URL first selects the monitor for its host. The serializers
    // assigned below then replace the defaults made here.
    auto manager = initWithBaseURL(coder.decodeObjectForKey("baseURL").objectAs<NSURL>());
    manager->m_requestSerializer = coder.decodeObjectForKey("requestSerializer").objectAs<VNHTTPRequestSerializer>();
    manager->m_responseSerializer = coder.decodeObjectForKey("responseSerializer").objectAs<VNHTTPResponseSerializer>();
    return manager;
}

std::string VNHTTPRequestOperationManager::description() const
{
    // The cast gives %p the plain pointer type it expects. Without a base URL an empty Value is
    // formatted, which avoids calling through a null pointer.
    return NSString::stringWithFormat("<%@: %p, baseURL: %@, operationQueue: %@>", className(),
        static_cast<const void*>(this), m_baseURL ? Value(m_baseURL->absoluteString()) : Value(), m_operationQueue);
}
