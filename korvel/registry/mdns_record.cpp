/*
 * Turns TXT records into camera records. handleMdnsRecord ignores other record types and splits
 * the TXT data with splitTxtStrings. It feeds each string that has no value to applyNetDeviceJson.
 * After each one it runs normaliseRecordAddresses against the sender address built by
 * renderSourceAddress. The camera record is stored only if no step rejects it.
 */
#include "korvel/registry/mdns_record.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "korvel/log/log.h"
#include "korvel/registry/net_device_json.h"

namespace korvel {
namespace {

bool isPrintableAscii(char c) {
    return c >= 0x20 && c <= 0x7E;
}

bool qualifies(std::string_view text) {
    // Example: "=x" and "" fail, while "ab=\x01" passes because bytes after the first "=" are not
    // checked.
    if (text.empty() || text.front() == '=') return false;
    for (char c : text) {
        if (c == '=') break;
        if (!isPrintableAscii(c)) return false;
    }
    return true;
}

// The address part of "host:port"; the whole text when there is no colon.
std::string_view hostPart(std::string_view sourceAddress) {
    return sourceAddress.substr(0, sourceAddress.find(':'));
}

int length(std::string_view text) {
    return static_cast<int>(text.size());
}

} // namespace

std::vector<TxtString> splitTxtStrings(std::span<const uint8_t> data) {
    std::vector<TxtString> strings;
    size_t pos = 0;
    // count includes strings that are skipped, so at most 128 strings are examined, however many
    // of them qualify.
    for (size_t count = 0; count < kMaxTxtStrings && pos < data.size(); ++count) {
        const size_t size = data[pos++];
        // A length byte that claims more than is left ends the split, keeping the strings already
        // taken.
        if (size > data.size() - pos) break;
        const std::string_view text(reinterpret_cast<const char*>(data.data() + pos), size);
        pos += size;
        if (!qualifies(text)) continue;
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            strings.push_back({text, {}});
        else
            strings.push_back({text.substr(0, equals), text.substr(equals + 1)});
    }
    return strings;
}

std::string renderSourceAddress(const sockaddr* address) {
    char host[INET6_ADDRSTRLEN] = {};
    unsigned port = 0;
    bool v6 = false;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        v6 = true;
    } else {
        return {};
    }
    std::string text = v6 ? "[" + std::string(host) + "]" : std::string(host);
    // A port of 0 leaves the text without a colon, which normaliseRecordAddresses treats as an
    // unknown source.
    if (port != 0) text += ":" + std::to_string(port);
    return text;
}

bool normaliseRecordAddresses(NetDeviceRecord& r, std::string_view sourceAddress) {
    if (r.wifiMode == "ap" && r.wirelessIp == "0.0.0.0") {
        const std::string_view host = hostPart(sourceAddress);
        // The camera's own access-point address: its answer cannot be told apart from any other camera's.
        if (host == "192.168.88.10") return false;
        r.wirelessIp = host;
    }
    if (r.wiredIp == "0.0.0.0") r.wiredIp.clear();
    if (r.wirelessIp == "0.0.0.0") r.wirelessIp.clear();

    // sourceIp is rebuilt on every call, so it is set only when the current source matches.
    r.sourceIp.clear();
    if (sourceAddress.find(':') == std::string_view::npos) {
        KLOGD("unknown frm ip:%s", std::string(sourceAddress).c_str());
        return true;
    }
    const std::string_view host = hostPart(sourceAddress);
    if (host == r.wirelessIp || host == r.wiredIp)
        r.sourceIp = host;
    else
        KLOGD("frm_ip %s invalid, ip_wired: %s, ip_wireless:%s", std::string(host).c_str(), r.wiredIp.c_str(),
              r.wirelessIp.c_str());
    return true;
}

void handleMdnsRecord(std::string_view sourceAddress, const MdnsResourceRecord& record,
                      std::vector<NetDeviceRecord>& records) {
    if (record.type != kDnsTypeTxt) return;
    NetDeviceRecord camera;
    for (const TxtString& s : splitTxtStrings(record.data)) {
        // Strings with a value are only logged; a string without "=" is passed whole as the key.
        if (!s.value.empty()) {
            KLOGD("%.*s : %s %.*s TXT %.*s = %.*s", length(sourceAddress), sourceAddress.data(),
                  mdnsSectionName(record.section), length(record.name), record.name.data(), length(s.key),
                  s.key.data(), length(s.value), s.value.data());
            continue;
        }
        applyNetDeviceJson(s.key, camera);
        // This runs after every applied string, so a rejection at any point drops the whole TXT
        // record without storing it.
        if (!normaliseRecordAddresses(camera, sourceAddress)) return;
    }
    storeNetDeviceRecord(records, std::move(camera));
}

} // namespace korvel
