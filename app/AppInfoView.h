// TAppInfoView: the about window's first page: the program's icon, name, version and rights
// line above a separator.
#pragma once

#include <KORDlgView.h>

#include <memory>
#include <string>

class BBitmap;
class BBox;
class BStringView;

class TAppInfoView : public TKORDlgView {
 public:
  // The page's size; the language page takes the same. Tall enough for the language page to
  // show the five blocks of a language's details without scrolling in either shipped
  // language.
  static constexpr float WIDTH = 320;
  static constexpr float HEIGHT = 290;

  // Named "AppInfoView", at (0, 0).
  TAppInfoView();
  ~TAppInfoView() override;

  // Sets the three lines under the window's lock: -1 (nothing changed) when the window
  // exists but cannot be locked, else 0.
  int32 SetAppInfo(const char* name, const char* version, const char* rights);
  std::string AppName() const;

  void Draw(BRect updateRect) override;

 private:
  BStringView* fAppName;
  BStringView* fAppVer;
  BStringView* fCright;
  BBox* fSeparator;
  std::unique_ptr<BBitmap> fIcon;
};
