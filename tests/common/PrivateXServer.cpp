#include "PrivateXServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

namespace
{
    // Starts Xvfb on display `number` and waits until it accepts connections. Gives the
    // server's process id, or -1 when it could not start (for example, the number is taken).
    pid_t startXvfb(int number, int timeoutMs)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;

        const pid_t pid = fork();

        if (pid == 0)
        {
            // Child: Xvfb writes the display number to the pipe once it is ready. It takes
            // no blocked signals from its parent, or the SIGTERM that stops it would wait.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string display = ":" + std::to_string(number);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }

        close(fds[1]);
        bool ready = false;

        if (pid > 0)
        {
            // Xvfb writes the number and then, in a second write, a newline, and
            // exits when that fails: the pipe stays open until the newline is read.
            pollfd readable { fds[0], POLLIN, 0 };
            char c = 0;
            while (poll(&readable, 1, timeoutMs) > 0 && read(fds[0], &c, 1) == 1)
            {
                if (c == '\n')
                {
                    ready = true;
                    break;
                }
            }

            if (!ready)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }

        close(fds[0]);
        return ready ? pid : -1;
    }
}

PrivateXServer::PrivateXServer()
{
    // High numbers, away from :0, where JUCE programs without a DISPLAY would connect.
    std::minstd_rand random(static_cast<unsigned>(getpid()));

    for (int attempt = 0; attempt < maxAttempts && serverPid < 0; ++attempt)
    {
        const int number = firstDisplay + static_cast<int>(random() % displayCount);
        serverPid = startXvfb(number, startTimeoutMs);

        if (serverPid > 0)
            display = ":" + std::to_string(number);
    }
}

PrivateXServer::~PrivateXServer()
{
    if (serverPid > 0)
    {
        kill(serverPid, SIGTERM);
        waitpid(serverPid, nullptr, 0);
    }
}
