/*
 * Simulates the camera's side of the host link: each host frame is parsed, checked for node and
 * token, answered, recorded, and its replies are queued in a timed outbox that a transport drains.
 * receiveFromHost and handleHostFrame run handleLocked under mutex_, which goes through
 * parseHostFrame, checkFrame and respond; respond sends requests through answerRequest and
 * builtInAnswer and one-way frames through handleOneWay, then applies the configured reply faults.
 * Accepted settings are kept in settings_ under their wire key, and getters paired with a setter
 * answer from what that setter stored. Shell and upgrade-mode hooks run only after mutex_ is
 * released. udpMutex_ guards the UDP server and listenerMutex_ the outbox listener, each apart
 * from mutex_.
 */
#include "sim/camera.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "korvel/base/bytes.h"
#include "sim/answer_layouts.h"
#include "sim/file_service.h"
#include "sim/frame_parser.h"
#include "sim/setter_lengths.h"
#include "sim/setting_pairs.h"
#include "sim/udp_transport.h"

namespace camsim {
namespace {

// Enough for any test; a long-running demo camera keeps only the most recent frames.
constexpr size_t kRecordLimit = 20000;
// A ShellCommand payload whose first byte equals this marker carries shell text in the rest of its
// bytes.
constexpr uint8_t kShellMessageMarker = 20;

// Registration and keep-alive carry the host's address (first octet most significant) and port, both
// little-endian, after a fixed prefix.
bool endpointMatches(const std::vector<uint8_t>& payload, size_t offset,
                     const std::optional<HostEndpoint>& source) {
    // With no known source, as on the handleHostFrame path, any endpoint is accepted. Callers
    // check the payload size first, so the six bytes from offset exist.
    if (!source) return true;
    return korvel::getLe32(&payload[offset]) == source->address &&
           korvel::getLe16(&payload[offset + 4]) == source->port;
}

} // namespace

Camera::Camera(CameraConfig cfg) : cfg_(std::move(cfg)), link_(cfg_.link) {}

// The UDP server is given a reference to this camera, so it is stopped before the camera's members
// are destroyed.
Camera::~Camera() {
    stopUdp();
}

Link Camera::link() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return link_;
}

void Camera::setLink(Link link) {
    std::lock_guard<std::mutex> lock(mutex_);
    link_ = link;
}

bool Camera::serveUdp(const std::string& ip, uint16_t port) {
    // Any running server is stopped first, so at most one serves; when the new one fails to start,
    // the old one is gone as well and the link is left unchanged.
    stopUdp();
    auto server = std::make_unique<UdpServer>(*this);
    if (!server->start(ip, port)) return false;
    setLink(Link::Network);
    std::lock_guard<std::mutex> lock(udpMutex_);
    udp_ = std::move(server);
    return true;
}

void Camera::stopUdp() {
    std::unique_ptr<UdpServer> server;
    {
        std::lock_guard<std::mutex> lock(udpMutex_);
        // The server is only moved out under the lock, so stopUdp can be called while its thread
        // waits on udpMutex_.
        server = std::move(udp_);
    }
    // Destroyed outside the lock: its thread may be inside the camera right now.
    server.reset();
}

uint16_t Camera::udpPort() const {
    std::lock_guard<std::mutex> lock(udpMutex_);
    // 0 means no server is running.
    return udp_ ? udp_->port() : 0;
}

// ---- host frames ----------------------------------------------------------------------------------------

std::vector<std::vector<uint8_t>> Camera::handleHostFrame(const uint8_t* data, size_t len) {
    // Unlike receiveFromHost, the replies are returned to the caller instead of queued, and no
    // source, arrival time, answer delay or shell hook is involved here.
    std::vector<std::vector<uint8_t>> replies;
    std::optional<uint8_t> mode;
    std::function<void(uint8_t)> modeHook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies = handleLocked(data, len);
        // Exchanging clears the pending mode, so each upgrade mode reaches the hook once.
        mode = std::exchange(pendingUpgradeMode_, std::nullopt);
        modeHook = upgradeModeHook_;
    }
    // Wakes waitForFrame callers after the new record is in received_.
    changed_.notify_all();
    // Hooks run outside mutex_, so they may call back into the camera.
    runHooksAfterUnlock({}, nullptr, mode, std::move(modeHook));
    return replies;
}

void Camera::setShellMessageHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    shellHook_ = std::move(hook);
}

void Camera::setUpgradeModeHook(std::function<void(uint8_t)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    upgradeModeHook_ = std::move(hook);
}

