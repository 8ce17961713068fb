// Fuzz target: a journal found beside a hymnal. The input's bytes but the
// first become HYMNS1.JNL beside the small hymnal (small_hymnal.h); with
// bit 0 of the first byte set, the checks (CRC-32) of the journal's start
// and of each of its entries or pieces are made right first, so that the
// fuzzer's changes reach what lies behind them: the identity, the pieces'
// offsets, lengths and bytes, the slots. Then the hymnal is
// looked at as verify looks at it (through the journal, changing nothing),
// opened for changes as the program opens it at start, read in key order
// and record by record, closed, verified, and opened again.
//
// The properties: never a crash, a sanitizer report, a hang or an escaping
// exception; looking changes no file; the opening for changes always opens
// the hymnal and leaves no journal at HYMNS1.JNL (a journal never makes a
// hymnal unopenable); and afterwards every slot holds its old bytes or the
// bytes some whole entry of the journal left in it (the links of a deleted
// record aside, which the recount may write again), and the data file is
// no longer than some whole entry left it.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "commands.h"
#include "files/data_file.h"
#include "files/errors.h"
#include "files/journal_format.h"
#include "files/key_build.h"
#include "files/little_endian.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "fuzz_target.h"
#include "platform/dos_errors.h"
#include "platform/program_exit.h"
#include "small_hymnal.h"
#include "tool_support.h"

namespace cantidex::fuzz {
namespace {

constexpr rlim_t fileSizeLimit = 64u << 20;

// A fresh folder for one run, worked in and removed with all it holds.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* what) {
        const char* root = std::getenv("CANTIDEX_FUZZ_SCRATCH");
        const std::string base = root ? root : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ = base + "/cantidex-" + what + "-XXXXXX";
        if (getcwd(previous_.data(), previous_.size()) == nullptr || mkdtemp(path_.data()) == nullptr ||
            chdir(path_.c_str()) != 0)
            finding("cannot make a scratch folder");
    }
    ~ScratchFolder() {
        (void)chdir(previous_.data());
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::string path_;
    std::array<char, 4096> previous_{};
};

void resetProgramState() {
    files::closeAll();
    files::resetOpenFiles();
    files::closingFailures().clear();
    files::errorState() = {};
    files::setFatalHook(nullptr);
    platform::resetDosErrorState();
}

struct SmallHymnal {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> key;
};

// Once for the process: the limit on what it writes, verify's report sent
// nowhere, and the small hymnal's bytes.
const SmallHymnal& prepareProcess() {
    static const SmallHymnal hymnal = [] {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) finding("no /dev/null");
        const ScratchFolder scratch("hymnal");
        resetProgramState();
        makeSmallHymnal();
        resetProgramState();
        return SmallHymnal{readBytes(hymnalDataFile), readBytes(hymnalKeyFile)};
    }();
    return hymnal;
}

void verify() {
    try {
        const std::vector<std::string> arguments{"1"};
        tool::runVerify(arguments);
    } catch (const platform::ProgramExit&) {
    }
}

// The data file as the journal's whole entries leave it, one image after
// each (the first as it was); an undo journal's last image is cut to the
// length before its batch. A journal without a sound start leaves the one.
// The journal's bytes with the check of its start, and of every entry (a
// log) or piece (an undo journal) whose bytes are all there, made right.
std::vector<std::uint8_t> withChecksMadeRight(std::vector<std::uint8_t> bytes) {
    using files::crc32;
    const bool log = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "CXJ3");
    const bool undo = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "CXJ4");
    if ((!log && !undo) || bytes.size() < files::logStartSize) return bytes;
    const std::span<std::uint8_t> all(bytes);
    files::putU32(all, 28, crc32(all.first(28)));
    // A log's entry: its head, then pieces of the length it gives, then its
    // check; an undo piece: offset, length, bytes, check.
    const std::size_t head = log ? files::entryHeadSize : 8;
    for (std::size_t at = files::logStartSize; at + head <= bytes.size();) {
        const std::size_t checked = head + std::size_t{files::getU32(all, at + head - 4)};
        if (checked > bytes.size() - at || bytes.size() - at - checked < 4) break;
        files::putU32(all, at + checked, crc32(all.subspan(at, checked)));
        at += checked + 4;
    }
    return bytes;
}

// What each slot may hold after the opening: its old bytes, or its bytes
// as one of the journal's whole entries left them (the entries applied in
// order, or an undo journal's pieces). A journal without a sound start
// leaves the old bytes only. Kept for the slots each entry touches, so that
// the memory stays in proportion to the journal.
struct ExpectedSlots {
    std::vector<std::uint8_t> before;
    std::size_t first = 0;   // the first slot's offset
    std::size_t length = 0;  // a slot's length
    std::map<std::size_t, std::vector<std::vector<std::uint8_t>>> written;  // by offset
    std::size_t longest = 0;  // the longest the data file may be
};

