// kalvo-layout-archive DESCRIPTION ARCHIVE: builds the views a layout description names and
// writes their archive (a flattened BMessage) to ARCHIVE, so a dialog's layout is data the
// program reads back, not code. Run at build time.
//
// A description is one view a line; blank lines and lines starting with '#' are skipped.
// The first view is the parent, every later one its child:
//
//   CLASS NAME LEFT TOP RIGHT BOTTOM [label "TEXT"] [divider X] [radio] [color R G B]
//
// CLASS is BView, BCheckBox, BButton or BMenuField. "radio" gives a menu field a pop-up menu
// in radio mode that shows its marked item (and nothing while none is); "color" sets the view
// colour. A mistake is reported with its line and no archive is written.
#include <Application.h>
#include <Button.h>
#include <CheckBox.h>
#include <MenuField.h>
#include <PopUpMenu.h>
#include <View.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct LayoutLine {
  std::string className;
  std::string name;
  BRect frame;
  std::string label;
  std::optional<float> divider;
  bool radio = false;
  std::optional<rgb_color> color;
};

// Words of a line; a word in double quotes may hold blanks. False for an unclosed quote.
bool split_words(const std::string& line, std::vector<std::string>* words) {
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      at++;
      continue;
    }
    if (line[at] == '"') {
      size_t close = line.find('"', at + 1);
      if (close == std::string::npos) return false;
      words->push_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    size_t end = line.find_first_of(" \t", at);
    if (end == std::string::npos) end = line.size();
    words->push_back(line.substr(at, end - at));
    at = end;
  }
  return true;
}

bool to_number(const std::string& word, float* value) {
  char* end = nullptr;
  *value = std::strtof(word.c_str(), &end);
  return !word.empty() && end != nullptr && *end == '\0';
}

// The line's view, or a reason in *error.
std::optional<LayoutLine> parse_line(const std::vector<std::string>& words, std::string* error) {
  if (words.size() < 6) {
    *error = "expected CLASS NAME LEFT TOP RIGHT BOTTOM";
    return std::nullopt;
  }
  LayoutLine view;
  view.className = words[0];
  view.name = words[1];
  float edges[4];
  for (int i = 0; i < 4; i++) {
    if (!to_number(words[size_t(2 + i)], &edges[i])) {
      *error = "not a number: " + words[size_t(2 + i)];
      return std::nullopt;
    }
  }
  view.frame = BRect(edges[0], edges[1], edges[2], edges[3]);
  for (size_t i = 6; i < words.size(); i++) {
    const std::string& word = words[i];
    auto numbers = [&](size_t count, float* out) {
      if (i + count >= words.size()) return false;
      for (size_t k = 0; k < count; k++)
        if (!to_number(words[i + 1 + k], &out[k])) return false;
      i += count;
      return true;
    };
    float n[3];
    if (word == "label" && i + 1 < words.size()) {
      view.label = words[++i];
    } else if (word == "divider" && numbers(1, n)) {
      view.divider = n[0];
    } else if (word == "radio") {
      view.radio = true;
    } else if (word == "color" && numbers(3, n)) {
      view.color = rgb_color{uint8(n[0]), uint8(n[1]), uint8(n[2]), 255};
    } else {
      *error = "unknown or incomplete option: " + word;
      return std::nullopt;
    }
  }
  return view;
}

std::unique_ptr<BView> make_view(const LayoutLine& line, std::string* error) {
  std::unique_ptr<BView> view;
  const char* name = line.name.c_str();
  const char* label = line.label.c_str();
  if (line.className == "BView") {
    view = std::make_unique<BView>(line.frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
  } else if (line.className == "BCheckBox") {
    view = std::make_unique<BCheckBox>(line.frame, name, label, nullptr);
  } else if (line.className == "BButton") {
    view = std::make_unique<BButton>(line.frame, name, label, nullptr);
  } else if (line.className == "BMenuField") {
    auto field = std::make_unique<BMenuField>(line.frame, name, label,
                                              new BPopUpMenu("", line.radio, line.radio));
    if (line.divider) field->SetDivider(*line.divider);
    view = std::move(field);
  } else {
    *error = "unknown class: " + line.className;
    return nullptr;
  }
  if ((line.divider || line.radio) && line.className != "BMenuField") {
    *error = "divider and radio are for a BMenuField";
    return nullptr;
  }
  if (line.color) view->SetViewColor(*line.color);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DESCRIPTION ARCHIVE\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ensure_qt_application();

  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::unique_ptr<BView> parent;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    number++;
    std::vector<std::string> words;
    std::string error;
    if (!split_words(line, &words)) error = "unclosed quote";
    if (error.empty() && (words.empty() || words[0][0] == '#')) continue;
    std::optional<LayoutLine> parsed;
    std::unique_ptr<BView> view;
    if (error.empty()) parsed = parse_line(words, &error);
    if (parsed) view = make_view(*parsed, &error);
    if (view == nullptr) {
      std::fprintf(stderr, "%s:%d: %s\n", argv[1], number, error.c_str());
      return 1;
    }
    if (parent == nullptr) parent = std::move(view);
    else parent->AddChild(view.release());
  }
  if (parent == nullptr) {
    std::fprintf(stderr, "%s: no view\n", argv[1]);
    return 1;
  }

  BMessage archive;
  std::vector<char> bytes;
  status_t status = parent->Archive(&archive, true);
  if (status == B_OK) {
    bytes.resize(size_t(archive.FlattenedSize()));
    status = archive.Flatten(bytes.data(), ssize_t(bytes.size()));
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (status != B_OK || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
    std::fprintf(stderr, "%s: cannot write the archive\n", argv[2]);
    out.close();
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
