// Starts a private Xvfb server the way the editor tests do (PrivateXServer),
// prints its display name (":N") on standard output and keeps it until this
// program gets SIGTERM or SIGINT, or dies: the server stops with it. The test
// scripts start their X server through it (private_xvfb.sh).

#include "PrivateXServer.h"

#include <signal.h>

#include <cstdio>

int main()
{
    // Blocked before the server starts, so that a stop request is always taken by sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const PrivateXServer server;
    if (server.displayName().empty())
    {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }

    std::printf("%s\n", server.displayName().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    return 0; // the server's destructor stops Xvfb
}
