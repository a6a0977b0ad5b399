// The socket table, the query and camsim's responder against each other in a private network namespace.
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

#include "korvel/base/clock.h"
#include "korvel/registry/mdns_query_run.h"
#include "korvel/registry/mdns_sockets.h"
#include "sim/mdns_responder.h"
#include "support/log_capture.h"
#include "support/private_network.h"

namespace korvel {
namespace {

using test::LogCapture;
using test::runInPrivateNetwork;
using test::vethPairNetwork;

// Sets the clock scale to 0.1 for each test and back to 1.0 afterwards, so later tests run
// unscaled.
class MdnsNetns : public ::testing::Test {
protected:
    // A scan period of 3 waits 1 s for each datagram and listens 2.4 s at most; scaled down here.
    void SetUp() override { Clock::setTimeScaleForTesting(0.1); }
    void TearDown() override { Clock::setTimeScaleForTesting(1.0); }

    // Every simulated camera advertises the ssid Lab, which the query test reads back.
    static camsim::MdnsIdentity camera(const std::string& name, const std::string& bleMac,
                                       const std::string& wiredIp) {
        camsim::MdnsIdentity id;
        id.deviceName = name;
        id.bleMac = bleMac;
        id.wiredIp = wiredIp;
        id.ssid = "Lab";
        return id;
    }

    // Returns a pointer into records, or nullptr when no record has that BLE MAC; it must be
    // looked up again after records is cleared or refilled.
    static const NetDeviceRecord* find(const std::vector<NetDeviceRecord>& records,
                                       const std::string& bleMac) {
        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const NetDeviceRecord& r) { return r.bleMac == bleMac; });
        return it == records.end() ? nullptr : &*it;
    }
};