void Camera::setFileService(std::shared_ptr<FileService> service) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileService_ = std::move(service);
}

bool Camera::fileServiceTakes(Command command, const std::vector<uint8_t>& payload) {
    // With no file service every command passes; otherwise the service decides and may keep what
    // it takes.
    return !fileService_ || fileService_->take(command, payload);
}

void Camera::setRunningFirmware(std::optional<uint32_t> version, std::optional<uint8_t> sysTypeByte) {
    std::lock_guard<std::mutex> lock(mutex_);
    runningVersion_ = version;
    runningSysType_ = sysTypeByte;
}

std::vector<uint8_t> Camera::devInfoAnswer() const {
    // Without a configured answer, one is built from the config, with the booted program's version
    // and system type when set; for example, a running version of 0x20000 replaces the configured
    // firmware version.
    if (cfg_.devInfo.empty())
        return makeDevInfo(cfg_.productType, runningVersion_.value_or(cfg_.firmwareVersion), cfg_.uuid,
                           runningSysType_.value_or(0));
    // A configured answer keeps its other bytes: only the version (4-7) and the system type (32) follow the
    // booted program.
    std::vector<uint8_t> info = cfg_.devInfo;
    // The version needs bytes 4 to 7; a shorter configured answer is returned unchanged there.
    if (runningVersion_ && info.size() >= 8) korvel::putLe32(info.data() + 4, *runningVersion_);
    if (runningSysType_ && info.size() > 32) info[32] = *runningSysType_;
    return info;
}

void Camera::runHooksAfterUnlock(std::vector<std::string> shell,
                                 std::function<void(const std::string&)> shellHook,
                                 std::optional<uint8_t> mode, std::function<void(uint8_t)> modeHook) {
    if (shellHook)
        for (const auto& text : shell)
            shellHook(text);
    if (mode && modeHook) modeHook(*mode);
}

void Camera::receiveFromHost(const uint8_t* data, size_t len, std::optional<HostEndpoint> source,
                             std::optional<korvel::Clock::time_point> arrivedAt) {
    std::vector<std::vector<uint8_t>> replies;
    std::chrono::milliseconds delay{0};
    std::vector<std::string> shell;
    std::function<void(const std::string&)> shellHook;
    std::optional<uint8_t> mode;
    std::function<void(uint8_t)> modeHook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Source and arrival time are visible to handleLocked only for this frame; lastSource_
        // keeps the latest known source for hostEndpoint.
        currentSource_ = source;
        currentArrival_ = arrivedAt;
        if (source) lastSource_ = source;
        replies = handleLocked(data, len);
        currentSource_.reset();
        currentArrival_.reset();
        delay = faults_.answerDelay;
        // Swapping empties pendingShell_, so each shell text is handed to the hook once, in
        // arrival order.
        shell.swap(pendingShell_);
        shellHook = shellHook_;
        mode = std::exchange(pendingUpgradeMode_, std::nullopt);
        modeHook = upgradeModeHook_;
    }
    changed_.notify_all();
    runHooksAfterUnlock(std::move(shell), std::move(shellHook), mode, std::move(modeHook));
    // replies is true here, so the reorder fault can hold these frames back.
    enqueue(std::move(replies), delay, true);
}

std::vector<std::vector<uint8_t>> Camera::handleLocked(const uint8_t* data, size_t len) {
    ReceivedFrame rec;
    // The transport's arrival time is used when given, so records are not skewed by time spent
    // waiting for the lock.
    rec.at = currentArrival_.value_or(korvel::Clock::now());
    rec.v3 = v3();
    if (data) rec.raw.assign(data, data + len);
    ParseResult parsed = parseHostFrame(data, len, v3());
    // Frames that fail to parse or check are still recorded with their reason, but never answered.
    if (!parsed.frame) {
        rec.reject = parsed.reject;
        record(std::move(rec));
        return {};
    }
    const HostFrame& f = *parsed.frame;
    rec.frameType = f.frameType;
    rec.seq = f.seq;
    rec.wireSet = f.wireSet;
    rec.wireId = f.wireId;
    rec.wireSender = f.wireSender;
    rec.wireReceiver = f.wireReceiver;
    rec.token = f.token;
    rec.payload = f.payload;
    if (auto why = checkFrame(f)) {
        rec.reject = *why;
        record(std::move(rec));
        return {};
    }
    rec.accepted = true;
    // Cleared first so the refusal recorded belongs to this frame alone.
    refusal_.clear();
    auto replies = respond(f, rec);
    rec.refusal = std::move(refusal_);
    record(std::move(rec));
    return replies;
}

