// Datagrams from the network: the host's parser and record handler (TXT strings, JSON, hex names, addresses),
// and camsim's reading of queries.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvel/Log.h"
#include "korvel/registry/mdns_parser.h"
#include "korvel/registry/mdns_record.h"
#include "korvel/registry/net_device_json.h"
#include "sim/mdns_responder.h"

namespace {
void quiet(int, const char*, va_list, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dev_set_log_handler(&quiet, nullptr);
    const std::span<const uint8_t> bytes(data, size);

    std::vector<korvel::NetDeviceRecord> records;
    korvel::processMdnsDatagram(bytes, korvel::kMdnsServiceName, [&](const korvel::MdnsResourceRecord& r) {
        korvel::handleMdnsRecord("192.168.88.10:5353", r, records);
        korvel::handleMdnsRecord("10.0.0.5:5353", r, records);
    });

    // The same bytes as the data of a TXT record, and as one JSON text.
    korvel::MdnsResourceRecord txt;
    txt.type = korvel::kDnsTypeTxt;
    txt.name = "_quen_mdns._tcp.local.";
    txt.data = bytes;
    korvel::handleMdnsRecord("10.0.0.5", txt, records);
    korvel::NetDeviceRecord record;
    korvel::applyNetDeviceJson(std::string_view(reinterpret_cast<const char*>(data), size), record);

    camsim::asksForService(bytes);
    return 0;
}
