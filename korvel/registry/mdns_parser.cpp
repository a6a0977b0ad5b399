/*
 * Parses untrusted mDNS datagrams. processMdnsDatagram reads the 12-byte header, skips the
 * questions and checks that the first answer is named after the service. It then reads the answer,
 * authority and additional records in that order and hands each one to the sink as soon as it is
 * read. readDnsName follows compression pointers under a pointer count and a 255-byte wire limit,
 * and it moves the caller's offset only on success.
 */
#include "korvel/registry/mdns_parser.h"

#include "korvel/base/ascii.h"
#include "korvel/base/bytes.h"

namespace korvel {
namespace {

constexpr size_t kMaxDnsNameWireLength = 255;

// Example: {"_x","local"} gives "_x.local."; no labels gives "." for the root name.
std::string joinLabels(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels)
        text.append(label).push_back('.');
    return text.empty() ? "." : text;
}

// Reads one resource record at `offset`; false when it is malformed or runs past the datagram.
bool readResourceRecord(std::span<const uint8_t> datagram, size_t& offset, MdnsSection section,
                        MdnsResourceRecord& record, std::vector<std::string>& labels) {
    // The caller's vector is reused for every record, and readDnsName only appends, so it is
    // cleared first.
    labels.clear();
    if (!readDnsName(datagram, offset, &labels)) return false;
    ByteReader fields(datagram.data() + offset, datagram.size() - offset);
    record.section = section;
    record.type = fields.be16();
    record.rclass = fields.be16();
    record.ttl = fields.be32();
    const uint16_t length = fields.be16();
    // ok() is checked once after all four fixed fields; rdlength must also fit in the bytes that
    // remain, so data never reaches past the datagram.
    if (!fields.ok() || length > fields.remaining()) return false;
    // pos() here is the 10 fixed-field bytes, so offset now points at the record data.
    offset += fields.pos();
    record.data = datagram.subspan(offset, length);
    record.name = joinLabels(labels);
    offset += length;
    return true;
}

} // namespace

const char* mdnsSectionName(MdnsSection section) {
    switch (section) {
    case MdnsSection::Answer:
        return "answer";
    case MdnsSection::Authority:
        return "authority";
    case MdnsSection::Additional:
        return "additional";
    }
    return "";
}

bool readDnsName(std::span<const uint8_t> datagram, size_t& offset, std::vector<std::string>* labels) {
    size_t pos = offset;
    size_t end = 0; // where the caller continues: just after the first pointer, or after the root label
    bool jumped = false;
    int pointers = 0;
    size_t wireLength = 0;
    for (;;) {
        if (pos >= datagram.size()) return false;
        const uint8_t length = datagram[pos];
        // Top two bits set means a two-byte pointer whose low 14 bits are an offset; for example,
        // C0 0C jumps to offset 12. The target is range-checked only by the pos test at the top of
        // the loop.
        if ((length & 0xC0) == 0xC0) {
            if (pos + 1 >= datagram.size() || ++pointers > kMaxDnsNamePointers) return false;
            const size_t target = static_cast<size_t>(((length & 0x3F) << 8) | datagram[pos + 1]);
            // Only the first pointer fixes where the caller resumes; later jumps inside the
            // pointed-to name do not move it.
            if (!jumped) {
                end = pos + 2;
                jumped = true;
            }
            pos = target;
            continue;
        }
        if ((length & 0xC0) != 0) return false; // 0x40 and 0x80 label types are reserved
        // Counts the length byte plus the label bytes, root included: "local" adds 6 and the root
        // adds 1; pointer bytes are not counted.
        wireLength += 1u + length;
        if (wireLength > kMaxDnsNameWireLength) return false;
        if (length == 0) {
            // This is the only place offset is written, so every failure leaves it unchanged.
            offset = jumped ? end : pos + 1;
            return true;
        }
        if (length > datagram.size() - pos - 1) return false;
        if (labels) labels->emplace_back(reinterpret_cast<const char*>(datagram.data() + pos + 1), length);
        pos += 1u + length;
    }
}

bool dnsNameEquals(const std::vector<std::string>& labels, std::string_view dottedName) {
    if (!dottedName.empty() && dottedName.back() == '.') dottedName.remove_suffix(1);
    for (const std::string& label : labels) {
        const size_t dot = dottedName.find('.');
        if (!asciiEqualsIgnoreCase(label, dottedName.substr(0, dot))) return false;
        dottedName = dot == std::string_view::npos ? std::string_view{} : dottedName.substr(dot + 1);
        if (dot == std::string_view::npos && &label != &labels.back()) return false;
    }
    // Fails when dotted parts remain, or when labels is empty, so an empty label list never
    // matches.
    return dottedName.empty() && !labels.empty();
}

size_t processMdnsDatagram(std::span<const uint8_t> datagram, std::string_view serviceName,
                           const MdnsRecordSink& sink) {
    ByteReader header(datagram.data(), datagram.size());
    header.be16(); // any ID is accepted
    header.be16(); // flags
    const uint16_t questions = header.be16();
    const uint16_t counts[3] = {header.be16(), header.be16(), header.be16()};
    if (!header.ok()) return 0;

    size_t offset = kDnsHeaderSize;
    for (uint16_t i = 0; i < questions; ++i) {
        // Each question is a name plus 4 bytes of type and class; any truncation rejects the whole
        // datagram before anything is handed on.
        if (!readDnsName(datagram, offset, nullptr) || datagram.size() - offset < 4) return 0;
        offset += 4; // type and class
    }

    // The first answer names the service; peek at it without consuming.
    std::vector<std::string> labels;
    size_t peek = offset;
    // The peek copy leaves offset at the first answer, so readResourceRecord reads that name
    // again; later records are not checked against the service name.
    if (counts[0] == 0 || !readDnsName(datagram, peek, &labels) || !dnsNameEquals(labels, serviceName))
        return 0;

    size_t handed = 0;
    MdnsResourceRecord record;
    const MdnsSection sections[3] = {MdnsSection::Answer, MdnsSection::Authority, MdnsSection::Additional};
    for (int s = 0; s < 3; ++s) {
        for (uint16_t i = 0; i < counts[s]; ++i) {
            // A malformed record stops the walk; records already given to the sink stay handed,
            // and the returned count includes them.
            if (!readResourceRecord(datagram, offset, sections[s], record, labels)) return handed;
            sink(record);
            ++handed;
        }
    }
    return handed;
}

} // namespace korvel