std::optional<std::string> Camera::checkFrame(const HostFrame& f) {
    if (!isCameraNode(f.wireReceiver, v3())) return "addressed to no node of the camera";
    // Each command is handled by one node; the same command addressed to another node reaches nobody.
    if (const auto known = commandAt(WireKey{f.wireSet, f.wireId}, v3());
        known && f.wireReceiver != wireNode(ownerNode(*known), v3()))
        return "addressed to a node that does not own the command";
    // Token rules apply only to V3 frames on the network link; other frames pass once their node
    // is right.
    if (!v3() || link_ != Link::Network) return std::nullopt;
    if (f.tokenItemMalformed) return "token item of wrong length";
    if (!f.token) return "no token";
    // The host announces its token with the route registration; before that the first frame's token counts.
    const auto command = commandAt(WireKey{f.wireSet, f.wireId}, true);
    // A route registration always replaces the token; before any registration, the first token
    // seen is adopted.
    if (command == Command::RouteRegister || !token_) {
        token_ = f.token;
        return std::nullopt;
    }
    if (*f.token != *token_) return "token mismatch";
    return std::nullopt;
}

std::vector<std::vector<uint8_t>> Camera::respond(const HostFrame& f, const ReceivedFrame& rec) {
    const std::pair<int, int> key{f.wireSet, f.wireId};
    // An ignored command gets no reply, though the frame is still recorded as accepted.
    if (faults_.ignore.count(key)) return {};
    // A shell message: the main system runs its text and never answers.
    if (commandAt(WireKey{f.wireSet, f.wireId}, v3()) == Command::ShellCommand && !f.payload.empty() &&
        f.payload[0] == kShellMessageMarker) {
        const auto* text = reinterpret_cast<const char*>(f.payload.data() + 1);
        // strnlen stops at the payload's end when the text has no terminating zero; a payload of
        // marker, 'l', 's' yields "ls".
        pendingShell_.emplace_back(text, strnlen(text, f.payload.size() - 1));
        return {};
    }
    std::vector<std::vector<uint8_t>> replies;
    if (f.frameType == 0) {
        std::optional<Answer> answer = answerRequest(f);
        // A generic refusal is recorded only when the answer path set no more specific one.
        if (answer && answer->error && refusal_.empty()) refusal_ = "refused request";
        // This fault answers with an empty error answer even where the camera would have stayed
        // silent.
        if (faults_.errorBit.count(key)) answer = Answer{{}, true};
        // A V2 frame has no error bit: such a camera stays silent instead.
        if (answer && !(answer->error && !v3())) {
            CameraFrame out;
            out.frameType = 2;
            out.seq = f.seq;
            out.wireSet = f.wireSet;
            out.wireId = f.wireId;
            // The reply comes from the node the host addressed and echoes its sequence number and
            // command.
            out.senderByte = f.receiverByte;
            out.receiverByte = static_cast<uint8_t>(hostNode());
            out.error = answer->error;
            out.payload = std::move(answer->payload);
            replies.push_back(buildFrame(std::move(out)));
        }
    } else if (f.frameType == 1) {
        handleOneWay(f, replies);
    }
    // Faults apply to every reply, heartbeats included.
    applyReplyFaults(rec, replies);
    return replies;
}

std::optional<Camera::Answer> Camera::answerRequest(const HostFrame& f) {
    const WireKey key{f.wireSet, f.wireId};
    const auto command = commandAt(key, v3());
    // A setter sent as a request is stored and acknowledged; one the camera refuses gets the error bit.
    if (command && !payloadLengthFits(*command, f.payload)) {
        refusal_ = "payload length";
        return Answer{{}, true};
    }
    if (command && !fileServiceTakes(*command, f.payload)) {
        refusal_ = "refused setting";
        return Answer{{}, true};
    }
    if (command && (isPairedSetter(*command) || isAiSystemSetting(*command))) {
        if (!applyAiSystemSetting(*command, f.payload)) {
            refusal_ = "refused setting";
            return Answer{{}, true};
        }
        settings_.set(key, f.payload);
        return Answer{};
    }
    // A value stored under the request's own key takes precedence over every answer below.
    if (auto preloaded = settings_.get(key)) return Answer{std::move(*preloaded)};
    if (!command) {
        // An unknown command in a set that is not fully known gets no reply; in a complete set it
        // gets the error bit.
        if (!setIsComplete(key.set, v3())) return std::nullopt;
        refusal_ = "unknown command";
        return Answer{{}, true};
    }
    // A getter answers with what its paired setter last stored, converted when the pair has a
    // converter, e.g. a stored setter payload read back through the pair.
    if (const SettingPair* pair = pairForGetter(*command)) {
        if (const auto setterKey = wireKey(pair->setter, v3())) {
            if (auto stored = settings_.get(*setterKey))
                return Answer{pair->convert ? pair->convert(*stored) : std::move(*stored)};
        }
    }
    return builtInAnswer(*command, f);
}

