// The project file: the part of the main view's state that the user keeps, as a small
// line-oriented text. The main view copies its state into TProjectData and back; this file
// only reads and writes the bytes, so the format can be checked and fuzzed without a view.
//
//   KalvoProj$1
//   (empty) // <Proj_Rem_Title>         title
//   Static | Dynamic
//   (empty) // <Proj_Rem_Slave>         16 × '0'/'1', channel 0 first
//   (empty) // <Proj_Rem_View>          16 × '0'/'1'
//   (empty) // <Proj_Rem_Channel_Data>
//   Static:  16 instrument codes, one a line
//   Dynamic: 16 × { (empty) // <Proj_Rem_Channel>N, "key,code" lines by key, "@EOC" }
//
// Lines end in one LF; empty lines and lines that begin with "//" are skipped on reading.
//
// Reading a file that was not written here:
// - It ends early (before a flag line, a code or a channel's "@EOC"): reading stops there;
//   whatever was not read keeps its value of a new project (Static, slave and shown on,
//   INST_ORG, no recorded changes), and what was read of a cut block is kept.
// - A flag line shorter than 16 characters: the missing channels are on.
// - An instrument code outside the table: INST_ORG in a Static file; in a Dynamic file the
//   change is left out. Numbers are read as the C library reads them (no digits: 0), keys
//   saturate at the 64-bit limits.
// Writing: a title is freed of every leading "//" (one removal could leave another, which
// would read back as a comment), cut at a line break and to what one line of the reader
// holds; an empty title is written as the new project's title, which goes through the same
// checks (and is "! ERROR !" when a language file leaves nothing of it).
#pragma once

#include <DataIO.h>
#include <Instruments.h>
#include <SupportDefs.h>

#include <map>
#include <string>

inline constexpr const char* PROJ_HEADER = "KalvoProj$1";
inline constexpr const char* PROJ_COMMENT = "\n// ";
inline constexpr const char* PROJ_MODE_DYNAMIC = "Dynamic";
inline constexpr const char* PROJ_MODE_STATIC = "Static";
inline constexpr const char* PROJ_END_OF_CHANNEL = "@EOC";
inline constexpr const char* PROJ_MIME_TYPE = "text/x-vnd.KORVAL-VintaroKalivox-Project";
inline constexpr const char* PROJ_EXT = "kvop";
// The exit project lies in the program's settings folder, <settings>/KORVAL/SETTINGS_FOLDER.
inline constexpr const char* PROJ_EXIT_FILE_NAME = "Kalvo_ExitProj.kvop";
inline constexpr const char* SETTINGS_FOLDER = "VintaroKalivox";
// The reader's line buffer, terminator included: longer lines come in pieces.
inline constexpr int32 PROJ_LINE_BUFFER = 1024;

struct TProjectData {
  TProjectData();

  std::string title;
  bool dynamic = false;
  bool slave[MIDI_CHANNEL_COUNT];
  bool shown[MIDI_CHANNEL_COUNT];
  int16 inst[MIDI_CHANNEL_COUNT];                            // Static files
  std::map<bigtime_t, int16> changes[MIDI_CHANNEL_COUNT];  // Dynamic files
};

// The language texts of the comment lines, and the title an empty title is saved as.
struct TProjectTexts {
  std::string remTitle, remSlave, remView, remChannelData, remChannel, newProjTitle;
};

// The title as it is written (see above).
std::string project_title_to_write(const std::string& title, const std::string& newProjTitle);

// Writes the whole file; the first failed write's error (B_OK when every byte went out).
status_t write_project(BPositionIO& out, const TProjectData& data, const TProjectTexts& texts);

enum class TProjectReadResult { OK, UNSUPPORTED_FORMAT };
// Reads from the current position. On UNSUPPORTED_FORMAT (the first valid line is not the
// header) data is left as it was; on OK it holds the file's project, a fresh TProjectData
// filled with what the file gave.
TProjectReadResult read_project(BPositionIO& in, TProjectData* data);
