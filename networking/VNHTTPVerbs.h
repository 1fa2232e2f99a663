#pragma once

#include "foundation/FoundationForward.h"
#include "foundation/Value.h"
#include "net/NetForward.h"
#include "networking/VNBaseURL.h"
#include "networking/VNHTTPRequestSerializer.h"

#include <functional>
#include <string>
#include <utility>

// The HTTP verbs of a manager for one service, written once for the manager that runs requests
// as operations and the one that runs them as session tasks. Each verb resolves the URL string
// against the manager's base URL, builds the request with its request serializer and hands it to
// the manager's `sendRequest(request, success, failure)`, returning what that returns (a
// `Handle`, the operation or task, or nullptr when nothing runs). `Manager` derives from this
// class, offers baseURL() and requestSerializer(), and makes this class a friend for
// sendRequest. Any thread, as the manager's sendRequest is.
template <typename Manager, typename Handle> class VNHTTPVerbs {
public:
    using SuccessBlock = std::function<void(const Ref<Handle>&, const Value& responseObject)>;
    using HEADSuccessBlock = std::function<void(const Ref<Handle>&)>;
    using FailureBlock = std::function<void(const Ref<Handle>&, const Ref<NSError>&)>;

    Ref<Handle> GETParametersSuccessFailure(
        const std::string& URLString, const Value& parameters, SuccessBlock success, FailureBlock failure)
    {
        return sendVerb("GET", URLString, parameters, std::move(success), std::move(failure));
    }
    // The success block is not given the (empty) response object.
    Ref<Handle> HEADParametersSuccessFailure(
        const std::string& URLString, const Value& parameters, HEADSuccessBlock success, FailureBlock failure)
    {
        SuccessBlock wrapper = [success = std::move(success)](const Ref<Handle>& handle, const Value&) {
            if (success)
                success(handle);
        };
        return sendVerb("HEAD", URLString, parameters, std::move(wrapper), std::move(failure));
    }
    Ref<Handle> POSTParametersSuccessFailure(
        const std::string& URLString, const Value& parameters, SuccessBlock success, FailureBlock failure)
    {
        return sendVerb("POST", URLString, parameters, std::move(success), std::move(failure));
    }
    // A multipart form body; `block` (may be nullptr) appends the parts after the parameters.
    Ref<Handle> POSTParametersConstructingBodyWithBlockSuccessFailure(const std::string& URLString,
        const Value& parameters, const VNHTTPRequestSerializer::ConstructingBodyBlock& block, SuccessBlock success,
        FailureBlock failure)
    {
        auto request = verbsManager()
                           .requestSerializer()
                           ->multipartFormRequestWithMethodURLStringParametersConstructingBodyWithBlock(
                               "POST", absoluteURLString(URLString), parameters, block);
        return verbsManager().sendRequest(request, std::move(success), std::move(failure));
    }
    Ref<Handle> PUTParametersSuccessFailure(
        const std::string& URLString, const Value& parameters, SuccessBlock success, FailureBlock failure)
    {
        return sendVerb("PUT", URLString, parameters, std::move(success), std::move(failure));
    }
    Ref<Handle> PATCHParametersSuccessFailure(
        const std::string& URLString, const Value& parameters, SuccessBlock success, FailureBlock failure)
    {
        return sendVerb("PATCH", URLString, parameters, std::move(success), std::move(failure));
    }
    Ref<Handle> DELETEParametersSuccessFailure(
        const std::string& URLString, const Value& parameters, SuccessBlock success, FailureBlock failure)
    {
        return sendVerb("DELETE", URLString, parameters, std::move(success), std::move(failure));
    }

protected:
    // `URLString` resolved against the base URL.
    std::string absoluteURLString(const std::string& URLString) const
    {
        return VNBaseURL::resolve(URLString, static_cast<const Manager&>(*this).baseURL());
    }

private:
    Manager& verbsManager() { return static_cast<Manager&>(*this); }
    Ref<Handle> sendVerb(const std::string& method, const std::string& URLString, const Value& parameters,
        SuccessBlock success, FailureBlock failure)
    {
        auto request = verbsManager().requestSerializer()->requestWithMethodURLStringParameters(
            method, absoluteURLString(URLString), parameters);
        return verbsManager().sendRequest(request, std::move(success), std::move(failure));
    }
};
