/*
 * Builds a gzip-compressed ustar archive entirely in memory. packTarGz gathers the source and, for
 * a directory, every directory and regular file below it, then sorts them. It streams each item
 * through writeEntry into a libarchive writer whose output callback appends to a byte vector. Any
 * iteration, read or libarchive failure makes the whole result empty.
 */
#include "sim/log_archive.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <iterator>
#include <memory>

namespace camsim {
namespace {

namespace fs = std::filesystem;

struct ArchiveCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// This is libarchive's write callback: it appends each chunk to the vector passed as client data
// and reports the full length as written.
la_ssize_t appendTo(archive*, void* client, const void* buffer, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(client);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    out->insert(out->end(), bytes, bytes + length);
    return static_cast<la_ssize_t>(length);
}

// A file is read fully into memory before its header is written, so the entry size is known. The
// modification time falls back to 0 when it cannot be read. Directories get mode 0755 and no data,
// files get 0644, and an empty file writes only its header.
bool writeEntry(archive* a, const std::string& name, const fs::path& host, bool directory) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    std::error_code ec;
    const auto mtime = fs::last_write_time(host, ec);
    const auto seconds = ec ? 0
                            : std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                                  .count();
    archive_entry_set_mtime(entry.get(), seconds, 0);
    if (directory) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        return archive_write_header(a, entry.get()) == ARCHIVE_OK;
    }
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    const std::vector<char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK) return false;
    return content.empty() ||
           archive_write_data(a, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
}

} // namespace

std::optional<std::vector<uint8_t>> packTarGz(const fs::path& hostPath, const std::string& cameraPath,
                                              const std::vector<std::string>& skip) {
    std::error_code ec;
    if (!fs::exists(hostPath, ec) || cameraPath.empty() || cameraPath[0] != '/') return std::nullopt;
    // Entry names drop the leading slash: "/log" gives "log", and a child ai/LogFac0.txt gives
    // "log/ai/LogFac0.txt".
    const std::string top = cameraPath.substr(1);

    // Entries in a stable order: the directory, then what it holds, depth first by name.
    struct Item {
        std::string name;
        std::string camera;
        fs::path host;
        bool directory;
    };
    std::vector<Item> items;
    const bool directory = fs::is_directory(hostPath, ec);
    items.push_back({top, cameraPath, hostPath, directory});
    if (directory) {
        for (auto it = fs::recursive_directory_iterator(hostPath, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            const std::string rel = fs::relative(it->path(), hostPath, ec).generic_string();
            const bool isDir = it->is_directory(ec);
            // Entries that are neither directories nor regular files are left out.
            if (!isDir && !it->is_regular_file(ec)) continue;
            items.push_back({top + "/" + rel, cameraPath + "/" + rel, it->path(), isDir});
        }
        if (ec) return std::nullopt;
        // Sorting starts after the first item so the source itself stays the first entry. Plain
        // name order still places each directory before its contents, because its name is their
        // prefix.
        std::sort(items.begin() + 1, items.end(),
                  [](const Item& a, const Item& b) { return a.name < b.name; });
    }

    std::vector<uint8_t> out;
    std::unique_ptr<archive, ArchiveCloser> a(archive_write_new());
    // A bytes-in-last-block value of 1 stops libarchive from padding the final block, so the
    // output ends where the archive data ends.
    if (!a || archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_ustar(a.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open(a.get(), &out, nullptr, appendTo, nullptr) != ARCHIVE_OK)
        return std::nullopt;
    for (const Item& item : items) {
        // skip is matched against whole camera paths, one entry at a time. Listing a directory
        // leaves out only its own entry, not the files below it.
        if (std::find(skip.begin(), skip.end(), item.camera) != skip.end()) continue;
        if (!writeEntry(a.get(), item.directory ? item.name + "/" : item.name, item.host, item.directory))
            return std::nullopt;
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK) return std::nullopt;
    return out;
}

} // namespace camsim
