#pragma once
// The programs that print a page as a person would: headless Chromium
// (Debian's chromium package) prints HTML to PDF, and poppler's pdftotext
// and pdftoppm read the PDF back, as text or as pictures.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace cantidex::tool {

// Runs a program with its standard output into a file, HOME in the scratch
// folder (so that nothing is left in the user's), ended after `seconds`.
inline int runProgram(const std::vector<std::string>& arguments, const std::string& outputPath, const std::string& home,
                      unsigned seconds) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        alarm(seconds);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Prints a page (a file) to PDF with headless Chromium, its profile in
// the scratch folder `scratch`; the exit code.
inline int printToPdf(const std::string& page, const std::string& pdf, const std::string& scratch) {
    return runProgram({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                       "--user-data-dir=" + scratch + "/profile", "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page},
                      scratch + "/chromium.out", scratch, 120);
}

}  // namespace cantidex::tool
