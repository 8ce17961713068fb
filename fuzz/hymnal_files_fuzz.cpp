// Fuzz target: a hymnal read from bytes. The input is a data file and a key
// file, written as HYMNS1.DAT and HYMNS1.K01 to a scratch folder: the first
// two bytes (little-endian) give the data file's length, the data file
// follows, and the rest is the key file. The hymnal is opened, read in key
// order to its end and back, searched, changed by PUT, DELETE and ADD while
// a reading position rests in the key, and then checked by the tool's verify.
//
// A damaged file must end in an error the program knows: a returned code,
// or the fatal report that ends the program (caught here). A crash, a
// sanitizer report, a hang, an escaping exception of any other kind, or a
// file that grows beyond what the changes can add is a finding.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "commands.h"
#include "files/errors.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "fuzz_target.h"
#include "platform/dos_errors.h"
#include "platform/program_exit.h"
#include "tool_support.h"

namespace cantidex::fuzz {
namespace {

constexpr const char* dataFileName = "HYMNS1.DAT";
constexpr const char* keyFileName = "HYMNS1.K01";
constexpr std::size_t nodeSize = 512;
// What one run may write at most, so that a write gone wild ends as a
// finding (SIGXFSZ) instead of filling the disk.
constexpr rlim_t fileSizeLimit = 256u << 20;
// Hymns read in key order and deleted again, and hymns added, in each run.
constexpr std::size_t readHymns = 20;
constexpr std::size_t addedHymns = 30;

// Once for the process: a limit on the size of the files it writes, and
// verify's report sent nowhere, so that the fuzzer's own output stays
// readable.
void prepareProcess() {
    static const bool prepared = [] {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) finding("no /dev/null");
        return true;
    }();
    (void)prepared;
}

// A fresh folder for the hymnal files of one run, in memory where the
// system has such a folder, worked in for the run's length and removed
// after it. The fuzzer's own relative paths keep their meaning between runs.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* root = std::getenv("CANTIDEX_FUZZ_SCRATCH");
        const std::string base = root ? root : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ = base + "/cantidex-fuzz-XXXXXX";
        if (getcwd(previous_.data(), previous_.size()) == nullptr || mkdtemp(path_.data()) == nullptr ||
            chdir(path_.c_str()) != 0)
            finding("cannot make a scratch folder");
    }
    ~ScratchFolder() {
        for (const char* name : {dataFileName, keyFileName}) std::remove(name);
        (void)chdir(previous_.data());
        rmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::string path_;
    std::array<char, 4096> previous_{};
};

void writeFile(const char* name, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) finding("cannot write a scratch file");
}

