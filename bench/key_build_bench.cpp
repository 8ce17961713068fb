// BUILD of a large hymnal: 200,000 hymns with a sort area small enough for
// hundreds of runs through the temporary file, and one that holds them all.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "bench_folder.h"
#include "hymnal/hymnals.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "platform/dos_files.h"

namespace cantidex {
namespace {

constexpr std::uint32_t hymnCount = 200000;

// The hymnal, laid down once in a folder of its own for the whole run.
class LargeHymnal {
public:
    LargeHymnal() {
        files::FileControlBlock file = files::makeControlBlock(hymnal::hymnalDeclaration(1), record_);
        files::CREATE(file);
        std::mt19937 random(1);
        hymnal::HymnRecord hymn;
        std::vector<std::uint8_t> block;
        std::uint64_t at = file.header.firstRecordOffset;
        for (std::uint32_t i = 0; i < hymnCount; ++i) {
            hymn.setText(hymnal::HymnField::TITLE, "Hymn " + std::to_string(random() % 100000));
            block.insert(block.end(), {files::recAdded, 0, 0, 0, 0});
            block.insert(block.end(), hymn.bytes.begin(), hymn.bytes.end());
            if (block.size() >= (1u << 20) || i + 1 == hymnCount) {
                platform::dosWriteAt(file.handle, at, block);
                at += block.size();
                block.clear();
            }
        }
        file.header.recordSlots = hymnCount;
        files::writeHeader(file);
        files::CLOSE(file);
    }

private:
    BenchFolder folder_;  // the current folder while the hymnal is made and used
    std::vector<std::uint8_t> record_ = std::vector<std::uint8_t>(hymnal::hymnRecordLength, ' ');
};

void BM_BuildLargeHymnal(benchmark::State& state) {
    static LargeHymnal hymnal;
    files::setSortAreaLimit(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> record(hymnal::hymnRecordLength, ' ');
    for (auto _ : state) {
        files::FileControlBlock file = files::makeControlBlock(hymnal::hymnalDeclaration(1), record);
        files::BUILD(file);
        files::CLOSE(file);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * hymnCount);
}

BENCHMARK(BM_BuildLargeHymnal)->Arg(64 << 10)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cantidex

BENCHMARK_MAIN();
