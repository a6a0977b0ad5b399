/*
 * Implements the public Devices singleton as a thin front over DevicesPrivate. get builds it on
 * first use, and create sets the frame token, starts the registry threads and registers an exit
 * handler that deletes the instance. Every query and setting forwards to the device list, the
 * notifier or the private object.
 */
#include "korvel/Devices.h"

#include <cstdlib>

#include "korvel/log/log.h"
#include "korvel/registry/devices_private.h"
#include "korvel/registry/frame_token_seed.h"

using korvel::DevicesPrivate;

namespace {
Devices* g_instance = nullptr;
} // namespace

Devices& Devices::get() {
    // A throwing create() leaves the static uninitialised, so the next call tries again.
    static Devices* const instance = create();
    return *instance;
}

Devices* Devices::create() {
    // The token is in place before any device can be opened.
    korvel::generateFrameToken();
    // Held in a unique_ptr until start() returns, so a throw from start() frees the private
    // object, whose threads start() has already stopped.
    auto d = std::make_unique<DevicesPrivate>();
    d->start();
    g_instance = new Devices(d.release());
    // Registered only once the instance exists; destroyAtExit sets g_instance back to nullptr
    // after deleting it.
    std::atexit(&Devices::destroyAtExit);
    return g_instance;
}

void Devices::destroyAtExit() {
    delete g_instance;
    g_instance = nullptr;
}

Devices::Devices(DevicesPrivate* d) : d_ptr(d) {
    d_ptr->q = this;
}

Devices::~Devices() {
    KLOGI("start to destroy devices object");
    // Stops the threads and closes every device before the private part is deleted; after an
    // earlier Devices::close, threads that have already ended are not waited for again.
    d_ptr->close();
    KLOGI("destroy devices object successfully");
    delete d_ptr;
}

std::list<std::shared_ptr<Device>> Devices::getDevList() {
    return d_func()->devices.snapshot();
}

uint64_t Devices::getDevNum() {
    return d_func()->devices.size();
}

std::shared_ptr<Device> Devices::getDevByName(const std::string& name) {
    return d_func()->devices.byName(name);
}

std::shared_ptr<Device> Devices::getDevBySn(const std::string& sn) {
    return d_func()->devices.bySn(sn);
}

std::shared_ptr<Device> Devices::getDevByUuid(const std::array<unsigned char, 24>& uuid) {
    return d_func()->devices.byUuid(uuid);
}

bool Devices::containDev(const std::array<unsigned char, 24>& uuid) {
    return d_func()->devices.byUuid(uuid) != nullptr;
}

void Devices::setDevChangedCallback(DevChangedCallback fn, void* user) {
    d_func()->notifier.setCallback(std::move(fn), user);
}

void Devices::setEnableMdnsScan(bool enable) {
    // Stored atomically and read by the next scan request.
    d_func()->mdnsScanEnabled = enable;
}

void Devices::setNetDevHeartbeatInterval(int ms) {
    d_func()->setHeartbeatIntervalMs(ms);
}

void Devices::setKiteAirWhiteList(std::list<std::string> list) {
    d_func()->setWhiteList(std::move(list));
}

int Devices::addNetworkCamera(const std::string& address) {
    return d_func()->addNetworkCamera(address);
}

int Devices::startNetworkScanImmediately() {
    return d_func()->requestNetworkScan();
}

void Devices::close() {
    d_func()->close();
}

void Devices::setUgSn(const std::string& sn) {
    d_func()->notifier.setUpgradeSn(sn);
}
