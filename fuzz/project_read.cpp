// Project files come from anywhere the user can reach. Whatever is read must write out as a
// file that reads back the same (the title as the writer stores it).
#include <ProjectFile.h>

#include <DataIO.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  BMemoryIO in(bytes, size);
  TProjectData data;
  if (read_project(in, &data) != TProjectReadResult::OK) return 0;

  const TProjectTexts texts{"t", "s", "v", "d", "c", "new"};
  BMallocIO out;
  if (write_project(out, data, texts) != B_OK) std::abort();
  out.Seek(0, SEEK_SET);
  TProjectData back;
  if (read_project(out, &back) != TProjectReadResult::OK) std::abort();
  if (back.title != project_title_to_write(data.title, texts.newProjTitle)) std::abort();
  if (back.dynamic != data.dynamic) std::abort();
  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    if (back.slave[i] != data.slave[i] || back.shown[i] != data.shown[i]) std::abort();
    if (data.dynamic ? back.changes[i] != data.changes[i] : back.inst[i] != data.inst[i])
      std::abort();
  }
  return 0;
}
