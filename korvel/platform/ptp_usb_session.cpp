/*
 * Runs PTP transactions over the bulk pipes. Each transaction holds the transaction mutex, draws
 * an id and sends the command container. It then streams an optional data phase out, or reads an
 * optional data phase in, and finally reads the response, checking type, code and transaction id.
 * transact adapts in-memory buffers onto the streaming transactOut and transactIn. readEvent reads
 * event containers from the interrupt pipe under a separate mutex, so it does not wait for a
 * running transaction.
 */
#include "korvel/platform/ptp_usb_session.h"

#include <algorithm>
#include <cstring>

#include "korvel/log/log.h"
#include "korvel/platform/ptp_container.h"

namespace korvel::platform {

namespace {

constexpr uint16_t kOpOpenSession = 0x1002;
// Reads are whole packets so that the device can never overflow the buffer.
constexpr size_t kReadChunk = 256 * 1024;
constexpr size_t kEventBuffer = 64;
// The saturated length of a data container whose size is unknown; receive then reads until a short
// transfer, and transaction ids skip this value.
constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;

} // namespace

UsbPtpSession::UsbPtpSession(std::unique_ptr<UsbPtpPipes> pipes, UsbPtpTimeouts timeouts)
    : pipes_(std::move(pipes)), timeouts_(timeouts) {}

uint32_t UsbPtpSession::nextTransactionId(uint16_t opcode) {
    // A session opens with transaction id 0; the operations inside it count from 1.
    if (opcode == kOpOpenSession) {
        nextTid_ = 1;
        return 0;
    }
    const uint32_t tid = nextTid_++;
    // After id 0xFFFFFFFE is handed out, the counter wraps to 1, skipping 0 (kept for opening a
    // session) and 0xFFFFFFFF.
    if (nextTid_ == 0 || nextTid_ == kUnknownLength) nextTid_ = 1;
    return tid;
}

int UsbPtpSession::sendCommand(uint16_t opcode, uint32_t tid, const std::vector<uint32_t>& params) {
    const std::vector<uint8_t> command = ptp::encodeCommand(opcode, tid, params);
    if (command.empty()) {
        KLOGE("ptp operation 0x%04x: too many parameters (%d)", opcode, static_cast<int>(params.size()));
        return kErrFailed;
    }
    return pipes_->bulkOut(command.data(), command.size(), timeouts_.transferMs);
}

int UsbPtpSession::sendData(uint16_t opcode, uint32_t tid, uint64_t size, const DataSource& fill) {
    // The header and the payload form one transfer: staged writes are whole packets except the last, and a
    // transfer that ends on a packet boundary is closed by a zero-length packet.
    const size_t packet = std::max<size_t>(pipes_->packetSize(), 1);
    // The largest whole-packet multiple of the read chunk: 512-byte packets give a 256 KiB stage,
    // and a packet larger than the chunk gives a one-packet stage.
    const size_t stageSize = std::max(packet, kReadChunk / packet * packet);
    std::vector<uint8_t>& stage = stageBuffer_;
    stage.resize(stageSize);
    const std::vector<uint8_t> header = ptp::encodeDataHeader(opcode, tid, size);
    std::copy(header.begin(), header.end(), stage.begin());
    size_t staged = header.size();
    uint64_t left = size;
    const uint64_t total = size + header.size();
    while (true) {
        // For an empty payload take is 0, and the loop sends just the 12-byte header.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, stageSize - staged));
        if (take > 0 && !fill(stage.data() + staged, take)) return kErrFailed;
        staged += take;
        left -= take;
        // Flushes a full stage or the partial last one; every flush but the last is whole packets,
        // because stageSize is.
        if (staged == stageSize || left == 0) {
            if (const int rc = pipes_->bulkOut(stage.data(), staged, timeouts_.transferMs); rc != kOk)
                return rc;
            staged = 0;
        }
        if (left == 0) break;
    }
    // For example, 64-byte packets and a 52-byte payload give a total of 64, so a zero-length
    // packet follows to end the transfer.
    if (total % packet == 0) return pipes_->bulkOut(nullptr, 0, timeouts_.transferMs);
    return kOk;
}

int UsbPtpSession::readResponse(uint16_t opcode, uint32_t tid, const uint8_t* first, size_t firstSize,
                                PtpResponse& response) {
    std::vector<uint8_t> buf;
    if (first == nullptr) {
        // With no container already read, reads one packet-sized response of at least 512 bytes.
        buf.resize(std::max<size_t>(pipes_->packetSize(), 512));
        size_t got = 0;
        // A zero-length packet may still close a data phase that ended on a packet boundary.
        for (int attempt = 0; attempt < 2 && got == 0; ++attempt) {
            if (const int rc = pipes_->bulkIn(buf.data(), buf.size(), got, timeouts_.responseMs); rc != kOk)
                return rc;
        }
        first = buf.data();
        firstSize = got;
    }
    // The response must be an exact-length response container with at most five parameters; its
    // code is passed back without judging it.
    const std::optional<ptp::ParamContainer> c = ptp::parseParamContainer(first, firstSize);
    if (!c || c->header.type != ptp::kContainerResponse) {
        KLOGE("ptp operation 0x%04x: malformed response (%d bytes)", opcode, static_cast<int>(firstSize));
        return kErrFailed;
    }
    if (c->header.transactionId != tid) {
        KLOGE("ptp operation 0x%04x: response for transaction %u, expected %u", opcode,
              c->header.transactionId, tid);
        return kErrFailed;
    }
    response.code = c->header.code;
    response.params = c->params;
    return kOk;
}

int UsbPtpSession::receive(uint16_t opcode, uint32_t tid, const DataSink* sink, PtpResponse& response) {
    std::vector<uint8_t> buf(kReadChunk);
    size_t got = 0;
    if (const int rc = pipes_->bulkIn(buf.data(), buf.size(), got, timeouts_.responseMs); rc != kOk)
        return rc;
    const std::optional<ptp::Header> h = ptp::parseHeader(buf.data(), got);
    if (!h) {
        KLOGE("ptp operation 0x%04x: short container (%d bytes)", opcode, static_cast<int>(got));
        return kErrFailed;
    }
    // With no data phase, the container just read is the response itself.
    if (h->type == ptp::kContainerResponse) return readResponse(opcode, tid, buf.data(), got, response);
    if (h->type != ptp::kContainerData || h->code != opcode || h->transactionId != tid) {
        KLOGE("ptp operation 0x%04x: unexpected container type %d code 0x%04x transaction %u", opcode,
              h->type, h->code, h->transactionId);
        return kErrFailed;
    }

    const bool lengthKnown = h->length != kUnknownLength;
    // total excludes the header; with an unknown length it stays 0, and the sink sees 0 as the
    // total.
    const uint64_t total = lengthKnown ? h->length - ptp::kHeaderSize : 0;
    uint64_t received = got - ptp::kHeaderSize;
    if (lengthKnown && received > total) {
        KLOGE("ptp operation 0x%04x: data phase longer than its header says", opcode);
        return kErrFailed;
    }
    bool sinkOk = true;
    // Once the sink refuses, the rest of the data phase is still read and dropped, so the response
    // that follows can be consumed.
    auto deliver = [&](const uint8_t* data, size_t size) {
        if (sink != nullptr && sinkOk && size > 0) sinkOk = (*sink)(data, size, total);
    };
    deliver(buf.data() + ptp::kHeaderSize, got - ptp::kHeaderSize);
    // A read shorter than the buffer ends the transfer: a 300-byte payload arrives as one 312-byte
    // read, and the loop below never runs.
    bool ended = got < buf.size();
    // With a known length, reads until total bytes have arrived and fails if the device ends
    // early; with an unknown length, reads until a short read.
    while (lengthKnown ? received < total : !ended) {
        if (lengthKnown && ended) {
            KLOGE("ptp operation 0x%04x: data phase ended after %llu of %llu bytes", opcode,
                  static_cast<unsigned long long>(received), static_cast<unsigned long long>(total));
            return kErrFailed;
        }
        if (const int rc = pipes_->bulkIn(buf.data(), buf.size(), got, timeouts_.transferMs); rc != kOk)
            return rc;
        if (lengthKnown && received + got > total) {
            KLOGE("ptp operation 0x%04x: data phase longer than its header says", opcode);
            return kErrFailed;
        }
        received += got;
        ended = got < buf.size();
        deliver(buf.data(), got);
    }
    // The response is read even after a sink refusal, and the refusal then turns the completed
    // transaction into kErrFailed.
    if (const int rc = readResponse(opcode, tid, nullptr, 0, response); rc != kOk) return rc;
    return sinkOk ? kOk : kErrFailed;
}

int UsbPtpSession::transact(uint16_t opcode, const std::vector<uint32_t>& params,
                            const std::vector<uint8_t>* dataOut, std::vector<uint8_t>* dataIn,
                            PtpResponse& response) {
    if (dataOut != nullptr) {
        size_t at = 0;
        // Copies consecutive slices of dataOut; sendData asks for exactly size bytes in all, so
        // the offset stays inside the vector.
        const DataSource fill = [&](uint8_t* buf, size_t len) {
            std::memcpy(buf, dataOut->data() + at, len);
            at += len;
            return true;
        };
        return transactOut(opcode, params, dataOut->size(), fill, response);
    }
    // Cleared first so it holds only this transaction's bytes; with dataIn null, the data phase is
    // read and dropped.
    if (dataIn != nullptr) dataIn->clear();
    const DataSink sink = [&](const uint8_t* data, size_t len, uint64_t) {
        if (dataIn == nullptr) return true;
        // Past 64 MiB the sink refuses; receive still drains the phase and then reports
        // kErrFailed.
        if (dataIn->size() + len > kMaxInMemoryData) return false;
        dataIn->insert(dataIn->end(), data, data + len);
        return true;
    };
    return transactIn(opcode, params, sink, response);
}

int UsbPtpSession::transactOut(uint16_t opcode, const std::vector<uint32_t>& params, uint64_t size,
                               const DataSource& fill, PtpResponse& response) {
    // Keeps concurrent callers' containers from interleaving on the bulk pipes, and guards
    // nextTid_ and stageBuffer_.
    std::lock_guard<std::mutex> lock(transactionMutex_);
    const uint32_t tid = nextTransactionId(opcode);
    if (const int rc = sendCommand(opcode, tid, params); rc != kOk) return rc;
    if (const int rc = sendData(opcode, tid, size, fill); rc != kOk) return rc;
    return receive(opcode, tid, nullptr, response);
}

int UsbPtpSession::transactIn(uint16_t opcode, const std::vector<uint32_t>& params, const DataSink& sink,
                              PtpResponse& response) {
    std::lock_guard<std::mutex> lock(transactionMutex_);
    const uint32_t tid = nextTransactionId(opcode);
    if (const int rc = sendCommand(opcode, tid, params); rc != kOk) return rc;
    return receive(opcode, tid, &sink, response);
}

bool UsbPtpSession::readEvent(PtpEvent& event, int timeoutMs) {
    std::lock_guard<std::mutex> lock(eventMutex_);
    uint8_t buf[kEventBuffer];
    size_t got = 0;
    if (pipes_->interruptIn(buf, sizeof buf, got, timeoutMs) != kOk) return false;
    const std::optional<ptp::ParamContainer> c = ptp::parseParamContainer(buf, got);
    if (!c || c->header.type != ptp::kContainerEvent) {
        KLOGW("ptp event: malformed container (%d bytes)", static_cast<int>(got));
        return false;
    }
    event.code = c->header.code;
    // Parameters the event did not carry read as zero; parseParamContainer already capped them at
    // three, so the copy fits.
    event.params = {};
    std::copy(c->params.begin(), c->params.end(), event.params.begin());
    return true;
}

} // namespace korvel::platform
