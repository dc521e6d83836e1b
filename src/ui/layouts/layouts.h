// The layout tables of the console's four windows, registered with the window runtime at start-up.
#pragma once
#include "ui/runtime.h"

extern const ui::WindowSpec kLoginLayout;
extern const ui::WindowSpec kPromptLayout;
extern const ui::WindowSpec kRegisterLayout;
extern const ui::WindowSpec kConsoleLayout;
