// A JACK client that plays the test signal into the standalone's inputs and
// records its outputs, sample-exact from the same JACK cycle on, and writes
// both to a file for tilvar_analyse_recording.
//
//   tilvar_jack_probe --out FILE [--target TilvarOspen] [--client tilvar_probe]
//                     [--preroll-ms 250] [--signal-ms 2000] [--tail-ms 250] [--wait-s 20]
//
// The server is the one JACK_DEFAULT_SERVER names; the probe never starts one.
// Before playing, it takes the target's inputs away from every other source
// (the server's capture ports the standalone connected itself to), so that
// what the standalone receives is exactly the probe's signal.

#include "ProbeRecording.h"
#include "TestSignal.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    std::string out;
    std::string target = "TilvarOspen";
    std::string client = "tilvar_probe";
    // Durations become sample counts once the client is open and the server's rate is known;
    // waitSeconds bounds the search for the target's ports.
    double prerollMs = 250.0, signalMs = 2000.0, tailMs = 250.0, waitSeconds = 20.0;
};

// Shared between the JACK process thread and main(). Every buffer is sized
// before the client is activated; the process callback only indexes them.
struct ProbeState
{
    // Port handles are registered in main before activation, and the process callback only reads
    // them.
    jack_port_t* outputs[2] {};
    jack_port_t* inputs[2] {};
    std::vector<float> sent[2];
    std::vector<float> recorded[2];
    std::atomic<bool> running { false };   // set by main once the ports are connected
    // Written only by the process callback; it is also the index into sent and recorded of the
    // next frame.
    std::atomic<size_t> position { 0 };    // frames played and recorded so far
    std::atomic<uint32_t> xruns { 0 };     // reported while running
};

// Runs on JACK's process thread once per cycle. Until running is set it outputs silence and
// records nothing, so position stays 0. The first running cycle therefore plays sent[c][0] and
// stores recorded[c][0] together, which aligns played and recorded audio sample for sample.
int process(jack_nframes_t frames, void* arg)
{
    auto& state = *static_cast<ProbeState*>(arg);
    float* out[2];
    const float* in[2];
    for (int c = 0; c < 2; ++c)
    {
        out[c] = static_cast<float*>(jack_port_get_buffer(state.outputs[c], frames));
        in[c] = static_cast<const float*>(jack_port_get_buffer(state.inputs[c], frames));
    }

    if (! state.running.load())
    {
        for (int c = 0; c < 2; ++c)
            std::memset(out[c], 0, frames * sizeof(float));
        return 0;
    }

    const size_t start = state.position.load();
    for (int c = 0; c < 2; ++c)
    {
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const size_t at = start + i;
            // Past the end of sent the probe plays silence, and past the end of recorded it stops
            // storing, so a callback that keeps running after main has enough frames never indexes
            // beyond either buffer.
            out[c][i] = at < state.sent[c].size() ? state.sent[c][at] : 0.0f;
            if (at < state.recorded[c].size())
                state.recorded[c][at] = in[c][i];
        }
    }
    // position keeps growing past recordLength; main only compares it against that length.
    state.position.store(start + frames);
    return 0;
}

// Xruns that happen before running is set, during the port search and the connection changes, are
// not counted.
int onXrun(void* arg)
{
    auto& state = *static_cast<ProbeState*>(arg);
    if (state.running.load())
        state.xruns.fetch_add(1);
    return 0;
}

bool parse(int argc, char** argv, Options& options)
{
    // Arguments are read as key-value pairs; an unknown key rejects the whole command line.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--out") options.out = value;
        else if (key == "--target") options.target = value;
        else if (key == "--client") options.client = value;
        else if (key == "--preroll-ms") options.prerollMs = std::atof(value.c_str());
        else if (key == "--signal-ms") options.signalMs = std::atof(value.c_str());
        else if (key == "--tail-ms") options.tailMs = std::atof(value.c_str());
        else if (key == "--wait-s") options.waitSeconds = std::atof(value.c_str());
        else return false;
    }
    // An odd argc means every key had its value: "--out f" gives argc 3, while a trailing key with
    // no value makes argc even and fails here.
    return ! options.out.empty() && argc % 2 == 1;
}

