#pragma once

#include <sys/types.h>

#include <string>

// An Xvfb server owned by this test process, on a free display number (another is tried when
// one is taken), so that parallel tests never collide. JUCE's Linux backend opens an X display as
// soon as anything touches the desktop (falling back to ":0.0" when DISPLAY is unset) and ends
// the process when that server goes away; pointing it at a private server keeps the editor tests
// independent of whatever other X servers come and go on the machine. The server is stopped by
// its process id in the destructor, and by the kernel if this process dies first.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N" once the server is up, empty when it could not be started.
    const std::string& displayName() const { return display; }

private:
    static constexpr int startTimeoutMs = 10000;
    static constexpr int maxAttempts = 20;
    static constexpr int firstDisplay = 100;
    static constexpr int displayCount = 800;

    pid_t serverPid = -1;
    std::string display;
};
