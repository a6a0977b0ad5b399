/*
 * Builds a temporary directory tree shaped like the parts of sysfs and /dev the backend reads, and
 * deletes it when the fixture is destroyed. USB devices sit under a fixed PCI path by bus and
 * port, and each interface gets a "port:1.N" directory. Video nodes and sound cards are placed
 * under an interface or platform parent with a relative "device" link back to it. Each also gets a
 * relative entry under class/video4linux or class/sound pointing at its directory. Nodes and cards
 * added to the same interface share its directory, which is created on first use.
 */
#include "sysfs_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace korvel::test {

namespace fs = std::filesystem;

namespace {
std::string hex(unsigned value, int digits) {
    char text[16];
    // %0*x pads to the given number of lower-case hex digits: 0x3564 with 4 gives "3564", and
    // interface 3 with 2 gives "03".
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}
} // namespace

SysfsFixture::SysfsFixture() {
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a mutable string passed
    // through data().
    std::string pattern = (fs::temp_directory_path() / "korvel-sysfs-XXXXXX").string();
    // Throwing here means root_ is never set to a directory that was not created.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(sysRoot() / "class" / "video4linux");
    fs::create_directories(sysRoot() / "class" / "sound");
    fs::create_directories(devRoot());
}

SysfsFixture::~SysfsFixture() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(root_, ec);
}

void SysfsFixture::writeFile(const fs::path& file, const std::string& text) {
    // Parents are created first, so callers can write into directories that do not exist yet.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

fs::path SysfsFixture::addUsbDevice(const std::string& port, uint16_t vendorId, uint16_t productId,
                                    const std::string& product, const std::vector<uint8_t>& descriptors) {
    // The bus is the text before the first '-': "1-2.3" gives bus 1 and the directory usb1.
    const std::string bus = port.substr(0, port.find('-'));
    const fs::path dir = sysRoot() / "devices" / "pci0000:00" / "0000:00:14.0" / ("usb" + bus) / port;
    fs::create_directories(dir);
    writeFile(dir / "idVendor", hex(vendorId, 4) + "\n");
    writeFile(dir / "idProduct", hex(productId, 4) + "\n");
    // With an empty product no file is written, which lets the card name stand in for the friendly
    // name.
    if (!product.empty()) writeFile(dir / "product", product + "\n");
    // descriptors is written even when empty, the default.
    writeFile(dir / "descriptors", std::string(descriptors.begin(), descriptors.end()));
    return dir;
}

fs::path SysfsFixture::interfaceDir(const fs::path& usbDevice, int interfaceNumber) {
    const fs::path dir =
        usbDevice / (usbDevice.filename().string() + ":1." + std::to_string(interfaceNumber));
    // An existing interface directory is reused, so only the first call for that interface writes
    // bInterfaceNumber.
    if (!fs::exists(dir))
        writeFile(dir / "bInterfaceNumber", hex(static_cast<unsigned>(interfaceNumber), 2) + "\n");
    return dir;
}

void SysfsFixture::addVideoNode(const fs::path& parent, int number, int index, const std::string& cardName) {
    const std::string name = "video" + std::to_string(number);
    const fs::path dir = parent / "video4linux" / name;
    writeFile(dir / "name", cardName + "\n");
    writeFile(dir / "index", std::to_string(index) + "\n");
    // relative(parent, dir) is the path from the node's directory to its parent, so the link
    // placed in dir resolves back to the parent.
    fs::create_directory_symlink(fs::relative(parent, dir), dir / "device");
    // This gives class/video4linux/videoN as the entry for each node, pointing at its directory.
    fs::create_directory_symlink(fs::relative(dir, sysRoot() / "class" / "video4linux"),
                                 sysRoot() / "class" / "video4linux" / name);
}

void SysfsFixture::addUsbVideoNode(const fs::path& usbDevice, int interfaceNumber, int number, int index,
                                   const std::string& cardName) {
    addVideoNode(interfaceDir(usbDevice, interfaceNumber), number, index, cardName);
}

void SysfsFixture::addPlatformVideoNode(const std::string& parentName, int number,
                                        const std::string& cardName) {
    const fs::path parent = sysRoot() / "devices" / "platform" / parentName;
    fs::create_directories(parent);
    // Platform nodes always get index 0.
    addVideoNode(parent, number, 0, cardName);
}

void SysfsFixture::addSoundCard(const fs::path& usbDevice, int interfaceNumber, int card,
                                const std::string& id, const std::vector<std::string>& pcms) {
    const fs::path parent = interfaceDir(usbDevice, interfaceNumber);
    const std::string name = "card" + std::to_string(card);
    const fs::path dir = parent / "sound" / name;
    writeFile(dir / "id", id + "\n");
    writeFile(dir / "number", std::to_string(card) + "\n");
    // PCM entries are empty directories; only their names are written.
    for (const auto& pcm : pcms)
        fs::create_directories(dir / pcm);
    fs::create_directory_symlink(fs::relative(parent, dir), dir / "device");
    fs::create_directory_symlink(fs::relative(dir, sysRoot() / "class" / "sound"),
                                 sysRoot() / "class" / "sound" / name);
}

void SysfsFixture::removeVideoNode(int number) {
    const fs::path link = sysRoot() / "class" / "video4linux" / ("video" + std::to_string(number));
    // The class link is resolved before it is removed, so the node directory can be deleted too
    // while the interface and device stay behind; canonical throws if no such node was added.
    const fs::path target = fs::canonical(link);
    fs::remove(link);
    fs::remove_all(target);
}

} // namespace korvel::test
