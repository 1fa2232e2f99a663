// A process that writes feedback with the kit as told, so that a test can end it with SIGKILL
// at a moment of its choosing and launch the kit again on what it left on disk.
//
//   feedbackwriter SERVER_URL APP_IDENTIFIER
//
// The sandbox is $VX_SANDBOX and the keychain its file. Each line on standard input is a
// command, answered with one line on standard output:
//   send TEXT    writes a message and waits for its reply: "delivered THREAD_TOKEN", or
//                "undelivered STATUS" when the reply did not confirm it
//   start TEXT   writes a message and returns while its request is on its way: "started"
//   write TEXT   writes a message while a request runs, so it is only stored: "written"
// Anything else is answered "unknown command". The end of the input ends the program.
#include "foundation/NSObject.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborManager.h"
#include "testing/Drain.h"
#include "uikit/UIApplicationHost.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class FeedbackWriterDelegate : public NSObject, public UIApplicationDelegate {
    VX_OBJECT(FeedbackWriterDelegate, NSObject)
public:
    explicit FeedbackWriterDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<FeedbackWriterDelegate> init() { return make<FeedbackWriterDelegate>(); }
};

void answer(const std::string& line)
{
    std::cout << line << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SERVER_URL APP_IDENTIFIER\n", argv[0]);
        return 2;
    }
    const std::string serverURL = argv[1];
    const std::string app = argv[2];
    auto delegate = FeedbackWriterDelegate::init();
    UIApplicationHost::launchWithDelegate(delegate);
    auto harbor = HBRHarborManager::sharedHarborManager();
    harbor->setServerURL(serverURL);
    harbor->configureWithBetaIdentifierLiveIdentifierDelegate(app, app, nullptr, {});
    auto feedback = harbor->feedbackManager();
    feedback->setServerURL(serverURL);
    feedback->loadMessages();

    std::string line;
    while (std::getline(std::cin, line)) {
        size_t space = line.find(' ');
        std::string command = line.substr(0, space);
        std::string text = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (command == "send") {
            feedback->submitMessageWithText(text);
            auto message = feedback->feedbackList().back();
            drainAll();
            if (message->status == HBRFeedbackMessageStatusDelivered && feedback->token())
                answer("delivered " + *feedback->token());
            else
                answer("undelivered " + std::to_string(message->status));
        } else if (command == "start") {
            feedback->submitMessageWithText(text);
            answer(feedback->isNetworkRequestInProgress() ? "started" : "not started");
        } else if (command == "write") {
            feedback->submitMessageWithText(text);
            answer("written");
        } else {
            answer("unknown command");
        }
    }
    return 0;
}
