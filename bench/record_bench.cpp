// The record operations on a hymnal of 20,000 hymns: the browse's walk in
// key order (NEXT, PREVIOUS, SKIP by a page), GET by title, and ADD and
// DELETE with their key maintenance and commits.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "bench_folder.h"
#include "bench_records.h"
#include "hymnal/hymnals.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "files/sequence.h"

namespace cantidex {
namespace {

constexpr std::uint32_t hymnCount = 20000;

// The hymnal, opened once in a folder of its own for the whole run.
class OpenHymnal {
public:
    OpenHymnal() {
        file = files::makeControlBlock(hymnal::hymnalDeclaration(1), record);
        std::mt19937 random(1);
        hymnal::HymnRecord hymn;
        bench::writeSlotBySlot(file, hymnCount, [&](std::size_t) {
            hymn.setText(hymnal::HymnField::TITLE, "Hymn " + std::to_string(random() % 100000));
            std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
        });
        files::BUILD(file);
    }

    ~OpenHymnal() {
        files::CLOSE(file);
    }

    void setTitle(const std::string& title) {
        hymnal::HymnRecord hymn;
        hymn.setText(hymnal::HymnField::TITLE, title);
        std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
    }

    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(hymnal::hymnRecordLength, ' ');
    files::FileControlBlock file;

private:
    BenchFolder folder_;  // the current folder while the hymnal is made and used
};

OpenHymnal& hymnal() {
    static OpenHymnal opened;
    return opened;
}

void BM_NextThroughTheHymnal(benchmark::State& state) {
    auto& h = hymnal();
    for (auto _ : state) {
        files::SET(files::keyOf(h.file));
        std::uint32_t read = 0;
        while (files::NEXT(h.file) == 0) ++read;
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * hymnCount);
}

// A page down and up as the browse does it: skip fifteen, read fifteen.
void BM_PageThroughTheHymnal(benchmark::State& state) {
    auto& h = hymnal();
    std::mt19937 random(2);
    for (auto _ : state) {
        h.setTitle("Hymn " + std::to_string(random() % 100000));
        files::SET(files::keyOf(h.file), files::keyOf(h.file));
        files::SKIP(h.file, (random() % 2) != 0 ? 15 : -15);
        for (int row = 0; row < 15; ++row) files::NEXT(h.file);
    }
}

void BM_GetByTitle(benchmark::State& state) {
    auto& h = hymnal();
    std::mt19937 random(3);
    for (auto _ : state) {
        h.setTitle("Hymn " + std::to_string(random() % 100000));
        benchmark::DoNotOptimize(files::GET(h.file, files::keyOf(h.file)));
    }
}

// Each iteration adds a hymn and deletes it again, both committed to disk.
void BM_AddAndDelete(benchmark::State& state) {
    auto& h = hymnal();
    std::mt19937 random(4);
    for (auto _ : state) {
        h.setTitle("Hymn " + std::to_string(random() % 100000));
        files::ADD(h.file);
        files::DELETE(h.file);
    }
}

BENCHMARK(BM_NextThroughTheHymnal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThroughTheHymnal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetByTitle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddAndDelete)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cantidex

BENCHMARK_MAIN();
