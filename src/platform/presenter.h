#pragma once
// Where frames go: the terminal, or a test that reads the cells back.

#include "platform/frame.h"

namespace cantidex::platform {

class Presenter {
public:
    virtual ~Presenter() = default;

    // Shows the frame. Called before every wait for a key, so what the user
    // sees is always a complete frame.
    virtual void present(const Frame& frame) = 0;
};

}  // namespace cantidex::platform
