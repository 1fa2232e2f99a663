// servicesim: plays every external service of the system on loopback until SIGTERM or SIGINT.
// `servicesim --help` lists the options and the fault settings.
#include "servicesim/ServiceSimulator.h"
#include "servicesim/SimCommandLine.h"
#include "servicesim/TrafficSimulation.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The format string takes its arguments in a fixed order: program name, default port, aircraft
// limit, body names. A placeholder added to the text needs its argument at the same position, and
// the ones after it shift.
void printHelp(FILE* out, const char* program)
{
    // The kinds come from SimFault::bodyNames(), so the help follows that list without being
    // edited. The comma is put in front of a name only when something precedes it, which leaves
    // none at either end.
    std::string bodies;
    for (const auto& name : SimFault::bodyNames())
        bodies += (bodies.empty() ? "" : ", ") + name;
    std::fprintf(out,
        "usage: %s [options]\n"
        "Plays every external service of the application on 127.0.0.1 until SIGTERM or SIGINT.\n"
        "\n"
        "  --port N            port to listen on, 0 for any free one (default %d, the port the\n"
        "                      application uses when it is given no service address)\n"
        "  --print-port        print only the bound port on the first line of the output\n"
        "  --seed S            seed of the simulated traffic (default 1)\n"
        "  --aircraft N        number of simulated aircraft, 0 to %d (default 2000)\n"
        "  --time SECONDS      fix the service clock at SECONDS since 1970, from 0 to the end of\n"
        "                      year 9999 (default: the real clock)\n"
        "  --data DIR          folder of the reference tables (default: the source tree's resources/data)\n"
        "  --seasonal          add the seasonal flight\n"
        "  --hotspot LAT,LON   fly local traffic within 100 km of this place (LAT from -90 to 90,\n"
        "                      LON from -180 to 180)\n"
        "  --feedback-reply TEXT\n"
        "                      answer each new feedback thread once with TEXT\n"
        "  --fault PATH:SETTING[,...]\n"
        "                      misbehave on requests to PATH, which a route must serve\n"
        "                      (repeatable); at least one setting must change the answer:\n"
        "                        status=N        answer with HTTP status N\n"
        "                        delay=S         wait S seconds before answering\n"
        "                        body=KIND       answer with another body; KIND is one of\n"
        "                                        %s\n"
        "                        no-time-header  leave out the service clock header\n"
        "                        times=N         only for the next N requests\n"
        "  --help, -h          show this text\n"
        "\n"
        "Control routes, on the same port:\n"
        "  POST /_sim/faults            add faults, one PATH:SETTING[,...] per line of the body\n"
        "                               (refused whole, with status 400, as --fault refuses)\n"
        "  DELETE /_sim/faults          remove every fault\n"
        "  GET /_sim/requests[?path=P]  the requests received, oldest first, as JSON\n"
        "  DELETE /_sim/requests        forget the requests received\n"
        "  POST /_sim/time?t=SECONDS    fix the service clock at SECONDS since 1970\n"
        "  POST /_sim/feedback-reply?token=T&text=TEXT\n"
        "                               add a reply from the developer to feedback thread T\n"
        "  GET /_sim/harbor/crashes     the crash reports uploaded so far, as JSON\n",
        program, SimCommandLine::kDefaultPort, TrafficSimulation::kMaximumAircraft, bodies.c_str());
}

// Prints the reason, if there is one, and a one-line pointer to --help, then returns 2 for main to
// return. Status 2 marks a bad command line; a simulator that cannot be created or bound ends with
// 1.
int usage(const char* program, const std::string& message)
{
    if (!message.empty())
        std::fprintf(stderr, "servicesim: %s\n", message.c_str());
    std::fprintf(stderr, "usage: %s [options]; %s --help lists them\n", program, program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    auto line = SimCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!line)
        return usage(argv[0], error);
    // Answered before the simulator is created, so help needs neither readable tables nor a free
    // port.
    if (line->help) {
        printHelp(stdout, argv[0]);
        return 0;
    }

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Threads inherit the mask of the thread that creates them. Without the block, the default
    // action of either signal would end the process before stop() could run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto simulator = ServiceSimulator::create(line->options, &error);
    if (!simulator) {
        // A folder given with --data is named: the tables in it are what could not be read.
        std::string given = line->options.dataDirectory;
        // The temporary string behind c_str() lives until the end of the whole call, so the
        // pointer is still valid while fprintf reads it.
        std::fprintf(
            stderr, "servicesim: %s%s\n", given.empty() ? "" : ("--data " + given + ": ").c_str(), error.c_str());
        return 1;
    }
    // Faults can only be checked once the simulator exists, since it knows which paths its routes
    // serve. They are added before start(), so the first request received already meets them; the
    // first refused one ends the program before a port is bound.
    for (const auto& fault : line->faults) {
        if (auto problem = simulator->faultProblem(fault); !problem.empty())
            return usage(argv[0], "--fault: " + problem);
        simulator->addFault(fault);
    }
    // With port 0 the system picks the port, so the value to report is the returned one and not
    // line->port.
    auto bound = simulator->start(line->port, &error);
    if (!bound) {
        std::fprintf(stderr, "servicesim: %s\n", error.c_str());
        return 1;
    }
    if (line->printPort)
        std::printf("%d\n", *bound);
    else
        std::printf("servicesim serving %s\n", simulator->baseUrl().c_str());
    // Output to a pipe is fully buffered and the process now sleeps until a signal, so without the
    // flush a parent reading the port would wait for it indefinitely.
    std::fflush(stdout);

    int received = 0;
    // Sleeps until one of the two blocked signals is pending and takes it. Both lead to the same
    // orderly stop, so the number received is not looked at.
    sigwait(&stopSignals, &received);
    simulator->stop();
    return 0;
}