// Sorts a copy so the address checks do not depend on the table's order.
std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST_F(MdnsNetns, SocketTableFollowsTheInterfaces) {
    LogCapture log;
    const std::string skip = runInPrivateNetwork(vethPairNetwork(), [&] {
        MdnsSocketTable table;
        EXPECT_EQ(table.refresh(), 2); // 127.0.0.1 is left out
        EXPECT_EQ(sorted(table.addresses()), (std::vector<std::string>{"10.88.0.1", "10.88.0.2"}));
        EXPECT_TRUE(log.contains("Local IPv4 address: 10.88.0.1", 400));
        EXPECT_TRUE(log.contains("Local IPv4 address: 10.88.0.2", 400));
        EXPECT_TRUE(log.contains("Open 2 sockets for mDNS query", 400));
        // The table keeps its sockets in ascending order, which makes the later exact comparison
        // meaningful.
        const std::vector<int> before = table.sockets();
        EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));

        // A second refresh keeps the sockets it has.
        log.clear();
        EXPECT_EQ(table.refresh(), 2);
        EXPECT_EQ(table.sockets(), before);
        EXPECT_FALSE(log.containsFragment("Local IPv4 address"));

        // An address that goes away loses its socket; a new one gets a socket; the others stay.
        ASSERT_TRUE(test::runCommand({"ip", "addr", "del", "10.88.0.2/24", "dev", "v1"}));
        ASSERT_TRUE(test::runCommand({"ip", "addr", "add", "10.88.0.3/24", "dev", "v0"}));
        log.clear();
        EXPECT_EQ(table.refresh(), 2);
        EXPECT_EQ(sorted(table.addresses()), (std::vector<std::string>{"10.88.0.1", "10.88.0.3"}));
        EXPECT_EQ(log.count("Local IPv4 address: 10.88.0.3"), 1);
        EXPECT_EQ(log.count("Local IPv4 address: 10.88.0.1"), 0);

        // A veth end without its peer is up but not running: no socket.
        ASSERT_TRUE(test::runCommand({"ip", "link", "set", "v1", "down"}));
        // v0 notices its peer is gone only after a short delay; waiting for it keeps the refresh
        // from seeing the old state, and with v1 down too no socket opens.
        ASSERT_TRUE(test::waitForInterface("v0", false));
        log.clear();
        EXPECT_EQ(table.refresh(), 0);
        EXPECT_TRUE(log.contains("Failed to open any client sockets", 100));

        ASSERT_TRUE(test::runCommand({"ip", "link", "set", "v1", "up"}));
        ASSERT_TRUE(test::waitForInterface("v0", true));
        // Bringing v1 back restores both sockets before closeAll empties the table.
        EXPECT_EQ(table.refresh(), 2);
        log.clear();
        table.closeAll();
        EXPECT_TRUE(log.contains("Closed sockets", 400));
        EXPECT_EQ(table.size(), 0u);
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST_F(MdnsNetns, QueryFindsTheRespondersAndFollowsRenames) {
    LogCapture log;
    const std::string skip = runInPrivateNetwork(vethPairNetwork(), [&] {
        camsim::MdnsResponder first(camera("First", "11:11:11:11:11:11", "127.0.0.5"), "10.88.0.1");
        camsim::MdnsResponder second(camera("Second", "22:22:22:22:22:22", "10.88.0.1"), "10.88.0.1");
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(second.start());

        MdnsSocketTable table;
        std::vector<NetDeviceRecord> records;
        // queryNetDeviceRecords opens the table's sockets itself; the table is never refreshed
        // before this call.
        EXPECT_EQ(queryNetDeviceRecords(table, 3, records), 0);
        ASSERT_EQ(records.size(), 2u); // each camera once, however many copies of its answer arrived
        const NetDeviceRecord* a = find(records, "11:11:11:11:11:11");
        const NetDeviceRecord* b = find(records, "22:22:22:22:22:22");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->deviceName, "First");
        EXPECT_EQ(a->ssid, "Lab");
        EXPECT_EQ(a->wiredIp, "127.0.0.5");
        EXPECT_EQ(a->sourceIp, "");          // answered from the namespace's address, not from 127.0.0.5
        EXPECT_EQ(b->sourceIp, "10.88.0.1"); // answered from its wired address
        EXPECT_EQ(a->productType, 1);
        EXPECT_GT(first.answersSent(), 0);
        EXPECT_TRUE(log.contains("ret = 0 in mdns", 400));
        EXPECT_TRUE(log.containsFragment("Read "));

        // Name and BLE MAC change at run time; a silent camera is not found.
        ASSERT_TRUE(first.setDeviceName("Renamed"));
        // The size stays 2 with the first MAC and 33:33:33:33:33:33 both found, so the second
        // camera now appears only under its new MAC.
        ASSERT_TRUE(second.setBleMac("33:33:33:33:33:33"));
        records.clear();
        EXPECT_EQ(queryNetDeviceRecords(table, 3, records), 0);
        ASSERT_EQ(records.size(), 2u);
        ASSERT_TRUE(find(records, "11:11:11:11:11:11"));
        EXPECT_EQ(find(records, "11:11:11:11:11:11")->deviceName, "Renamed");
        EXPECT_TRUE(find(records, "33:33:33:33:33:33"));

        // Only the first camera stops answering; the second, under its new MAC, is the single
        // record left.
        first.setAnswering(false);
        records.clear();
        EXPECT_EQ(queryNetDeviceRecords(table, 3, records), 0);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].bleMac, "33:33:33:33:33:33");
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST_F(MdnsNetns, QueryWithoutSocketsOrWhileAnotherRuns) {
    LogCapture log;
    const std::string skip = runInPrivateNetwork({{"ip", "link", "set", "lo", "up"}}, [&] {
        MdnsSocketTable table;
        std::vector<NetDeviceRecord> records;
        EXPECT_EQ(queryNetDeviceRecords(table, 5, records), -1); // only 127.0.0.1 here
        EXPECT_TRUE(log.contains("Failed to open any client sockets", 100));
        EXPECT_TRUE(log.contains("ret = -1 in mdns", 400));

        ASSERT_TRUE(test::runCommand({"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"}));
        ASSERT_TRUE(test::runCommand({"ip", "addr", "add", "10.88.0.1/24", "dev", "v0"}));
        ASSERT_TRUE(test::runCommand({"ip", "link", "set", "v0", "up"}));
        ASSERT_TRUE(test::runCommand({"ip", "link", "set", "v1", "up"}));
        ASSERT_TRUE(test::waitForInterface("v0", true));
        // Nobody answers: the first query listens for one whole wait while the second is refused.
        Clock::setTimeScaleForTesting(1.0);
        log.clear();
        // The other query runs on its own table in a thread; at full time scale with nobody
        // answering it listens for a whole wait and overlaps the second query.
        std::thread running([&] {
            MdnsSocketTable other;
            std::vector<NetDeviceRecord> none;
            EXPECT_EQ(queryNetDeviceRecords(other, 3, none), 0);
        });
        // Waiting for its socket log line makes sure the thread's query is running before the
        // second starts, so the refusal does not depend on timing.
        ASSERT_TRUE(log.waitFor("Open 1 socket for mDNS query", std::chrono::seconds(5)));
        EXPECT_EQ(queryNetDeviceRecords(table, 3, records), -1);
        EXPECT_TRUE(log.contains("scan mdns has running", 200));
        running.join();
        // Only the thread's query reached its end with 0, and it read no records since no
        // responder runs.
        EXPECT_EQ(log.count("ret = 0 in mdns"), 1);
        EXPECT_TRUE(log.contains("Read 0 records", 400));
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
}

} // namespace
} // namespace korvel