ExpectedSlots expectedSlots(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& bytes) {
    ExpectedSlots expected{before, files::getU32(before, 21), files::getU16(before, 19), {}, before.size()};
    const files::JournalRead journal = files::decodeJournal(bytes);
    if (!journal.startSound || (journal.layout != files::JournalLayout::log && journal.layout != files::JournalLayout::undo))
        return expected;
    // The opening refuses a slot past the ones the entries can add (one an
    // entry), so the image need not hold pieces beyond.
    const std::uint64_t limit = before.size() + (journal.entries.size() + 2) * std::uint64_t{expected.length};
    std::vector<std::uint8_t> image = before;
    const auto slotsIn = [&](std::size_t from, std::size_t to, std::set<std::size_t>& slots) {
        for (std::size_t at = from < expected.first ? expected.first : expected.first + (from - expected.first) / expected.length * expected.length;
             at < to; at += expected.length)
            slots.insert(at);
    };
    for (const auto& entry : journal.entries) {
        // The slots the entry writes into, and those the file grows by
        // (zeros before a slot written past the end).
        std::set<std::size_t> touched;
        const std::size_t sizeBefore = image.size();
        for (const files::HeldWrite& piece : entry) {
            const std::uint64_t end = piece.offset + piece.bytes.size();
            if (end > limit) continue;
            if (image.size() < end) image.resize(end, 0);
            std::copy(piece.bytes.begin(), piece.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(piece.offset));
            slotsIn(piece.offset, end, touched);
        }
        slotsIn(sizeBefore, image.size(), touched);
        for (const std::size_t at : touched)
            if (at + expected.length <= image.size())
                expected.written[at].emplace_back(image.begin() + static_cast<std::ptrdiff_t>(at),
                                                  image.begin() + static_cast<std::ptrdiff_t>(at + expected.length));
        expected.longest = std::max(expected.longest, image.size());
    }
    return expected;
}

bool sameSlot(const std::uint8_t* found, const std::uint8_t* expected, std::size_t length) {
    // A deleted record's links may be written again by the recount.
    const bool deleted = (found[0] & files::recDeleted) != 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (deleted && i >= 1 && i < files::recordPrefixSize) continue;
        if (found[i] != expected[i]) return false;
    }
    return true;
}

void checkSlots(const ExpectedSlots& expected) {
    const std::vector<std::uint8_t> found = readBytes(hymnalDataFile);
    if (found.size() > expected.longest) finding("the data file is longer than any whole entry left it");
    for (std::size_t at = expected.first; at + expected.length <= found.size(); at += expected.length) {
        bool known = at + expected.length <= expected.before.size() && sameSlot(&found[at], &expected.before[at], expected.length);
        if (const auto written = expected.written.find(at); !known && written != expected.written.end())
            for (const auto& slot : written->second) known = known || sameSlot(&found[at], slot.data(), expected.length);
        if (!known) finding("a slot holds bytes that no whole entry wrote");
    }
}

// Every hymn in key order and every slot by number.
void readEverything(tool::ToolHymnal& hymnal) {
    files::FileControlBlock& file = hymnal.file;
    files::SET(files::keyOf(file));
    while (files::NEXT(file) == 0) {
    }
    for (std::uint32_t r = 1; r <= file.header.recordSlots; ++r) files::GET(file, r);
}

// Opens as the program does at start: a key file the recovery removed is
// rebuilt, and the hymnal is open even where the records hold two of a
// unique key (the rebuild keeps one of them; verify names the other). A
// finding when the hymnal does not open.
void openForChanges(tool::ToolHymnal& hymnal, const char* when) {
    std::uint16_t code = files::OPEN(hymnal.file);
    if (code == files::errKeyFileMustBeRebuilt || code == files::errInvalidKeyFile) code = files::BUILD(hymnal.file);
    if (code == files::errDuplicateKey && (hymnal.file.openState & files::openStateOpen) != 0) code = 0;
    if (code != 0) {
        std::fprintf(stderr, "%s: %s\n", when, files::ERROR().c_str());
        finding("the hymnal did not open");
    }
}

}  // namespace
}  // namespace cantidex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cantidex;
    using namespace cantidex::fuzz;
    const SmallHymnal& small = prepareProcess();
    const ScratchFolder scratch("journal");
    writeBytes(hymnalDataFile, small.data);
    writeBytes(hymnalKeyFile, small.key);
    std::vector<std::uint8_t> journal(data + std::min<std::size_t>(size, 1), data + size);
    if (size > 0 && (data[0] & 1) != 0) journal = withChecksMadeRight(std::move(journal));
    writeBytes(hymnalJournal, journal);

    // Looking through the journal changes nothing.
    resetProgramState();
    verify();
    if (readBytes(hymnalDataFile) != small.data || readBytes(hymnalKeyFile) != small.key || readBytes(hymnalJournal) != journal)
        finding("verify changed a file");

    resetProgramState();
    try {
        tool::ToolHymnal hymnal(1);
        openForChanges(hymnal, "the opening after the journal");
        if (access(hymnalJournal, F_OK) == 0) finding("the journal stayed after the opening");
        checkSlots(expectedSlots(small.data, journal));
        readEverything(hymnal);
        files::CLOSE(hymnal.file);
    } catch (const platform::ProgramExit& end) {
        std::fprintf(stderr, "%s\n", end.report.c_str());
        finding("the opening after the journal, or reading the hymnal it opened, ended with a fatal error");
    }
    resetProgramState();
    verify();
    resetProgramState();
    try {
        tool::ToolHymnal hymnal(1);
        openForChanges(hymnal, "the next opening");
        files::CLOSE(hymnal.file);
    } catch (const platform::ProgramExit& end) {
        std::fprintf(stderr, "%s\n", end.report.c_str());
        finding("the next opening ended with a fatal error");
    }
    resetProgramState();
    return 0;
}
