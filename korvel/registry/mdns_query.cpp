/*
 * Builds the single mDNS question the host sends: encodeDnsName turns a dotted name into
 * length-prefixed labels, and buildMdnsQuery puts a one-question header before the name and PTR/IN
 * after it.
 */
#include "korvel/registry/mdns_query.h"

#include "korvel/base/bytes.h"

namespace korvel {

std::vector<uint8_t> encodeDnsName(std::string_view dottedName) {
    if (!dottedName.empty() && dottedName.back() == '.') dottedName.remove_suffix(1);
    ByteWriter out(dottedName.size() + 2);
    // Example: "ab.c." becomes 02 'a' 'b' 01 'c' 00; an empty name or "." becomes the lone root
    // byte 00.
    while (!dottedName.empty()) {
        const size_t dot = dottedName.find('.');
        const std::string_view label = dottedName.substr(0, dot);
        if (label.empty() || label.size() > 63) return {};
        out.u8(static_cast<uint8_t>(label.size())).bytes(label.data(), label.size());
        dottedName = dot == std::string_view::npos ? std::string_view{} : dottedName.substr(dot + 1);
        if (dot != std::string_view::npos && dottedName.empty())
            return {}; // "a..": an empty label before the dropped trailing dot
    }
    out.u8(0);
    return out.take();
}

std::vector<uint8_t> buildMdnsQuery(std::string_view serviceName) {
    const std::vector<uint8_t> name = encodeDnsName(serviceName);
    if (name.empty()) return {};
    ByteWriter out(kDnsHeaderSize + name.size() + 4);
    // ID, flags, then the counts: one question and no answer, authority or additional records.
    out.be16(0).be16(0).be16(1).be16(0).be16(0).be16(0);
    out.bytes(name.data(), name.size());
    out.be16(kDnsTypePtr).be16(kDnsClassIn);
    return out.take();
}

} // namespace korvel
