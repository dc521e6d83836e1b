// Compiled, never run: one window asked for the control of one name. The tests in
// tests/CMakeLists.txt define WINDOW and NAME; it compiles only when NAME names a control of
// WINDOW's own.
#include "access/login.h"
#include "access/prompt.h"
#include "access/register.h"
#include "console/console.h"

bool control_is_visible() { return WINDOW[NAME].visible(); }
