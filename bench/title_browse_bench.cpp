// The title browse's moves on a hymnal of 20,000 hymns, on the headless
// presenter: paging through, scrolling a row at the page edges, the jumps
// to either end, and the locator's search for each typed character.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "hymnal/hymnal_files.h"
#include "bench_folder.h"
#include "bench_records.h"
#include "app/procedures.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "platform/headless_presenter.h"
#include "platform/key_codes.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time.h"
#include "screen/screens.h"

namespace cantidex {
namespace {

using namespace platform;

constexpr std::uint32_t hymnCount = 20000;

// Hymnal 1 with 20,000 hymns, written straight into the data file and
// keyed once, in a folder of its own for the whole run.
class LargeHymnal {
public:
    LargeHymnal() {
        hymnal::HymnalFile& h = hymnal::hymnalFile(1);
        std::mt19937 random(1);
        bench::writeSlotBySlot(h.file, hymnCount, [&](std::size_t) {
            h.record.setText(hymnal::HymnField::TITLE, "Hymn " + std::to_string(random() % 100000));
        });
        files::BUILD(h.file);
        screen::setPresenter(&terminal);
        screen::startRunTime();
        screen::keyboardDevice().keys = &terminal;
        screen::keyboardDevice().pause = [](int) {};
        screen::keyboardState().blankDelayTicks = 0;
    }
    ~LargeHymnal() { files::CLOSE(hymnal::hymnalFile(1).file); }

    // Runs the browse once over the keys, each typed after the one before
    // was handled, and leaves it with Ctrl-Esc.
    void browse(const std::vector<KeyCode>& keys) {
        for (const KeyCode key : keys) {
            terminal.addIdle();
            terminal.addKey(key);
        }
        terminal.addKey(keyCtrlEsc);
        app::SHO_TITLE();
    }

    // First, so that the hymnal's files are made in it and go with it.
    BenchFolder folder;
    HeadlessPresenter terminal;
};

LargeHymnal& hymnal() {
    static LargeHymnal opened;
    return opened;
}

void runMoves(benchmark::State& state, const std::vector<KeyCode>& keys) {
    auto& h = hymnal();
    for (auto _ : state) h.browse(keys);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(keys.size() + 1));
}

void BM_PageDownAndUp(benchmark::State& state) {
    std::vector<KeyCode> keys(100, keyPgDn);
    keys.insert(keys.end(), 100, keyPgUp);
    runMoves(state, keys);
}
BENCHMARK(BM_PageDownAndUp)->Unit(benchmark::kMillisecond);

void BM_ScrollAtThePageEdges(benchmark::State& state) {
    std::vector<KeyCode> keys(14, keyDown);
    keys.insert(keys.end(), 200, keyDown);
    keys.insert(keys.end(), 14, keyUp);
    keys.insert(keys.end(), 200, keyUp);
    runMoves(state, keys);
}
BENCHMARK(BM_ScrollAtThePageEdges)->Unit(benchmark::kMillisecond);

void BM_JumpToEitherEnd(benchmark::State& state) {
    std::vector<KeyCode> keys;
    for (int i = 0; i < 50; ++i) keys.insert(keys.end(), {keyCtrlPgDn, keyCtrlPgUp});
    runMoves(state, keys);
}
BENCHMARK(BM_JumpToEitherEnd)->Unit(benchmark::kMillisecond);

// Each character typed slowly: one search per key.
void BM_LocatorSearches(benchmark::State& state) {
    std::vector<KeyCode> keys;
    for (const char* typed : {"Hymn 5", "Hymn 99", "Hymn 123"}) {
        for (const char* c = typed; *c; ++c) keys.push_back(static_cast<KeyCode>(*c));
        keys.push_back(keyPgUp);  // empties the locator
    }
    runMoves(state, keys);
}
BENCHMARK(BM_LocatorSearches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cantidex

BENCHMARK_MAIN();
