#include "screen/presentation.h"

#include "screen/video.h"

namespace cantidex::screen {

namespace {
platform::Presenter* thePresenter = nullptr;
}

void setPresenter(platform::Presenter* presenter) { thePresenter = presenter; }

platform::Presenter* presenter() { return thePresenter; }

void present() {
    if (thePresenter) thePresenter->present(videoState().frame);
}

}  // namespace cantidex::screen
