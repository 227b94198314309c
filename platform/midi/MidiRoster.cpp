#include <MidiRoster.h>
