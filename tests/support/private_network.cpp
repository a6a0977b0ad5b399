/*
 * Gives tests a network namespace of their own. runInPrivateNetwork starts a worker thread, moves
 * only that thread into a new namespace with unshare, and runs the setup commands through
 * runCommand. It then polls until no interface is up without a carrier, and runs the body on the
 * same thread. A failure at any step ends the worker early and comes back to the caller as a
 * reason string; on success the string is empty. The unnamed helpers read interface flags with
 * getifaddrs and poll for at most five seconds.
 */
#include "support/private_network.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace korvel::test {

// The child's standard output goes to /dev/null while standard error is inherited. args points
// into argv's strings, so argv must outlive the spawn.
bool runCommand(const Command& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal interrupting waitpid is retried, and any other error counts as failure. A child
    // killed by a signal is not WIFEXITED, so it fails too.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Names of the interfaces that are up but whose carrier the kernel has not reported yet.
std::vector<std::string> upButNotRunning() {
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return names;
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if ((ifa->ifa_flags & IFF_UP) && !(ifa->ifa_flags & IFF_RUNNING)) names.emplace_back(ifa->ifa_name);
    }
    freeifaddrs(list);
    return names;
}

bool isRunning(const std::string& name) {
    bool running = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    // getifaddrs can list one interface several times, once per address family, so the whole list
    // is scanned rather than stopping at the first name match.
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (name == ifa->ifa_name && (ifa->ifa_flags & IFF_UP) && (ifa->ifa_flags & IFF_RUNNING))
            running = true;
    }
    freeifaddrs(list);
    return running;
}

// The condition is checked first, so one that already holds returns at once. Otherwise it is
// rechecked every 10 ms and gives up once more than 5 seconds have passed, without a final check.
template <class Done> bool pollUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

bool waitForInterface(const std::string& name, bool running) {
    return pollUntil([&] { return isRunning(name) == running; });
}

std::string runInPrivateNetwork(const std::vector<Command>& setup, const std::function<void()>& body) {
    std::string reason;
    std::thread worker([&] {
        // unshare with CLONE_NEWNET moves only the calling thread. Doing it on the worker keeps
        // the caller's thread in the process's namespace.
        if (unshare(CLONE_NEWNET) != 0) {
            reason = std::string("cannot create a network namespace (unshare: ") + std::strerror(errno) +
                     "); run as root to include this test";
            return;
        }
        for (const Command& command : setup) {
            if (!runCommand(command)) {
                std::string line;
                for (const std::string& a : command)
                    line += (line.empty() ? "" : " ") + a;
                reason = "network set-up failed in the private namespace: " + line;
                return;
            }
        }
        // A veth peer reports its carrier a moment after it is set up, so the body waits until
        // every up interface is running. An interface left up without a carrier makes this time
        // out.
        if (!pollUntil([] { return upButNotRunning().empty(); })) {
            reason = "interfaces in the private namespace did not come up";
            return;
        }
        body();
    });
    // Joining before returning means reason and anything the body captured by reference are no
    // longer used by the worker.
    worker.join();
    return reason;
}

std::vector<Command> vethPairNetwork() {
    return {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
        {"ip", "addr", "add", "10.88.0.1/24", "dev", "v0"},
        {"ip", "addr", "add", "10.88.0.2/24", "dev", "v1"},
        {"ip", "link", "set", "v0", "up"},
        {"ip", "link", "set", "v1", "up"},
        {"ip", "route", "add", "224.0.0.0/4", "dev", "v0"},
    };
}

} // namespace korvel::test
