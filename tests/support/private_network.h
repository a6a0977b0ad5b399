#pragma once
// Runs test code inside a network namespace of its own, so that its multicast and unicast traffic can reach
// nothing outside the test. Network namespaces belong to threads: the code runs on a thread that left the
// process's namespace, and every socket and thread it creates stays in the new one.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korvel::test {

using Command = std::vector<std::string>;

// Runs a program (searched in PATH) from the calling thread and waits for it; true when it exits with 0.
// Inside a private network, `ip` commands change only that network.
bool runCommand(const Command& argv);

// Waits until interface `name` is (or is no longer) running: the kernel reports carrier changes of a veth
// pair a moment after `ip link set ... up/down`. False on time-out.
bool waitForInterface(const std::string& name, bool running);

// Creates a fresh network namespace on a new thread, runs `setup` there (ip commands: interfaces, addresses,
// routes), waits until the interfaces it brought up are running, then runs `body`. Returns an empty string
// after running `body`, or why the namespace could not be made (no permission, no `ip` tool), in which case
// `body` did not run and the caller should skip.
std::string runInPrivateNetwork(const std::vector<Command>& setup, const std::function<void()>& body);

// The usual test network: lo up; a veth pair v0 (10.88.0.1/24) and v1 (10.88.0.2/24), both up, with the
// multicast range routed to v0.
std::vector<Command> vethPairNetwork();

} // namespace korvel::test
