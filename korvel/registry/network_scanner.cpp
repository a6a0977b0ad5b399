#include "korvel/registry/network_scanner.h"

namespace korvel {
namespace {

class NoNetworkScan : public NetworkScanner {
public:
    void scan() override {}
};

} // namespace

std::unique_ptr<NetworkScanner> makeNetworkScanner(DevicesPrivate&) {
    return std::make_unique<NoNetworkScan>();
}

} // namespace korvel