std::optional<Camera::Answer> Camera::builtInAnswer(Command command, const HostFrame& f) {
    switch (command) {
    case Command::DevVersion:
        return Answer{u32Payload(runningVersion_.value_or(cfg_.firmwareVersion))};
    case Command::DevUuid:
        return Answer{std::vector<uint8_t>(cfg_.uuid.begin(), cfg_.uuid.end())};
    case Command::DevInfo:
        return Answer{devInfoAnswer()};
    case Command::DevSerial:
        return Answer{std::vector<uint8_t>(cfg_.serial.begin(), cfg_.serial.end())};
    case Command::UgProgramVer:
        return Answer{u32Payload(cfg_.ugProgramVer)};
    case Command::RouteRegister:
        return registerRoute(f);
    case Command::EventQuery:
        return answerEventQuery();
    case Command::ImageParamRanges:
        return Answer{imageRangesPayload(cfg_.imageRanges)};
    case Command::WdrList:
        // When the configured modes cannot be encoded, no answer is sent.
        if (auto bytes = encodeWdrList(cfg_.wdrModes)) return Answer{std::move(*bytes)};
        return std::nullopt;
    case Command::WhiteBalanceList:
        if (auto bytes = encodeWhiteBalanceList(cfg_.whiteBalance)) return Answer{std::move(*bytes)};
        return std::nullopt;
    case Command::WifiModeGet:
        return Answer{{cfg_.wifiMode}};
    case Command::ApStatusGet:
        return Answer{apStatusBlock(cfg_.apStatus)};
    case Command::DeviceNameGet:
        return Answer{deviceNameBlock(cfg_.deviceName)};
    case Command::ExposureAbsoluteGet:
        return Answer{exposureAbsolutePayload(cfg_.exposureMode, cfg_.exposureDenominator)};
    case Command::ExposureRangeGet:
        return Answer{exposureRangePayload(cfg_.exposureRange)};
    case Command::ZoomGet:
        return Answer{zoomBlock(cfg_.zoomMin, cfg_.zoomMax, currentZoom())};
    case Command::AudioSourceGet:
        return Answer{{cfg_.audioSources.begin(), cfg_.audioSources.end()}};
    case Command::HdmiInfoGet:
        return Answer{{cfg_.hdmiInfo.begin(), cfg_.hdmiInfo.end()}};
    case Command::ScheduledSleepGet:
        return Answer{{cfg_.scheduledSleep.begin(), cfg_.scheduledSleep.end()}};
    case Command::ScheduledResumeGet:
        return Answer{{cfg_.scheduledResume.begin(), cfg_.scheduledResume.end()}};
    case Command::SystemTimeGet:
        return Answer{systemTimePayload(cfg_.systemTime)};
    default:
        // Commands with no built-in answer here go to the AI system's answers.
        return aiSystemAnswer(command, f);
    }
}

bool Camera::payloadLengthFits(Command command, const std::vector<uint8_t>& payload) const {
    const auto length = setterPayloadLength(command, v3());
    // The oldest protocol has numbers for a few setters only; the table gives 0 for the rest.
    if (!length || (!v3() && !wireKey(command, false))) return true;
    return payload.size() == *length;
}

int32_t Camera::currentZoom() const {
    // The absolute zoom carries the speed first and the position second.
    const auto key = wireKey(Command::ZoomWithSpeedAbsoluteSet, v3());
    const auto set = key ? settings_.get(*key) : std::nullopt;
    // Until an absolute zoom with at least 8 bytes is stored, the configured position answers;
    // otherwise bytes 4 to 7 are read as the position.
    if (!set || set->size() < 8) return cfg_.zoomCurrent;
    return static_cast<int32_t>(korvel::getLe32(&(*set)[4]));
}

