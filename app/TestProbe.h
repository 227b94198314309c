// A hook for the end-to-end tests: with $KALVO_TEST_PROBE naming a folder, the program writes
// what its main window shows (window.txt: language, texts, frame, visible rows, project title,
// the master's and each channel's instrument code, which rows are shown and which View-menu
// entries are marked, recent projects; rewritten a few times a second) and, once the window is on screen, a picture
// of it (window.png), and appends the text of every modal box to
// alerts.txt when it appears (the box is left for the test to answer, as a person would).
// Without the variable nothing happens.
#pragma once

class BWindow;

// Before the application object, whose constructor may already show a box.
void install_test_probe();
void start_test_probe(BWindow* window);
