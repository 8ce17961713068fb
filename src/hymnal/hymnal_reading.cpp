#include "hymnal/hymnal_reading.h"

#include <vector>

#include "files/data_file.h"
#include "files/errors.h"
#include "files/open_close.h"
#include "files/record_scan.h"
#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "platform/dos_files.h"
#include "platform/name_case.h"

namespace cantidex::hymnal {

namespace {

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

}  // namespace

void visitLiveHymns(const files::FileControlBlock& file, const HymnVisit& visit) { files::visitLiveRecords(file, visit); }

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
    files::visitLiveRecords(file, visit);
    return ReadingOutcome::read;
}

}  // namespace cantidex::hymnal
