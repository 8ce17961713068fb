// The hymn update form: one hymn with its thirteen fields, to add, view and
// change, or delete after a confirmation. The browse states the request in
// RequestCode and hands the record over in the hymnal's record buffer; the
// form edits the buffer in place, writes it, and answers with RequestCode 0
// once the file holds the change.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "hymnal/hymnal_files.h"
#include "app/procedures.h"
#include "app/update_form_screen.h"
#include "files/errors.h"
#include "files/record_access.h"
#include "platform/key_codes.h"
#include "screen/accept.h"
#include "screen/keyboard.h"
#include "screen/run_time_windows.h"
#include "screen/screens.h"

namespace cantidex::app {

namespace {

using namespace form;

enum Request : std::int16_t { requestAdd = 1, requestChange = 2, requestDelete = 3 };


bool lastKeyIs(screen::KeyCode key) { return decide(screen::lastKey() == key); }

std::string_view messageFor(std::int16_t request) {
    switch (request) {
        case requestAdd: return "Record will be Added";
        case requestChange: return "Record will be Changed";
        case requestDelete: return "Press Enter to Delete";
        default: return {};
    }
}

// RequestMessage without its outer blanks, centred in its 30 characters
// (the odd blank goes before it) and stored back.
void centreRequestMessage() {
    const std::string held(RequestMessage.begin(), RequestMessage.end());
    const auto first = held.find_first_not_of(' ');
    const std::string text = first == std::string::npos ? std::string{} : held.substr(first, held.find_last_not_of(' ') - first + 1);
    const std::size_t before = (RequestMessage.size() - text.size() + 1) / 2;
    RequestMessage.fill(' ');
    std::copy(text.begin(), text.end(), RequestMessage.begin() + static_cast<std::ptrdiff_t>(before));
}

void setRequestMessage(std::string_view text) {
    RequestMessage.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), RequestMessage.size()), RequestMessage.begin());
}

// The record written as the request says; the file's answer as ERROR gives it.
void writeRecord(files::FileControlBlock& file) {
    if (decide(RequestCode == requestAdd)) files::ADD(file);
    else if (decide(RequestCode == requestChange)) files::PUT(file);
    else if (decide(RequestCode == requestDelete)) files::DELETE(file);
}

// Keys that end a pass wherever they are pressed.
constexpr std::array<screen::KeyCode, 4> alertKeys{platform::keyCtrlEnter, platform::keyCtrlEsc, platform::keyF1, platform::keyF3};

enum class PassOutcome { again, leave };

// The fields from the completed one to passEnd, as one accept pass left them.
PassOutcome actOnPass(hymnal::HymnalFile& hymnal, int passEnd) {
    for (int fieldNo = screen::completedField(); fieldNo <= passEnd; ++fieldNo) {
        if (decide(fieldNo == firstStopField)) {
            if (lastKeyIs(platform::keyEsc)) return PassOutcome::leave;
            if (decide(RequestCode == requestDelete)) screen::selectField(confirmField);
        } else if (decide(fieldNo == titleField)) {
            // A hymn cannot be stored without a title.
            if (decide(hymnal.record.isBlank(hymnal::HymnField::TITLE))) {
                screen::beep();
                screen::selectField(titleField);
                return PassOutcome::again;
            }
        } else if (decide(fieldNo == writeField)) {
            writeRecord(hymnal.file);
            const std::string error = files::ERROR();
            if (decide(!error.empty())) {
                // Nothing was written: the request stands, so the caller does
                // not take the file for changed, and what the user typed is
                // still in the record buffer.
                screen::STOP(error);
                return PassOutcome::leave;
            }
            RequestCode = 0;
            return PassOutcome::leave;
        } else if (decide(fieldNo == confirmField)) {
            if (lastKeyIs(platform::keyEnter) || lastKeyIs(platform::keyCtrlEnter)) screen::selectField(writeField);
            else screen::beep();
        }
    }
    return PassOutcome::again;
}

// The confirmation of a delete shows no prompt of its own, and a pause
// field leaves the cursor where it is: the cursor marks it while it waits.
void markConfirmationField() {
    const screen::OpenScreen* form = screen::currentScreen();
    if (form != nullptr && form->currentField == confirmField)
        screen::setCursor(screen::fieldRow(confirmField), screen::fieldCol(confirmField));
}

void runForm(int number) {
    hymnal::HymnalFile& hymnal = hymnal::hymnalFile(number);
    const screen::Element& slot = messageSlot(number);
    for (;;) {
        centreRequestMessage();
        screen::assignText(slot, std::string_view(RequestMessage.data(), RequestMessage.size()));
        markConfirmationField();
        screen::setAlertKeys();
        for (const screen::KeyCode key : alertKeys)
            screen::setAlertKeys(key);
        screen::accept();
        if (lastKeyIs(platform::keyF1) || lastKeyIs(platform::keyF3)) {
            // The help key ended the field like Enter but left its variable
            // as it was; what was typed there is kept, not lost to the help.
            screen::updateFields(screen::completedField(), screen::completedField());
            if (decide(screen::lastKey() == platform::keyF1)) SHOWHELP2();
            else SHOWHELP3();
            screen::selectField(screen::completedField());
            continue;
        }
        if (lastKeyIs(platform::keyCtrlEsc)) return;
        setRequestMessage(messageFor(RequestCode));
        int passEnd = screen::completedField();
        if (lastKeyIs(platform::keyCtrlEnter)) {
            screen::updateFields();
            passEnd = screen::fieldCount();
        }
        if (actOnPass(hymnal, passEnd) == PassOutcome::leave) return;
    }
}

// Whatever way the form ends, its window goes and the browse beneath is back.
class FormWindow {
public:
    explicit FormWindow(int number) {
        hymnal::HymnRecord& record = hymnal::hymnalFile(number).record;
        area_.bindPicture(textPictureId, screen::Picture{static_cast<std::uint8_t>(hymnal::hymnFieldLength), 5});
        for (std::size_t i = 0; i < hymnal::hymnFieldCount; ++i)
            area_.bindVariable(static_cast<screen::DescriptorId>(firstHymnFieldId + i),
                               screen::Variable::text(record.field(static_cast<hymnal::HymnField>(i))));
        area_.bindConstant(emptyPromptId, "");
        screen::openScreen(formScreen(number), area_);
    }
    ~FormWindow() { screen::closeScreensOf(area_); }
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

private:
    screen::DescriptorArea area_;
};

}  // namespace

void updateForm(int number) {
    const FormWindow window(number);
    screen::setCursor();
    screen::displayFields();
    runForm(number);
}

void UPD_HYMNS13() { updateForm(1); }
void UPD_HYMNS21() { updateForm(2); }
void UPD_HYMNS31() { updateForm(3); }
void UPD_HYMNS41() { updateForm(4); }
void UPD_HYMNS51() { updateForm(5); }
void UPD_HYMNS61() { updateForm(6); }
void UPD_HYMNS7() { updateForm(7); }

}  // namespace cantidex::app
