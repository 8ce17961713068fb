#pragma once
// A folder of its own for a benchmark's files, made the current folder for
// the run and removed with everything in it afterwards.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace cantidex {

class BenchFolder {
public:
    BenchFolder() {
        char pattern[] = "/tmp/cantidex-bench-XXXXXX";
        path_ = mkdtemp(pattern);
        std::filesystem::current_path(path_);
    }
    ~BenchFolder() {
        std::filesystem::current_path("/");
        std::filesystem::remove_all(path_);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

private:
    std::string path_;
};

}  // namespace cantidex