// pattern is a regular expression that jack_get_ports matches against full port names; the
// returned list must be released with jack_free.
std::vector<std::string> listPorts(jack_client_t* client, const std::string& pattern, unsigned long flags)
{
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (const char** p = ports; *p != nullptr; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (! parse(argc, argv, options))
    {
        std::fprintf(stderr, "usage: tilvar_jack_probe --out FILE [--target NAME] [--client NAME] "
                             "[--preroll-ms MS] [--signal-ms MS] [--tail-ms MS] [--wait-s S]\n");
        return 2;
    }

    jack_status_t status {};
    // JackNoStartServer makes opening fail when no server is running, instead of launching one.
    jack_client_t* client = jack_client_open(options.client.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "probe: cannot open a JACK client (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }

    ProbeState state;
    const auto sampleRate = jack_get_sample_rate(client);
    const auto period = jack_get_buffer_size(client);
    // Truncates toward zero: 250 ms at 48000 Hz gives 12000 samples.
    const auto toSamples = [sampleRate](double ms) { return static_cast<int32_t>(ms * 0.001 * sampleRate); };
    const int32_t preroll = toSamples(options.prerollMs);
    TestSignal::make(sampleRate, preroll, toSamples(options.signalMs), state.sent[0], state.sent[1]);
    // With the defaults at 48 kHz, 12000 pre-roll plus 96000 signal samples give 108000 played
    // frames. Adding 12000 tail samples gives 120000 recorded frames, so the returned signal has
    // room to arrive late.
    const size_t recordLength = state.sent[0].size() + static_cast<size_t>(toSamples(options.tailMs));
    for (auto& channel : state.recorded)
        channel.assign(recordLength, 0.0f);

    const char* outNames[2] = { "out_L", "out_R" };
    const char* inNames[2] = { "in_L", "in_R" };
    for (int c = 0; c < 2; ++c)
    {
        state.outputs[c] = jack_port_register(client, outNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        state.inputs[c] = jack_port_register(client, inNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (state.outputs[c] == nullptr || state.inputs[c] == nullptr)
        {
            std::fprintf(stderr, "probe: cannot register ports\n");
            jack_client_close(client);
            return 1;
        }
    }
    // Both callbacks get the same ProbeState, and both are set before activation, as JACK requires
    // for the process callback.
    jack_set_process_callback(client, process, &state);
    jack_set_xrun_callback(client, onXrun, &state);
    // The client must be active before its ports can be connected. From here the process callback
    // runs, outputting silence until running is set.
    if (jack_activate(client) != 0)
    {
        std::fprintf(stderr, "probe: cannot activate\n");
        jack_client_close(client);
        return 1;
    }

    // The standalone registers in_N and out_N ports, one per channel of the
    // server's "system" client; the first two of each are its stereo bus.
    std::vector<std::string> targetIns, targetOuts;
    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::milliseconds(static_cast<int>(options.waitSeconds * 1000));
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The '^' anchors the pattern at the client name, so only the target's own in_ and out_
        // ports match.
        targetIns = listPorts(client, "^" + options.target + ":in_", JackPortIsInput);
        targetOuts = listPorts(client, "^" + options.target + ":out_", JackPortIsOutput);
        // Polls every 50 ms because the target may still be starting and registering its ports.
        if (targetIns.size() >= 2 && targetOuts.size() >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (targetIns.size() < 2 || targetOuts.size() < 2)
    {
        std::fprintf(stderr, "probe: no stereo ports of client \"%s\" appeared\n", options.target.c_str());
        jack_client_close(client);
        return 1;
    }

    int connectErrors = 0;
    for (int c = 0; c < 2; ++c)
    {
        const std::string mine = std::string(jack_get_client_name(client)) + ":" + outNames[c];
        jack_port_t* targetIn = jack_port_by_name(client, targetIns[static_cast<size_t>(c)].c_str());
        // Sources are listed before the probe's own connection is made, so this loop removes only
        // connections that were already there.
        if (const char** sources = jack_port_get_all_connections(client, targetIn))
        {
            for (const char** s = sources; *s != nullptr; ++s)
            {
                std::printf("probe: disconnecting %s from %s\n", *s, targetIns[static_cast<size_t>(c)].c_str());
                connectErrors += jack_disconnect(client, *s, targetIns[static_cast<size_t>(c)].c_str()) != 0;
            }
            jack_free(sources);
        }
        // Each failed connection counts as one error, and any failure closes the client without
        // playing.
        connectErrors += jack_connect(client, mine.c_str(), targetIns[static_cast<size_t>(c)].c_str()) != 0;
        connectErrors += jack_connect(client, targetOuts[static_cast<size_t>(c)].c_str(),
                                      jack_port_name(state.inputs[c])) != 0;
        std::printf("probe: %s -> %s, %s -> %s\n", mine.c_str(), targetIns[static_cast<size_t>(c)].c_str(),
                    targetOuts[static_cast<size_t>(c)].c_str(), jack_port_name(state.inputs[c]));
    }
    if (connectErrors != 0)
    {
        std::fprintf(stderr, "probe: %d connection changes failed\n", connectErrors);
        jack_client_close(client);
        return 1;
    }

    // Connections take effect at a cycle boundary; let a few cycles pass so
    // the first played sample already reaches the standalone.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // From the next cycle on the callback plays and records; until this store, position is still
    // 0.
    state.running.store(true);

    const double expectedSeconds = static_cast<double>(recordLength) / sampleRate;
    // Allows three times the expected duration plus 5 s, so a 2.5 s recording has up to 12.5 s
    // before it counts as stalled.
    const auto recordDeadline = std::chrono::steady_clock::now()
                              + std::chrono::milliseconds(static_cast<int>(expectedSeconds * 3000 + 5000));
    while (state.position.load() < recordLength && std::chrono::steady_clock::now() < recordDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool complete = state.position.load() >= recordLength;

    // Deactivating first stops the process callback, so nothing is still writing the buffers
    // copied below.
    jack_deactivate(client);
    jack_client_close(client);

    ProbeRecording recording;
    recording.sampleRate = sampleRate;
    recording.periodSamples = period;
    recording.xruns = state.xruns.load();
    recording.prerollSamples = static_cast<uint32_t>(preroll);
    recording.sentLeft = state.sent[0];
    recording.sentRight = state.sent[1];
    recording.recordedLeft = state.recorded[0];
    recording.recordedRight = state.recorded[1];

    std::printf("probe: %u Hz, period %u, played %zu and recorded %zu frames per channel, %u xruns\n",
                sampleRate, period, state.sent[0].size(), recordLength, recording.xruns);
    // An incomplete recording is reported and nothing is written to the output file.
    if (! complete)
    {
        std::fprintf(stderr, "probe: the server stopped running the probe after %zu frames\n",
                     state.position.load());
        return 1;
    }
    // save reports the stream state after the last write, so a file that could not be opened or
    // filled fails here.
    if (! recording.save(options.out))
    {
        std::fprintf(stderr, "probe: cannot write %s\n", options.out.c_str());
        return 1;
    }
    return 0;
}
