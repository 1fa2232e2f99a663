/*
 * Starts the running test binary again through the shell, with its disabled tests enabled, and
 * collects the merged output and exit status.
 */
#include "testing/DisabledTests.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

std::pair<std::string, bool> runDisabledTestsAlone(const std::string& filter)
{
    // Resolved here because inside the shell /proc/self/exe would name the shell.
    std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string()
        + "' --gtest_also_run_disabled_tests --gtest_filter='" + filter
        + "' --gtest_shuffle=0 --gtest_repeat=1 --gtest_output= 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return { "could not start the program", true };
    std::string output;
    std::array<char, 4096> buffer {};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), child))
        output.append(buffer.data(), n);
    int status = pclose(child);
    // Death by a signal counts as failure, like a nonzero exit.
    return { output, !(WIFEXITED(status) && WEXITSTATUS(status) == 0) };
}
