#include "foundation/NSThread.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The status a child forked here ends with: 0 when it answers that it runs on the main thread,
// 1 when not. The child's one thread is its main thread, whichever thread forked it.
int mainThreadAnswerOfAForkedChild()
{
    pid_t child = fork();
    if (child == 0)
        _exit(NSThread::isMainThread() ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Each thread asks many times (the answer is kept per thread), and a process forked from a
// thread that asked before is asked again in the child.
TEST(NSThread, IsMainThreadAnswersForTheThreadAskingAndInAForkedChild)
{
    for (int ask = 0; ask < 3; ++ask)
        EXPECT_TRUE(NSThread::isMainThread());
    EXPECT_EQ(mainThreadAnswerOfAForkedChild(), 0) << "a child forked from the main thread";
    EXPECT_TRUE(NSThread::isMainThread());

    bool workerBefore = true;
    bool workerAfter = true;
    int childOfWorker = -1;
    std::thread worker([&] {
        for (int ask = 0; ask < 3; ++ask)
            workerBefore = workerBefore && NSThread::isMainThread();
        childOfWorker = mainThreadAnswerOfAForkedChild();
        workerAfter = NSThread::isMainThread();
    });
    worker.join();
    EXPECT_FALSE(workerBefore) << "a thread the program started";
    EXPECT_EQ(childOfWorker, 0) << "a child forked from a thread the program started";
    EXPECT_FALSE(workerAfter) << "a thread the program started, once it has forked";
    EXPECT_TRUE(NSThread::isMainThread());
}
