// `quellin-host room --jack`: the simulated room as a JACK client of its own, until interrupted
// or for a given duration.
#include "Commands.h"
#include "Options.h"

#include "drivers/JackRoom.h"
#include "drivers/Room.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

namespace quellin::host {

namespace {

// The only state the signal handler touches. The handler just sets the flag; the loop in Room sees
// it and does the closing outside signal context.
std::atomic<bool> Interrupted{false};
extern "C" void OnSignal(int) { Interrupted.store(true); }

// Returns 2 when the room file cannot be used, 1 when JACK fails, and 0 after an interrupt or the
// end of the duration.
int Room(const RoomOptions& o) {
  hostdrivers::JackRoomConfig config;
  config.Client.Server = o.Server;
  config.Client.ClientName = o.ClientName;
  config.Client.WaitSeconds = o.Wait;
  config.NoiseDbfs = o.NoiseDbfs;
  config.A2 = o.Shape.A2;
  config.A3 = o.Shape.A3;
  // Tried before any connection, so an unreadable file is reported without waiting for the server.
  if (o.Room != "builtin") {
    std::ifstream probe(o.Room, std::ios::binary);
    if (!probe) {
      std::fprintf(stderr, "quellin-host room: --room: cannot read the room file %s\n", o.Room.c_str());
      return 2;
    }
  }
  // The responses need the server's rate; a client of our own asks for it first.
  hostdrivers::JackClient probe;
  std::string error;
  hostdrivers::JackClientOptions options = config.Client;
  options.ClientName = o.ClientName + "-probe";
  if (!probe.Open(options, &error)) {
    std::fprintf(stderr, "quellin-host room: %s\n", error.c_str());
    return 1;
  }
  const int rate = probe.SampleRate();
  // Only the rate was needed; this client is closed before the room's own one opens.
  probe.Close();
  hostdrivers::Room room;
  if (o.Room == "builtin") {
    room = hostdrivers::BuiltinRoom(o.Channels, rate, o.Shape);
  } else if (!hostdrivers::LoadRoomWav(o.Room, o.Channels, rate, &room, &error)) {
    std::fprintf(stderr, "quellin-host room: --room: %s\n", error.c_str());
    return 2;
  }
  config.Responses = room.Responses;
  // Installed only now: during the setup above, this code leaves both signals as they were.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  hostdrivers::JackRoom client;
  if (!client.Open(config, &error)) {
    std::fprintf(stderr, "quellin-host room: %s\n", error.c_str());
    return 1;
  }
  std::printf("quellin-host room: %s as JACK client %s at %d Hz, block %d; input %s\n", room.Description.c_str(),
              client.Client().Name().c_str(), client.Client().SampleRate(), client.Client().BlockLength(),
              client.Client().InputPortName(0).c_str());
  // Through a pipe the line would otherwise stay in the buffer while the loop runs.
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  while (!Interrupted.load()) {
    if (client.Client().ServerGone()) {
      std::fprintf(stderr, "quellin-host room: the JACK server went away\n");
      return 1;
    }
    // A duration of 0 or less sets no limit.
    if (o.Duration > 0.0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o.Duration)
      break;
    // The flag, the server and the duration are looked at about every 20 ms, which bounds how late
    // the loop notices them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  client.Close();
  return 0;
}

}  // namespace

int RunRoom(int argc, char** argv) {
  return RunCommand("room", argc, argv, ParseRoom, RoomHelp(), Room);
}

}  // namespace quellin::host
