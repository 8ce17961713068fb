// Writes the seed corpus of the journal fuzz target: journals the engine
// itself writes while it changes the small hymnal (small_hymnal.h), taken
// from HYMNS1.JNL before the change's closing settles and removes it, and a
// few made from them (cut, torn, of another hymnal); each after the byte
// that tells the target whether to make its checks right.
//
//   journal_seeds FOLDER

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/change_batch.h"
#include "files/change_journal.h"
#include "files/journal_format.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "fuzz_target.h"
#include "small_hymnal.h"
#include "tool_support.h"

namespace cantidex::fuzz {
namespace {

// Short logs, so that the seeds stay small: a few changes of a hymn fit.
constexpr std::uint64_t seedLogBytes = 4096;

struct Hymnal {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> key;
};

// The journal that these changes of the small hymnal leave, taken while the
// hymnal is still open; the hymnal is then closed (or the batch undone) and
// made as it was again.
std::vector<std::uint8_t> journalOf(const Hymnal& pristine, const std::function<void(tool::ToolHymnal&)>& changes) {
    writeBytes(hymnalDataFile, pristine.data);
    writeBytes(hymnalKeyFile, pristine.key);
    std::vector<std::uint8_t> journal;
    {
        tool::ToolHymnal hymnal(1);
        if (files::OPEN(hymnal.file) != 0) finding("cannot open the small hymnal");
        changes(hymnal);
        journal = readBytes(hymnalJournal);
        files::abandonBatch(hymnal.file);
        files::CLOSE(hymnal.file);
    }
    std::filesystem::remove(hymnalJournal);
    return journal;
}

void add(tool::ToolHymnal& hymnal, const std::string& title) {
    std::fill(hymnal.record.begin(), hymnal.record.end(), std::uint8_t{' '});
    setTitle(hymnal, title);
    if (files::ADD(hymnal.file) != 0) finding("cannot add");
}

void retitle(tool::ToolHymnal& hymnal, std::uint32_t record, const std::string& title) {
    if (files::GET(hymnal.file, record) != 0) finding("cannot read");
    setTitle(hymnal, title);
    if (files::PUT(hymnal.file) != 0) finding("cannot put");
}

void remove(tool::ToolHymnal& hymnal, std::uint32_t record) {
    if (files::GET(hymnal.file, record) != 0 || files::DELETE(hymnal.file) != 0) finding("cannot delete");
}

}  // namespace
}  // namespace cantidex::fuzz

int main(int argc, char** argv) {
    using namespace cantidex;
    using namespace cantidex::fuzz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: journal_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    const std::string work = std::filesystem::temp_directory_path() / ("cantidex-journal-seeds-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    files::setJournalLogBytes(seedLogBytes);
    makeSmallHymnal();
    const Hymnal pristine{readBytes(hymnalDataFile), readBytes(hymnalKeyFile)};

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("log-put", journalOf(pristine, [](tool::ToolHymnal& h) { retitle(h, 2, "Zion"); }));
    const auto threeChanges = journalOf(pristine, [](tool::ToolHymnal& h) {
        add(h, "Fairest Lord Jesus");
        remove(h, 1);
        retitle(h, 3, "Crown Him");
    });
    seeds.emplace_back("log-add-delete-put", threeChanges);
    seeds.emplace_back("log-reuses-deleted-slot", journalOf(pristine, [](tool::ToolHymnal& h) { add(h, "All Creatures"); }));
    seeds.emplace_back("log-settled", journalOf(pristine, [](tool::ToolHymnal& h) {
        retitle(h, 2, "Zion");
        files::settleJournal(h.file);
    }));
    seeds.emplace_back("undo-batch-of-adds", journalOf(pristine, [](tool::ToolHymnal& h) {
        files::beginBatch(h.file, files::BatchKeys::keptUpToDate);
        add(h, "Fairest Lord Jesus");
        add(h, "Guide Me");
    }));
    seeds.emplace_back("undo-batch-reusing", journalOf(pristine, [](tool::ToolHymnal& h) {
        files::beginBatch(h.file, files::BatchKeys::keptUpToDate);
        add(h, "All Creatures");
        retitle(h, 2, "Zion");
    }));

    // Made from them: the last entry cut short, the start torn by settling
    // (half of the next generation), another hymnal's.
    const files::JournalRead three = files::decodeJournal(threeChanges);
    auto cut = threeChanges;
    cut.resize(three.end - 100);
    seeds.emplace_back("log-last-entry-cut", cut);
    auto torn = threeChanges;
    const auto next = files::encodeLogStart(three.generation + 1, three.identity);
    std::copy(next.begin() + 4, next.begin() + 6, torn.begin() + 4);
    seeds.emplace_back("log-start-torn", torn);
    files::JournalIdentity other = three.identity;
    other.dataFileName = "HYMNS2.DAT";
    seeds.emplace_back("log-of-another-hymnal", files::encodeLog(three.generation, other, three.entries));

    // Each seed's first byte asks the target to make the checks right
    // (bit 0), except where the damage is the point.
    for (auto& [name, bytes] : seeds) {
        if (bytes.empty()) finding("a seed's journal is empty");
        const bool damaged = name == "log-start-torn" || name == "log-last-entry-cut";
        bytes.insert(bytes.begin(), damaged ? 0 : 1);
        writeBytes(out / name, bytes);
    }
    std::filesystem::current_path(out);
    std::filesystem::remove_all(work);
    std::printf("%zu seeds in %s\n", seeds.size(), out.c_str());
    return 0;
}
