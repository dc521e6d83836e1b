// The program's run: the windows' layouts made known, the shared state, the login window, the
// message loop.
#pragma once

// Registers the layouts of the four windows (login, prompt, registration, console).
void register_layouts();

// "gmtool VERSION\n", for `gmtool --version`.
const char* version_line();

// Runs the program until no window is left; the exit steps follow in main.
int program_main();