std::optional<Camera::Answer> Camera::registerRoute(const HostFrame& f) {
    const std::vector<uint8_t>& p = f.payload;
    // The host's node, then 1, 0, then where it listens; a camera cannot route to any other address.
    const bool valid = p.size() == 9 && p[0] == wireNode(Node::HostNetwork, true) && p[1] == 1 && p[2] == 0 &&
                       endpointMatches(p, 3, currentSource_);
    // Registration always answers; only an invalid payload sets the error bit.
    return Answer{{}, !valid};
}

bool Camera::validKeepAlive(const HostFrame& f) const {
    const std::vector<uint8_t>& p = f.payload;
    // Eight bytes: 1, 0, the address at 2 and the port at 6.
    return p.size() == 8 && p[0] == 1 && p[1] == 0 && endpointMatches(p, 2, currentSource_);
}

void Camera::handleOneWay(const HostFrame& f, std::vector<std::vector<uint8_t>>& replies) {
    const WireKey key{f.wireSet, f.wireId};
    const auto command = commandAt(key, v3());
    // A setting the camera refuses is neither applied nor stored.
    if (!command && setIsComplete(key.set, v3())) {
        refusal_ = "unknown command";
        return;
    }
    // A query sent without asking for its answer: nothing to do, nothing to keep.
    if (command && setIsComplete(key.set, v3()) && !isAiSystemSetting(*command) &&
        !isPairedSetter(*command) && !setterPayloadLength(*command, v3())) {
        refusal_ = "not a setting";
        return;
    }
    if (command && !payloadLengthFits(*command, f.payload)) {
        refusal_ = "payload length";
        return;
    }
    // The AI system is asked first; when it refuses, the file service is not consulted.
    if (command && (!applyAiSystemSetting(*command, f.payload) || !fileServiceTakes(*command, f.payload))) {
        refusal_ = "refused setting";
        return;
    }
    settings_.set(key, f.payload);
    // A heartbeat answers only a valid keep-alive, and only while the stopHeartbeat fault is off.
    if (command == Command::RouteKeepAlive && validKeepAlive(f) && !faults_.stopHeartbeat) {
        if (const auto heartbeat = wireKey(Command::RouteHeartbeat, v3()))
            replies.push_back(oneWayFrame(*heartbeat, f.receiverByte, {}));
    }
}

int Camera::hostNode() const {
    return wireNode(link_ == Link::Network ? Node::HostNetwork : Node::HostUsb, v3());
}

std::vector<uint8_t> Camera::buildFrame(CameraFrame frame) const {
    // V2 frames take the configured header CRC choice and carry no token.
    if (!v3()) return buildV2(frame, cfg_.v2HeaderCrc8);
    // Frames to the network host carry its token as a type-3 extension.
    if (link_ == Link::Network) frame.token = token_;
    return buildV3(frame);
}

std::vector<uint8_t> Camera::oneWayFrame(WireKey key, uint8_t senderByte,
                                         const std::vector<uint8_t>& payload) {
    CameraFrame out;
    out.frameType = 1;
    // Each one-way frame the camera starts takes the next sequence number; answers instead echo
    // the host's.
    out.seq = nextSeq_++;
    out.wireSet = key.set;
    out.wireId = key.id;
    out.senderByte = senderByte;
    out.receiverByte = static_cast<uint8_t>(hostNode());
    out.payload = payload;
    return buildFrame(std::move(out));
}

void Camera::applyReplyFaults(const ReceivedFrame& rec, std::vector<std::vector<uint8_t>>& replies) {
    if (replies.empty()) return;
    // The dropAnswersTo predicate drops every reply to a matching frame at once.
    if (faults_.dropAnswersTo && faults_.dropAnswersTo(rec)) {
        replies.clear();
        return;
    }
    std::vector<std::vector<uint8_t>> out;
    for (auto& reply : replies) {
        // dropAnswers counts down one reply at a time, across frames, until it reaches zero.
        if (faults_.dropAnswers > 0) {
            --faults_.dropAnswers;
            continue;
        }
        // Flipping the last byte breaks the frame's checksum while keeping its length.
        if (faults_.corruptAnswers) reply.back() ^= 0xFF;
        out.push_back(reply);
        if (faults_.duplicateAnswers) out.push_back(reply);
    }
    replies = std::move(out);
}

// ---- outbox ---------------------------------------------------------------------------------------------

