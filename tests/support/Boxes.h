// Answers every modal box with its first button and keeps its text and that button's label.
#pragma once

#include <InterfaceTesting.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include <string>
#include <vector>

class Boxes {
 public:
  Boxes() {
    kalvo_testing::set_modal_hook([this](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      ASSERT_NE(box, nullptr);
      fTexts.push_back(box->text().toStdString());
      fButtons.push_back(box->buttons().empty() ? "" : box->buttons().front()->text().toStdString());
      box->buttons().front()->click();
    });
  }
  ~Boxes() { kalvo_testing::set_modal_hook({}); }
  Boxes(const Boxes&) = delete;
  Boxes& operator=(const Boxes&) = delete;

  std::vector<std::string> fTexts;
  std::vector<std::string> fButtons;
};
