#include "app/app_state.h"

#include "app/procedures.h"

namespace cantidex::app {

void resetAppState() {
    RequestCode = 0;
    RequestMessage.fill(' ');
}

}  // namespace cantidex::app