void Camera::enqueue(std::vector<std::vector<uint8_t>> frames, korvel::Clock::duration delay, bool replies) {
    if (frames.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = korvel::Clock::now();
        const auto due = now + delay;
        // Frames held back by the reorder fault wait behind what comes now and leave right after it.
        const auto firstHeld =
            std::find_if(outbox_.begin(), outbox_.end(), [](const Outgoing& o) { return o.held; });
        const auto heldIndex = firstHeld - outbox_.begin();
        std::vector<Outgoing> fresh;
        std::vector<Outgoing> nowHeld;
        for (auto& frame : frames) {
            if (replies && faults_.reorderAnswers > 0) {
                --faults_.reorderAnswers;
                // A held frame waits at least reorderHold, or longer when the answer delay is
                // larger.
                nowHeld.push_back(Outgoing{std::max(due, now + faults_.reorderHold), std::move(frame), true});
            } else {
                fresh.push_back(Outgoing{due, std::move(frame)});
            }
        }
        outbox_.insert(outbox_.begin() + heldIndex, std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
        if (!fresh.empty()) {
            for (auto it = outbox_.begin() + heldIndex + static_cast<long>(fresh.size()); it != outbox_.end();
                 ++it) {
                if (!it->held) continue;
                it->held = false;
                it->due = due;
            }
        }
        // Frames held now go to the end, behind everything already queued.
        for (auto& o : nowHeld)
            outbox_.push_back(std::move(o));
    }
    // The listener is called under listenerMutex_ only, so it may call into the camera but not set
    // or clear the listener itself.
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (outboxListener_) outboxListener_();
}

std::optional<std::vector<uint8_t>> Camera::takeDueLocked() {
    const auto now = korvel::Clock::now();
    // The first due frame in outbox order leaves, not the one with the earliest due time.
    const auto it =
        std::find_if(outbox_.begin(), outbox_.end(), [&](const Outgoing& o) { return o.due <= now; });
    if (it == outbox_.end()) return std::nullopt;
    std::vector<uint8_t> bytes = std::move(it->bytes);
    outbox_.erase(it);
    return bytes;
}

std::optional<std::vector<uint8_t>> Camera::takeFrameForHost() {
    std::lock_guard<std::mutex> lock(mutex_);
    return takeDueLocked();
}

std::optional<korvel::Clock::time_point> Camera::nextFrameDue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (outbox_.empty()) return std::nullopt;
    // The earliest due time across every frame, held ones included.
    return std::min_element(outbox_.begin(), outbox_.end(),
                            [](const Outgoing& a, const Outgoing& b) { return a.due < b.due; })
        ->due;
}

void Camera::setOutboxListener(std::function<void()> listener) {
    setOutboxListener(std::move(listener), nullptr);
}

void Camera::setOutboxListener(std::function<void()> listener, const void* owner) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    outboxListener_ = std::move(listener);
    outboxListenerOwner_ = owner;
}

void Camera::clearOutboxListener(const void* owner) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    // Only the owner that set the listener can clear it, so a stale owner cannot remove another's
    // listener.
    if (outboxListenerOwner_ != owner) return;
    outboxListener_ = nullptr;
    outboxListenerOwner_ = nullptr;
}

std::optional<HostEndpoint> Camera::hostEndpoint() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSource_;
}

std::optional<FrameToken> Camera::hostToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return token_;
}

// ---- records and test state -----------------------------------------------------------------------------

void Camera::record(ReceivedFrame frame) {
    received_.push_back(std::move(frame));
    // Past the limit the oldest record is dropped.
    if (received_.size() > kRecordLimit) received_.pop_front();
}

std::vector<ReceivedFrame> Camera::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {received_.begin(), received_.end()};
}

bool Camera::waitForFrame(const std::function<bool(const ReceivedFrame&)>& pred,
                          std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also matches frames recorded before this call; clearRecords resets that.
    return korvel::Clock::waitUntil(changed_, lock, korvel::Clock::now() + timeout,
                                    [&] { return std::any_of(received_.begin(), received_.end(), pred); });
}

std::vector<XuTransfer> Camera::xuTransfers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {xuTransfers_.begin(), xuTransfers_.end()};
}

void Camera::clearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    xuTransfers_.clear();
}

const Faults Camera::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void Camera::setFaults(Faults faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = std::move(faults);
}

void Camera::editFaults(const std::function<void(Faults&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The edit runs under mutex_, so it must not call back into the camera.
    edit(faults_);
}

const StatusBlock Camera::statusBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void Camera::setStatusBlock(const StatusBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = block;
}

void Camera::editStatusBlock(const std::function<void(StatusBlock&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    edit(status_);
}

} // namespace camsim
