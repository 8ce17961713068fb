#include "tool_support.h"

#include <cerrno>
#include <charconv>
#include <filesystem>

#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include <cstdio>

#include "files/errors.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "platform/dos_errors.h"
#include "platform/dos_files.h"

namespace cantidex::tool {

namespace {

template <typename Number>
bool parseWhole(std::string_view text, Number& value) {
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

std::filesystem::path& startingFolder() {
    static std::filesystem::path folder;
    return folder;
}

int firstStandardOutputError = 0;

}  // namespace

void writeStandardOutput(std::string_view bytes) {
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    if (!written && firstStandardOutputError == 0) firstStandardOutputError = errno != 0 ? errno : EIO;
}

int standardOutputError() { return firstStandardOutputError; }

void rememberStartingFolder() { startingFolder() = std::filesystem::current_path(); }

std::string fromStartingFolder(const std::string& name) {
    if (name.empty() || name.front() == '/' || startingFolder().empty()) return name;
    return (startingFolder() / name).string();
}

std::string counted(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

int hymnalNumberFrom(std::string_view text) {
    int number = 0;
    if (!parseWhole(text, number) || number < 1 || number > static_cast<int>(hymnal::hymnalCount))
        throw UsageError("the hymnal number must be 1 to 7, not \"" + std::string(text) + "\"");
    return number;
}

std::size_t byteCountFrom(std::string_view option, std::string_view text) {
    std::size_t bytes = 0;
    if (!parseWhole(text, bytes) || bytes == 0)
        throw UsageError(std::string(option) + " needs a number of bytes, not \"" + std::string(text) + "\"");
    return bytes;
}

ToolHymnal::ToolHymnal(int hymnal) : ToolHymnal(hymnal::hymnalDeclaration(hymnal), std::string(hymnal::hymnals.at(static_cast<std::size_t>(hymnal - 1)).shortName)) {
    number = hymnal;
}

ToolHymnal::ToolHymnal(const files::FileDeclaration& declaration, std::string name) : number(0), shortName(std::move(name)) {
    record.assign(declaration.recordLength, ' ');
    file = files::makeControlBlock(declaration, record);
}

ToolHymnal::~ToolHymnal() { files::releaseFile(file); }

bool hymnalInUse(int number) { return platform::dosHeldForWriting(hymnal::hymnalDataPathHere(number)); }

std::string ToolHymnal::name() const { return shortName; }

std::string ToolHymnal::dataPath() const {
    return number != 0 ? hymnal::hymnalDataPathHere(number) : hymnal::dataPathHere(file.declaration->fileName);
}

bool ToolHymnal::heldByWriter() const { return platform::dosHeldForWriting(dataPath()); }

}  // namespace cantidex::tool

namespace cantidex::tool {

namespace {

void sayInUse(const std::string& name) { std::fprintf(stderr, "cantidex-tool: %s is in use by another Cantidex\n", name.c_str()); }

}  // namespace

bool ToolHymnal::refusedAsInUse() const {
    if (!heldByWriter()) return false;
    sayInUse(name());
    return true;
}

void ToolHymnal::reportOpenFailure() const {
    if (files::ERRORCODE() == files::errAccessDenied && platform::dosErrorState().extendedError == platform::extSharingViolation)
        sayInUse(name());
    else
        std::fprintf(stderr, "cantidex-tool: %s: %s\n", name().c_str(), files::ERROR().c_str());
}

bool ToolHymnal::openAsAtStart() {
    if (refusedAsInUse()) return false;
    std::uint16_t code = files::OPEN(file);
    tellJournalSetAside();
    if (code == files::errFileNotFound) code = files::CREATE(file);
    if (code == files::errKeyFileMustBeRebuilt || code == files::errInvalidKeyFile) {
        files::BUILD(file);
        code = 0;
    }
    if (code == 0) return true;
    reportOpenFailure();
    return false;
}

void ToolHymnal::tellJournalSetAside() const {
    if (!file.journalSetAside) return;
    const files::JournalSetAside& notice = *file.journalSetAside;
    if (notice.badPath.empty())
        std::fprintf(stderr, "cantidex-tool: %s: the journal could not be set aside, and was not applied: %s\n", name().c_str(),
                     notice.reason.c_str());
    else
        std::fprintf(stderr, "cantidex-tool: %s: the journal was set aside as %s, not applied: %s\n", name().c_str(),
                     notice.badPath.c_str(), notice.reason.c_str());
}

std::uint32_t ToolHymnal::recordNumberFrom(std::string_view text) {
    std::uint32_t number = 0;
    if (!parseWhole(text, number) || number == 0)
        throw UsageError("a record number must be a whole number from 1, not \"" + std::string(text) + "\"");
    return number;
}

}  // namespace cantidex::tool
