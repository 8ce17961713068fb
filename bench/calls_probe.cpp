// Runs one kind of record operation a given number of times on a hymnal of
// 10,000, so that `strace -c` can count the system calls each one costs:
//   strace -c -f build/bench/bench/calls_probe add 200
// and the same with 0, the difference divided by the count. Kinds: add (a
// durable ADD), get (a record read by number), next (a step in key order).

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "bench_folder.h"
#include "bench_records.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "files/sequence.h"

namespace cantidex {
namespace {

constexpr std::uint32_t hymnCount = 10000;

struct Hymnal {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(hymnal::hymnRecordLength, ' ');
    files::FileControlBlock file = files::makeControlBlock(hymnal::hymnalDeclaration(1), record);

    void fill(std::uint32_t i) {
        hymnal::HymnRecord hymn;
        hymn.setText(hymnal::HymnField::TITLE, "Hymn " + std::to_string((i * 2654435761u) % 1000003));
        hymn.setText(hymnal::HymnField::AUTHOR, "Author " + std::to_string(i));
        std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
    }
};

void makeHymnal() {
    Hymnal hymnal;
    bench::writeSlotBySlot(hymnal.file, hymnCount, [&](std::size_t i) { hymnal.fill(static_cast<std::uint32_t>(i)); });
    files::BUILD(hymnal.file);
    files::CLOSE(hymnal.file);
}

}  // namespace
}  // namespace cantidex

int main(int argc, char** argv) {
    using namespace cantidex;
    if (argc != 3) {
        std::fprintf(stderr, "usage: calls_probe add|get|next COUNT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const auto count = static_cast<std::uint32_t>(std::atol(argv[2]));
    const BenchFolder folder;
    makeHymnal();
    Hymnal hymnal;
    files::OPEN(hymnal.file);
    files::SET(files::keyOf(hymnal.file));
    std::mt19937 random(3);
    std::fprintf(stderr, "-- %s x %u begins\n", kind.c_str(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (kind == "add") {
            hymnal.fill(hymnCount + i);
            files::ADD(hymnal.file);
        } else if (kind == "get") {
            files::GET(hymnal.file, static_cast<std::uint32_t>(1 + random() % hymnCount));
        } else if (kind == "next") {
            files::NEXT(hymnal.file);
        }
    }
    std::fprintf(stderr, "-- ends\n");
    files::CLOSE(hymnal.file);
    return 0;
}