std::size_t sizeOf(const char* name) {
    struct stat status {};
    return stat(name, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

// Every run starts from a program that has just begun.
void resetProgramState() {
    files::closeAll();
    files::resetOpenFiles();
    files::errorState() = {};
    files::setFatalHook(nullptr);
    platform::resetDosErrorState();
}

void setTitle(tool::ToolHymnal& hymnal, const std::string& title) {
    std::fill(hymnal.record.begin(), hymnal.record.begin() + 50, std::uint8_t{' '});
    std::copy(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(title.size(), 50)),
              hymnal.record.begin());
}

// Reads in key order to the end and back a little, and returns the record
// numbers read on the way forward (a few of them).
std::vector<std::uint32_t> readInKeyOrder(tool::ToolHymnal& hymnal) {
    files::FileControlBlock& file = hymnal.file;
    std::vector<std::uint32_t> read;
    files::SET(files::keyOf(file));
    while (files::NEXT(file) == 0)
        if (read.size() < readHymns) read.push_back(file.currentRecord);
    for (int i = 0; i < 3; ++i) files::PREVIOUS(file);
    files::SKIP(file, -2);
    files::SKIP(file, 3);
    files::NEXT(file);
    files::SET(file);
    while (files::NEXT(file) == 0) {
    }
    return read;
}

// GET by record number, by key value and by position, and the ordinal and
// count of the key.
void search(tool::ToolHymnal& hymnal, const std::vector<std::uint32_t>& read) {
    files::FileControlBlock& file = hymnal.file;
    const files::KeyRef key = files::keyOf(file);
    for (const std::uint32_t r : {1u, 2u, file.header.recordSlots, file.header.recordSlots + 1})
        if (files::GET(file, r) == 0) files::POINTER(key);
    for (const std::uint32_t r : read)
        if (files::GET(file, r) == 0) files::GET(file, key);
    const std::uint32_t entries = files::RECORDS(key);
    for (const std::uint32_t n : {1u, entries / 2, entries, entries + 1}) files::GET(key, n);
}


// Changes while a browse rests in the middle of the key, as the title
// browse makes them: a title changed, the hymns read deleted (emptying
// leaves, collapsing the root), hymns added all over the key (filling,
// moving and splitting nodes), and the browse reading on from its position,
// found again by value. Then file order, skipping.
void change(tool::ToolHymnal& hymnal, const std::vector<std::uint32_t>& read) {
    files::FileControlBlock& file = hymnal.file;
    const files::KeyRef key = files::keyOf(file);
    if (read.empty() || files::GET(file, read.front()) != 0) {
        files::SET(key);
    } else {
        files::SET(key, key);
        files::NEXT(file);
        setTitle(hymnal, "Zz changed");
        files::PUT(file);
    }
    for (const std::uint32_t r : read)
        if (files::GET(file, r) == 0) files::DELETE(file);
    files::NEXT(file);
    for (std::size_t i = 0; i < addedHymns; ++i) {
        // Half all over the key, half in ascending order after every title.
        const std::string number = std::to_string(100 + i);
        setTitle(hymnal, i < addedHymns / 2 ? std::string(1, static_cast<char>('A' + (i * 7) % 26)) + " added " + number
                                            : "Zz added " + number);
        files::ADD(file);
        if (i % 4 == 0) files::NEXT(file);
    }
    files::PREVIOUS(file);
    files::SKIP(file, 2);
    files::SKIP(file, -3);
    files::NEXT(file);
    files::SET(file);
    files::SKIP(file, 3);
    files::SKIP(file, -2);
    files::PREVIOUS(file);
    setTitle(hymnal, "M");
    files::SET(file, key);
    files::NEXT(file);
}

void workOnHymnal() {
    tool::ToolHymnal hymnal(1);
    try {
        const std::uint16_t code = files::OPEN(hymnal.file);
        if (code != 0 && code != files::errFileOpenedReadOnly) return;
        const std::vector<std::uint32_t> read = readInKeyOrder(hymnal);
        search(hymnal, read);
        if (code == 0) change(hymnal, read);
    } catch (const platform::ProgramExit&) {
        // A fatal file error: the program would end here with its report.
    }
}

void verify() {
    try {
        const std::vector<std::string> arguments{"1"};
        tool::runVerify(arguments);
    } catch (const platform::ProgramExit&) {
    }
}

// What the changes may add: a slot for each hymn added to the data file,
// and to the key file, for each insertion (a PUT's and the ADDs'), a node on
// every level the file can hold and a new root.
void checkGrowth(std::size_t dataSize, std::size_t keySize) {
    const std::size_t insertions = addedHymns + 1;
    const std::size_t slot = 5 + hymnal::hymnRecordLength;
    if (sizeOf(dataFileName) > std::max<std::size_t>(dataSize, 461) + addedHymns * slot) finding("the data file grew");
    const std::size_t nodesAdded = insertions * (keySize / nodeSize + 2);
    if (sizeOf(keyFileName) > std::max<std::size_t>(keySize, 2 * nodeSize) + nodesAdded * nodeSize) finding("the key file grew");
}

}  // namespace
}  // namespace cantidex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cantidex::fuzz;
    prepareProcess();
    const ScratchFolder scratch;
    const std::size_t dataSize = size < 2 ? 0 : std::min<std::size_t>(size - 2, data[0] | (std::size_t{data[1]} << 8));
    const std::uint8_t* dataBytes = data + std::min<std::size_t>(size, 2);
    writeFile(dataFileName, dataBytes, dataSize);
    writeFile(keyFileName, dataBytes + dataSize, size - std::min<std::size_t>(size, 2) - dataSize);
    const std::size_t keySize = size - std::min<std::size_t>(size, 2) - dataSize;

    resetProgramState();
    workOnHymnal();
    resetProgramState();
    verify();
    resetProgramState();
    checkGrowth(dataSize, keySize);
    return 0;
}
