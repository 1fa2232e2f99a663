#pragma once

#include "servicesim/ServiceSimulator.h"
#include "servicesim/SimFault.h"

#include <optional>
#include <string>
#include <vector>

// The servicesim program's command line read into the simulator's options, the port and the
// faults to add, so the program and its tests read it alike. Any thread.
struct SimCommandLine {
    // The port the application looks for the services on when it is given no address.
    static constexpr int kDefaultPort = 8080;

    ServiceSimulator::Options options;
    int port = kDefaultPort;
    bool printPort = false;
    bool help = false; // --help or -h: show the options and do nothing else
    std::vector<SimFault> faults;

    // Reads `arguments` (the program's name left out). Returns nullopt with the reason, naming
    // the option, in `error` for an option or value the program cannot run with.
    static std::optional<SimCommandLine> parse(const std::vector<std::string>& arguments, std::string* error);
};
