#include "small_hymnal.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "files/open_close.h"
#include "files/record_access.h"
#include "fuzz_target.h"
#include "platform/clock.h"

namespace cantidex::fuzz {

void setTitle(tool::ToolHymnal& hymnal, const std::string& title) {
    std::fill(hymnal.record.begin(), hymnal.record.begin() + 50, std::uint8_t{' '});
    std::copy(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(title.size(), 50)),
              hymnal.record.begin());
}

void makeSmallHymnal() {
    platform::setFixedClock(platform::DosDateTime{2026, 12, 22, 14, 5, 0, 0});
    {
        tool::ToolHymnal hymnal(1);
        if (files::CREATE(hymnal.file) != 0) finding("cannot make the small hymnal");
        for (const char* title : {"Abide with Me", "Be Thou My Vision", "Come Down, O Love Divine", "Dear Lord and Father",
                                  "Eternal Father"}) {
            std::fill(hymnal.record.begin(), hymnal.record.end(), std::uint8_t{' '});
            setTitle(hymnal, title);
            if (files::ADD(hymnal.file) != 0) finding("cannot add to the small hymnal");
        }
        if (files::GET(hymnal.file, 4) != 0 || files::DELETE(hymnal.file) != 0) finding("cannot delete from the small hymnal");
        files::CLOSE(hymnal.file);
    }
    platform::setFixedClock(std::nullopt);
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) finding("cannot write a scratch file");
}

}  // namespace cantidex::fuzz
