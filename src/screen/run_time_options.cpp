#include "screen/run_time_options.h"

#include <algorithm>
#include <cctype>

#include "screen/keyboard.h"

namespace cantidex::screen {

namespace {

const std::string switchValue = " ";

std::size_t letterIndex(char letter) {
    return optionLetters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

bool isYes(const std::string& value) { return value == "Y" || value == "y"; }
bool isNo(const std::string& value) { return value == "N" || value == "n"; }
bool isSwitch(const std::string& value) { return value == switchValue; }

bool isBlank(char c) { return c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

const std::string& RunTimeOptions::value(char letter) const { return values.at(letterIndex(letter)); }
std::string& RunTimeOptions::value(char letter) { return values.at(letterIndex(letter)); }

std::vector<std::string> splitCommandTail(std::string_view tail) {
    std::vector<std::string> items;
    bool commaPending = false;  // a comma seen with no item after it yet
    std::size_t at = 0;
    while (at < tail.size()) {
        const char c = tail[at];
        if (isBlank(c)) {
            ++at;
            continue;
        }
        if (c == ',') {
            if (commaPending) items.emplace_back();
            commaPending = true;
            ++at;
            continue;
        }
        std::string item;
        bool quoted = false;
        for (; at < tail.size(); ++at) {
            const char d = tail[at];
            if (d == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (isBlank(d) || d == ',')) break;
            item += isBlank(d) ? ' ' : d;
        }
        items.push_back(std::move(item));
        commaPending = false;
    }
    return items;
}

std::optional<RunTimeOptions> parseCommandLine(std::string_view tail) {
    const std::vector<std::string> items = splitCommandTail(tail);
    if (items.size() > maxCommandItems) return std::nullopt;
    RunTimeOptions options;
    std::array<bool, optionLetters.size()> set{};
    std::vector<const std::string*> positional;
    for (const auto& item : items) {
        if (!item.empty() && item[0] == '/') {
            for (const char c : item) {
                const std::size_t index = letterIndex(c);
                if (c != '/' && index != std::string_view::npos) {
                    options.values[index] = switchValue;
                    set[index] = true;
                }
            }
            continue;
        }
        const std::size_t index = item.empty() ? std::string_view::npos : letterIndex(item[0]);
        const auto equals = item.find('=');
        if (index != std::string_view::npos && equals != std::string::npos) {
            std::string text = item.substr(equals + 1, maxOptionLength);
            options.values[index] = text.empty() ? switchValue : text;
            set[index] = true;
            continue;
        }
        positional.push_back(&item);
    }
    std::size_t next = 0;
    for (std::size_t index = 0; index < optionLetters.size() && next < positional.size(); ++index) {
        if (set[index]) continue;
        options.values[index] = positional[next++]->substr(0, maxOptionLength);
    }
    return options;
}

std::string commandTailOf(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool needsQuotes = argument.empty() || argument.find_first_of(" ,\t") != std::string_view::npos;
        if (!tail.empty()) tail += ' ';
        if (needsQuotes) tail += '"';
        tail += argument;
        if (needsQuotes) tail += '"';
    }
    return tail;
}

std::uint16_t blankDelayTicks(const RunTimeOptions& options) {
    const std::string& text = options.value('V');
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return defaultBlankDelayTicks;
    int minutes = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        minutes = std::min(minutes * 10 + (c - '0'), 1000);
    }
    return blankDelayForOption(minutes);
}

bool soundOn(const RunTimeOptions& options) {
    const std::string& text = options.value('B');
    return !(isNo(text) || isSwitch(text));
}

bool enhancedKeyboard(const RunTimeOptions& options) {
    const std::string& text = options.value('E');
    return isYes(text) || isSwitch(text);
}

bool numLockControl(const RunTimeOptions& options) {
    const std::string& text = options.value('L');
    return !(isNo(text) || isSwitch(text));
}

bool haltWaitsForKey(const RunTimeOptions& options) {
    const std::string& text = options.value('S');
    return !(isNo(text) || isSwitch(text));
}

bool stopWindowSuppressed(const RunTimeOptions& options) {
    const std::string& text = options.value('C');
    return isYes(text) || isSwitch(text);
}

bool noRetraceWait(const RunTimeOptions& options) {
    const std::string& text = options.value('F');
    return isYes(text) || isSwitch(text);
}

RunTimeOptions& runTimeOptions() {
    static RunTimeOptions options;
    return options;
}

}  // namespace cantidex::screen
