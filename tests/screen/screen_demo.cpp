// A small screen that the terminal tests run in tmux: a title to type and
// a list of five rows to choose from, wired to the terminal the way the
// program is. It ends after showing the choice and reading one more key.

#include <unistd.h>

#include <array>
#include <string>

#include "platform/terminal_keys.h"
#include "platform/terminal_session.h"
#include "screen/accept.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/screens.h"

using namespace cantidex;
using namespace cantidex::screen;

namespace {

std::array<std::uint8_t, 30> title{};
std::int32_t row = 1;

constexpr std::array<Element, 5> elements{
    TextElement{.flags = flagConstantText, .colour = 0x1E, .row = 3, .col = 2, .length = 6, .text = "Title:"},
    EntryField{.colour = 0x1F, .row = 3, .col = 10, .highlight = 0x4F, .pictureRef = 1, .useRef = 2},
    RepeatGroup{.down = 5, .across = 1, .rowStep = 1, .indexRef = 3, .users = 2},
    TextElement{.colour = 0x17, .row = 6, .col = 11, .repeat = 3, .length = 20},
    ListField{.colour = 0x17, .row = 6, .col = 10, .repeat = 3, .highlight = 0x4F, .useRef = 3, .barHeight = 1, .barWidth = 22},
};
constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17}, elements};

}  // namespace

int main() {
    const auto options = platform::prepareTerminalKeys(STDIN_FILENO);
    if (!platform::startTerminalSession(STDIN_FILENO, STDOUT_FILENO)) return 1;
    const auto info = platform::terminalInfo(STDOUT_FILENO);
    setUpDisplay(info.hasColours);
    platform::TerminalPresenter terminal(STDOUT_FILENO, info.mode);
    setPresenter(&terminal);
    platform::TerminalKeySource keys(STDIN_FILENO, options, platform::escDelayFromEnvironment());
    resetKeyboard();
    keyboardDevice().keys = &keys;

    title.fill(' ');
    DescriptorArea owner;
    owner.bindPicture(1, Picture{30, 5});
    owner.bindVariable(2, Variable::text(title));
    owner.bindVariable(3, Variable::number(row));
    openScreen(definition, owner);
    for (int i = 1; i <= 5; ++i) showText(5 + i, 11, "Item " + std::to_string(i));
    displayFields();

    while (!(accept() == 2 && menuChoice() != 0)) {
    }
    const std::string typed(title.begin(), title.end());
    showText(20, 10, "Chosen " + std::to_string(menuChoice()) + ": " + typed.substr(0, typed.find_last_not_of(' ') + 1));
    readKey();
    closeScreen();
    platform::endTerminalSession();
    return 0;
}
