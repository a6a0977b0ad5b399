/*
 * Public face of an upgrade task: setters store into the private part, and start runs the task on
 * its worker thread. The constructor looks the camera up by serial number and marks that serial as
 * the one being upgraded in the registry. The destructor joins the worker, clears the mark and
 * lifts the upgrade pause on whatever camera now has that serial.
 */
#include "korvel/DevUpgrade.h"

#include "korvel/Devices.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/upgrade_flows.h"

using korvel::DevUpgradePrivate;

DevUpgrade::DevUpgrade(const std::string& sn, DevUgTaskType type, const std::string& fwFile)
    : d_ptr(new DevUpgradePrivate(this)) {
    DevUpgradePrivate* d = d_func();
    d->fwFile = fwFile;
    d->sn = sn;
    d->taskType = type;
    // Without a camera the task keeps its settings but holds nothing, and the registry mark is not
    // set.
    std::shared_ptr<Device> dev = Devices::get().getDevBySn(sn);
    if (!dev) {
        KLOGE("no matched device: sn = %s", sn.c_str());
        return;
    }
    d->holdDevice(std::move(dev));
    Devices::get().setUgSn(sn);
}

DevUpgrade::~DevUpgrade() {
    DevUpgradePrivate* d = d_func();
    // Joined before anything is released, since the worker uses the private part until it returns.
    if (d->worker.joinable()) d->worker.join();
    d->releaseDevice();
    Devices::get().setUgSn("");
    // Looked up again because the task may have released the camera across reboots; the pause is
    // cleared on the camera now registered under this serial.
    if (std::shared_ptr<Device> dev = Devices::get().getDevBySn(d->sn)) {
        d->holdDevice(std::move(dev));
        d->setUpgradePause(false);
        d->releaseDevice();
    }
    delete d_ptr;
}

DevUpgrade& DevUpgrade::operator=(const DevUpgrade& other) {
    if (this == &other) return *this;
    DevUpgradePrivate* d = d_func();
    const DevUpgradePrivate* o = other.d_func();
    // A running worker owns its context; copying under it would race.
    if (d->worker.joinable() || o->worker.joinable()) {
        KLOGE("cannot assign an upgrade task while one is running");
        return *this;
    }
    // The other task's camera is shared, not looked up again.
    d->holdDevice(o->device);
    d->fwDir = o->fwDir;
    d->patchDir = o->patchDir;
    d->logDir = o->logDir;
    d->fwFile = o->fwFile;
    d->sn = o->sn;
    d->taskType = o->taskType;
    d->upgradeType = o->upgradeType;
    d->progress = o->progress;
    // Taken under the other task's lock, so a callback swap there cannot tear the pair.
    d->copyProgressCallbackFrom(*o);
    return *this;
}

void DevUpgrade::setFwDir(const std::string& dir) {
    d_func()->fwDir = korvel::withTrailingSlash(dir);
}

void DevUpgrade::setLogDir(const std::string& dir) {
    d_func()->logDir = korvel::withTrailingSlash(dir);
}

void DevUpgrade::setUgPatchDir(const std::string& dir) {
    d_func()->patchDir = korvel::withTrailingSlash(dir);
}

void DevUpgrade::setTaskType(DevUgTaskType type) {
    d_func()->taskType = type;
}

void DevUpgrade::setUpgradeType(DevUgType type) {
    d_func()->upgradeType = type;
}

void DevUpgrade::setUgProgressCallback(DevUgProgressCallback fn, void* user) {
    d_func()->setProgressCallback(std::move(fn), user);
}

void DevUpgrade::start() {
    DevUpgradePrivate* d = d_func();
    // A second start while the worker runs is ignored.
    if (d->worker.joinable()) return;
    // The lambda keeps a raw pointer to the private part; it stays valid because the destructor
    // joins before deleting it.
    if (!d->worker.start(korvel::kUpgradeWorkerStackSize, [d] { korvel::runUpgradeTask(*d); })) {
        KLOGE("cannot start the upgrade task");
        // -3 with no error class reports that the task never ran; the stored progress is left
        // unchanged, since p is negative.
        d->callback(-3, DevUgErrNone);
    }
}
