#include "hymnal/hymnal_reading.h"

#include <algorithm>
#include <vector>

#include "files/data_file.h"
#include "files/errors.h"
#include "files/file_io.h"
#include "files/open_close.h"
#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "platform/dos_files.h"
#include "platform/name_case.h"

namespace cantidex::hymnal {

namespace {

// Records read in one transfer: large enough that the system calls cost
// little beside the matching, small enough to stay in the cache.
constexpr std::uint32_t recordsPerTransfer = 256;

// Opens as verify does, to look only: nothing is replayed, cleared or set
// aside, every file is opened for reading only, beside a program or tool
// that writes the hymnal, and the opening holds the shared change lock
// until the file is closed, so the reading sees whole changes only. Without
// a usable key file only the data file is opened, which is all that reading
// in record order needs.
std::uint16_t openToLook(files::FileControlBlock& file) {
    file.inspectOnly = true;
    for (auto& key : file.keys) key.lenientHeader = true;
    const std::uint16_t code = files::OPEN(file);
    if (code == 0 || code == files::errFileOpenedReadOnly) return 0;
    if (code == files::errKeyFileMustBeRebuilt || code == files::errInvalidKeyFile)
        return files::openFile(file, files::OpenKind::rebuild);
    return code;
}

// Reads slots of the data file, from the first one named, into the
// transfer, as the journal's whole entries leave them; the bytes read.
std::size_t readSlots(const files::FileControlBlock& file, std::uint32_t first, std::span<std::uint8_t> transfer) {
    return files::readThroughJournal(file, files::recordPosition(file, first), transfer);
}

void visitSlots(const files::FileControlBlock& file, const HymnVisit& visit) {
    const std::uint64_t length = files::dataFileLength(file);
    const std::uint64_t room = length > file.header.firstRecordOffset ? length - file.header.firstRecordOffset : 0;
    // Only the slots the file holds in full, however many the header counts.
    const auto slots = static_cast<std::uint32_t>(std::min<std::uint64_t>(file.header.recordSlots, room / file.header.recordLength));
    std::vector<std::uint8_t> buffer(std::size_t{recordsPerTransfer} * file.header.recordLength);
    for (std::uint32_t first = 1; first <= slots; first += recordsPerTransfer) {
        const std::uint32_t count = std::min(recordsPerTransfer, slots - first + 1);
        const std::span<std::uint8_t> transfer(buffer.data(), std::size_t{count} * file.header.recordLength);
        const std::size_t got = readSlots(file, first, transfer);
        for (std::uint32_t i = 0; i < count && (i + 1) * std::size_t{file.header.recordLength} <= got; ++i) {
            const auto slot = transfer.subspan(std::size_t{i} * file.header.recordLength, file.header.recordLength);
            const files::RecordPrefix prefix = files::decodeRecordPrefix(slot.first<files::recordPrefixSize>());
            if ((prefix.status & files::recDeleted) != 0) continue;
            // A hymnal's records are never scrambled, nor are those of the
            // files beside it: their declarations have no owner, and opening
            // refuses a file whose header differs.
            visit(first + i, slot.subspan(files::recordPrefixSize, file.declaration->recordLength));
        }
    }
}

}  // namespace

void visitLiveHymns(const files::FileControlBlock& file, const HymnVisit& visit) { visitSlots(file, visit); }

std::string dataPathHere(std::string_view fileName) {
    return platform::resolveNameCase(platform::currentFolder() + "/" + std::string(fileName));
}

std::string hymnalDataPathHere(int number) { return dataPathHere(hymnals.at(static_cast<std::size_t>(number - 1)).dataFile); }

ReadingOutcome readHymnal(int number, const HymnVisit& visit) {
    return readDeclaredFile(hymnalDeclaration(number), hymnalDataPathHere(number), visit);
}

ReadingOutcome readDeclaredFile(const files::FileDeclaration& declaration, const std::string& path, const HymnVisit& visit) {
    if (!platform::dosExists(path)) return ReadingOutcome::missing;
    std::vector<std::uint8_t> record(declaration.recordLength, ' ');
    files::FileControlBlock file = files::makeControlBlock(declaration, record);
    struct Closing {
        files::FileControlBlock& file;
        ~Closing() { files::releaseFile(file); }
    } closing{file};
    if (const std::uint16_t code = openToLook(file); code != 0)
        return code == files::errFileNotFound ? ReadingOutcome::missing : ReadingOutcome::failed;
    visitSlots(file, visit);
    return ReadingOutcome::read;
}

}  // namespace cantidex::hymnal
