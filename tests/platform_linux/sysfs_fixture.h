#pragma once
// Builds a tree in a fresh temporary directory that looks like the parts of /sys (and /dev) the backend
// reads: USB devices with their interfaces, video4linux nodes and sound cards, linked from class/ as the
// kernel does.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

class SysfsFixture {
public:
    SysfsFixture();
    ~SysfsFixture();
    SysfsFixture(const SysfsFixture&) = delete;
    SysfsFixture& operator=(const SysfsFixture&) = delete;

    std::filesystem::path sysRoot() const { return root_ / "sys"; }
    std::filesystem::path devRoot() const { return root_ / "dev"; }

    // A USB device on a port such as "1-2.3" (bus 1); `product` empty writes no product file.
    std::filesystem::path addUsbDevice(const std::string& port, uint16_t vendorId, uint16_t productId,
                                       const std::string& product,
                                       const std::vector<uint8_t>& descriptors = {});
    // A video node on interface `interfaceNumber` of the USB device, with its index among that interface's
    // nodes.
    void addUsbVideoNode(const std::filesystem::path& usbDevice, int interfaceNumber, int number, int index,
                         const std::string& cardName);
    // A video node whose parent is not a USB interface (e.g. "vivid.0" on the platform bus).
    void addPlatformVideoNode(const std::string& parentName, int number, const std::string& cardName);
    // A sound card on interface `interfaceNumber` with the PCM entries given ("pcmC1D0c", "pcmC1D0p").
    void addSoundCard(const std::filesystem::path& usbDevice, int interfaceNumber, int card,
                      const std::string& id, const std::vector<std::string>& pcms);
    void removeVideoNode(int number);

    static void writeFile(const std::filesystem::path& file, const std::string& text);

private:
    std::filesystem::path interfaceDir(const std::filesystem::path& usbDevice, int interfaceNumber);
    void addVideoNode(const std::filesystem::path& parent, int number, int index,
                      const std::string& cardName);

    std::filesystem::path root_;
};

} // namespace korvel::test
