/*
 * Reads a gzip-compressed tar file through libarchive into a map from entry path to full content.
 * It returns nullopt if opening fails, if any data read fails, if header reading stops short of
 * end-of-archive, or if the filter used was not gzip. The unique_ptr deleter frees the archive
 * handle on every return.
 */
#include "sim_support/tar_gz_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace korvel::test {
namespace {
struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
} // namespace

std::optional<std::map<std::string, std::vector<uint8_t>>> readTarGz(const std::string& path) {
    std::unique_ptr<archive, ReadFree> a(archive_read_new());
    if (!a || archive_read_support_filter_gzip(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
        archive_read_open_filename(a.get(), path.c_str(), 16384) != ARCHIVE_OK)
        return std::nullopt;
    std::map<std::string, std::vector<uint8_t>> entries;
    archive_entry* entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        // A second entry with an existing path appends to that path's content instead of replacing
        // it.
        std::vector<uint8_t>& content = entries[archive_entry_pathname(entry)];
        uint8_t buffer[8192];
        la_ssize_t n;
        while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0)
            content.insert(content.end(), buffer, buffer + n);
        // A failed data read discards every entry read so far.
        if (n < 0) return std::nullopt;
    }
    // Only gzip over tar counts: another filter or format would have been refused on open.
    if (rc != ARCHIVE_EOF || archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) return std::nullopt;
    return entries;
}

} // namespace korvel::test
