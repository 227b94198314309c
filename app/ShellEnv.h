// Hands the main view and the main window what they take from the shell above them
// (channel/ViewEnv.h, window/WinEnv.h): the globals, the settings folder and the icons.
// Called before the main window is made.
#pragma once

void install_shell_env();
