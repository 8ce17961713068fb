// The hymn update form. Not in yet: it returns at once.

#include "app/procedures.h"

namespace cantidex::app {

void updateForm(int) {}

void UPD_HYMNS13() { updateForm(1); }
void UPD_HYMNS21() { updateForm(2); }
void UPD_HYMNS31() { updateForm(3); }
void UPD_HYMNS41() { updateForm(4); }
void UPD_HYMNS51() { updateForm(5); }
void UPD_HYMNS61() { updateForm(6); }
void UPD_HYMNS7() { updateForm(7); }

}  // namespace cantidex::app
