// Console work whose handlers are still to come: the controls exist and stay inert until then.
#include "app/handlers.h"

void load_item_codes() {}
void on_item_code_selected() {}
void on_find_item_clicked() {}
void on_red_letter_toggled() {}
void on_send_mail_clicked() {}
void on_clear_mail_clicked() {}
