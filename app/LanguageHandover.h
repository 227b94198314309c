// Several copies of the program may run at once, but a language belongs to the user, not to
// a copy: a start whose every file is a language file, while a copy runs, gives the files to
// that copy (each as if dropped on its window) and opens no window of its own.
#pragma once

// True when the files were handed over; the start then ends.
bool hand_language_files_over(int argc, char** argv);
