/*
 * Writes a project as lines of text and reads such a file back into a TProjectData. On the way out
 * everything passes through TLineWriter, which holds the first write error, so write_project can
 * emit the whole layout without checks and ask for the status once. On the way in, TLineReader
 * yields one significant line at a time and read_project consumes them in the order write_project
 * emitted them. The lines carry no names, so a line added or dropped on one side alone shifts
 * everything after it.
 */
#include "ProjectFile.h"

#include <LLT.h>
#include <LineReader.h>
#include <TextUtils.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

class TLineWriter {
 public:
  explicit TLineWriter(BPositionIO& out) : fOut(out) {}
  void Line(const std::string& text) {
    Put(text.data(), text.size());
    Put("\n", 1);
  }
  // PROJ_COMMENT starts with a line break, so each comment is preceded by an empty line, which the
  // reader skips.
  void Comment(const std::string& text) { Line(PROJ_COMMENT + text); }
  status_t Status() const { return fStatus; }

 private:
  void Put(const char* bytes, size_t size) {
    // After the first error later writes do nothing, so Status() reports the original cause and no
    // bytes follow a gap.
    if (fStatus != B_OK || size == 0) return;
    ssize_t n = fOut.Write(bytes, size);
    if (n < 0)
      fStatus = status_t(n);
    else if (size_t(n) != size)
      fStatus = B_IO_ERROR;
  }
  BPositionIO& fOut;
  status_t fStatus = B_OK;
};

// A language text may hold a line break; in a comment it would start a data line.
std::string one_line(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

std::string flags(const bool values[MIDI_CHANNEL_COUNT]) {
  std::string line;
  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) line += values[i] ? '1' : '0';
  return line;
}

// Takes the full long long, so callers can test a number before narrowing it: 65537 cut to int16
// first would turn into 1.
bool is_table_code(long long code) {
  return (code >= INST_FIRST_VOICE && code <= INST_LAST_VOICE) || code == INST_ORG ||
         code == INST_RAND_STATIC || code == INST_RAND_DYNAMIC;
}

// The C library's reading: leading blanks, a sign, digits; none gives 0. Saturates.
long long decimal(const char* text) {
  errno = 0;
  return std::strtoll(text, nullptr, 10);
}

class TLineReader {
 public:
  explicit TLineReader(BPositionIO& in) : fIn(in) {}
  // False at the end of the file: nothing further is read.
  bool Next() { return korval::read_valid_text_line(fIn, fLine, sizeof fLine) > 0; }
  const char* Line() const { return fLine; }

 private:
  BPositionIO& fIn;
  char fLine[PROJ_LINE_BUFFER];
};

// Any character but '0' means on. "01" switches channel 0 off and leaves channels 1 to 15 on.
void read_flags(const char* line, bool values[MIDI_CHANNEL_COUNT]) {
  const size_t length = std::strlen(line);
  for (size_t i = 0; i < size_t(MIDI_CHANNEL_COUNT); i++) values[i] = i >= length || line[i] != '0';
}

// What of a title one line of the file can hold and read back as that line.
std::string title_line(const std::string& title) {
  size_t start = 0;
  while (title.compare(start, 2, "//") == 0) start += 2;
  std::string text = title.substr(start);
  const size_t lineBreak = text.find_first_of("\r\n");
  if (lineBreak != std::string::npos) text.erase(lineBreak);
  // Longer would come back as two lines and shift every line after it.
  size_t keep = size_t(PROJ_LINE_BUFFER - 1);
  // text[keep] exists because the text is longer than keep. Stepping back from byte 1023 to the
  // start of a character keeps a multi-byte character from being split.
  if (text.size() > keep) {
    while (keep > 0 && !korval::is_char_begin_byte(text[keep])) keep--;
    text.erase(keep);
  }
  return text;
}

}  // namespace

TProjectData::TProjectData() {
  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    slave[i] = true;
    shown[i] = true;
    inst[i] = INST_ORG;
  }
}

std::string project_title_to_write(const std::string& title, const std::string& newProjTitle) {
  std::string text = title_line(title);
  if (text.empty()) text = title_line(newProjTitle);
  // A language file can leave nothing of its text; an empty line would be skipped on reading.
  if (text.empty()) text = TLLT::MISSING_TEXT;
  return text;
}

status_t write_project(BPositionIO& out, const TProjectData& data, const TProjectTexts& texts) {
  TLineWriter w(out);
  w.Line(PROJ_HEADER);
  w.Comment(one_line(texts.remTitle));
  w.Line(project_title_to_write(data.title, texts.newProjTitle));
  w.Line(data.dynamic ? PROJ_MODE_DYNAMIC : PROJ_MODE_STATIC);
  w.Comment(one_line(texts.remSlave));
  w.Line(flags(data.slave));
  w.Comment(one_line(texts.remView));
  w.Line(flags(data.shown));
  w.Comment(one_line(texts.remChannelData));
  const std::string remChannel = one_line(texts.remChannel);
  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    if (!data.dynamic) {
      w.Line(std::to_string(data.inst[i]));
      continue;
    }
    w.Comment(remChannel + std::to_string(i));
    // The map iterates by ascending key, which gives the file its order.
    for (const auto& [key, code] : data.changes[i])
      w.Line(std::to_string(key) + "," + std::to_string(code));
    w.Line(PROJ_END_OF_CHANNEL);
  }
  return w.Status();
}

TProjectReadResult read_project(BPositionIO& in, TProjectData* data) {
  TLineReader r(in);
  if (!r.Next() || std::strcmp(r.Line(), PROJ_HEADER) != 0)
    return TProjectReadResult::UNSUPPORTED_FORMAT;

  // Filled apart from *data; done() moves it over at whichever point the lines run out, so an
  // early end still counts as OK.
  TProjectData read;
  auto done = [&] {
    *data = std::move(read);
    return TProjectReadResult::OK;
  };
  if (!r.Next()) return done();
  read.title = r.Line();
  if (!r.Next()) return done();
  // Case is ignored here, unlike in the header line, and any word other than Dynamic means Static.
  read.dynamic = strcasecmp(r.Line(), PROJ_MODE_DYNAMIC) == 0;
  if (!r.Next()) return done();
  read_flags(r.Line(), read.slave);
  if (!r.Next()) return done();
  read_flags(r.Line(), read.shown);

  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    if (!read.dynamic) {
      if (!r.Next()) return done();
      const long long code = decimal(r.Line());
      read.inst[i] = is_table_code(code) ? int16(code) : int16(INST_ORG);
      continue;
    }
    for (;;) {
      if (!r.Next()) return done();
      if (std::strcmp(r.Line(), PROJ_END_OF_CHANNEL) == 0) break;
      // For "480,12" the number stops at the comma, giving key 480, and the code is read from
      // behind it. A line without a comma counts as code 0.
      const bigtime_t key = decimal(r.Line());
      const char* comma = std::strchr(r.Line(), ',');
      const long long code = comma != nullptr ? decimal(comma + 1) : 0;
      if (is_table_code(code)) read.changes[i].emplace(key, int16(code));  // the first stays
    }
  }
  return done();
}
