#pragma once

#include "networking/VNHTTPRequestSerializer.h"
#include "networking/VNHTTPVerbs.h"
#include "networking/VNURLSessionManager.h"

// The session manager for one HTTP service: resolves URL strings against `baseURL`, builds each
// request with its request serializer, runs it as a data task and turns the task's completion
// into a success or a failure block. Request methods: any thread; the blocks run on the
// completion queue (main by default). The reachability monitor of a host base URL is not
// started.
class VNHTTPSessionManager : public VNURLSessionManager,
                             public VNHTTPVerbs<VNHTTPSessionManager, NSURLSessionDataTask> {
    VX_OBJECT(VNHTTPSessionManager, VNURLSessionManager)
public:
    explicit VNHTTPSessionManager(Passkey key)
        : VNURLSessionManager(key)
    {
    }

    // No base URL: request methods then take absolute URL strings.
    static Ref<VNHTTPSessionManager> manager() { return initWithBaseURLSessionConfiguration(nullptr, nullptr); }
    static Ref<VNHTTPSessionManager> init() { return initWithBaseURLSessionConfiguration(nullptr, nullptr); }
    static Ref<VNHTTPSessionManager> initWithBaseURL(const Ref<NSURL>& url)
    {
        return initWithBaseURLSessionConfiguration(url, nullptr);
    }
    static Ref<VNHTTPSessionManager> initWithSessionConfiguration(const Ref<NSURLSessionConfiguration>& configuration)
    {
        return initWithBaseURLSessionConfiguration(nullptr, configuration);
    }
    // A base URL with a non-empty path gets a final "/", so relative strings resolve below it.
    static Ref<VNHTTPSessionManager> initWithBaseURLSessionConfiguration(
        const Ref<NSURL>& url, const Ref<NSURLSessionConfiguration>& configuration);

    const Ref<NSURL>& baseURL() const { return m_baseURL; }
    const Ref<VNHTTPRequestSerializer>& requestSerializer() const { return m_requestSerializer; }
    void setRequestSerializer(Ref<VNHTTPRequestSerializer> serializer) { m_requestSerializer = std::move(serializer); }
    void setResponseSerializer(Ref<VNHTTPResponseSerializer> serializer) override;

    // The verbs (GETParametersSuccessFailure and the others, from VNHTTPVerbs) each build the
    // request, start a data task for it (a multipart form body too) and return the task.

    // A new manager on the same base URL and configuration with copies of both serializers.
    Ref<VNURLSessionManager> copy() const override;
    // Archives what the session manager archives, then the base URL, the configuration again and
    // both serializers.
    void encodeWithCoder(NSCoder& coder) override;
    static Ref<VNHTTPSessionManager> initWithCoder(NSCoder& coder);

    std::string description() const override;

private:
    friend class VNHTTPVerbs<VNHTTPSessionManager, NSURLSessionDataTask>;
    // Starts a data task for the request; nullptr when the session is invalidated.
    Ref<NSURLSessionDataTask> sendRequest(const Ref<NSURLRequest>& request, SuccessBlock success, FailureBlock failure);

    Ref<NSURL> m_baseURL;
    Ref<VNHTTPRequestSerializer> m_requestSerializer;
};
