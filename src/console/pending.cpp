// Console work whose handlers are still to come: the controls exist and stay inert until then.
#include "app/handlers.h"

void on_character_selected() {}
void on_recharge_cera_clicked() {}
void on_clear_cera_clicked() {}
