// Any bytes as a language file: parse, look up, decode, resolve references and write back.
#include <IniFile.h>
#include <LLT.h>

#include <DataIO.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks a small line limit now and then, so long lines get split.
  int32 maxLength = TLLT::LINE_LIMIT;
  if (size > 0 && data[0] < 16) maxLength = data[0];
  BMemoryIO in(data, size);
  TIniFile ini(&in, maxLength);
  TLLT llt;
  if (llt.Load(&ini) == 0) {
    for (const auto& [key, text] : llt.TextMap()) {
      if (std::strcmp(llt.Text(key.c_str()), text.c_str()) != 0) __builtin_trap();
    }
  }
  std::vector<const char*> names;
  ini.EnumSections(&names);
  std::vector<char> value(size_t(maxLength) + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];  // ChangeSection may add sections, moving nothing we hold
    ini.ChangeSection(name.c_str());
    std::vector<const char*> keys;
    ini.EnumKeys(&keys);
    for (const char* key : keys) {
      int32 n = 0;
      ini.ReadValue(key, value.data());
      ini.ReadValue(key, &n);
    }
    while (ini.ReadComment(value.data())) {
    }
  }
  BMallocIO out;
  ini.SetTo(&out, maxLength);
  ini.Flush(true);
  return 0;
}
