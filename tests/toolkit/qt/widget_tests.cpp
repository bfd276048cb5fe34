// What only the Qt backend shows: a gadget whose widget Qt deleted without
// the toolkit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "tests/toolkit/contract/fresh_toolkit.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Probe;
using toolkit::Ui;

constexpr int kWindow = 0;

class WidgetTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Ui().OpenWindow(kWindow, 300, 200, "main")); }
};

// A gadget's widget may go without the toolkit (the editor component
// deletes its own window): the record stays and reads as holding nothing.
TEST_F(WidgetTest, AGadgetWhoseWidgetIsGoneReadsAsNothing) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateButton(7, 10, 10, 80, 25, "go"));
  QPushButton* button = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* candidate = qobject_cast<QPushButton*>(widget);
    if (candidate && candidate->text() == "go") button = candidate;
  }
  ASSERT_NE(button, nullptr);
  delete button;
  ui.SetText(7, "stop");
  ui.DisableGadget(7, true);
  ui.SetToolTip(7, "tip");
  EXPECT_TRUE(probe.GadgetExists(7));
  EXPECT_EQ(probe.Text(7), "");
  EXPECT_EQ(probe.ToolTip(7), "");
  EXPECT_FALSE(probe.IsGadgetDisabled(7));
  int geometry[4] = {};
  EXPECT_FALSE(probe.GadgetGeometry(7, geometry));
  EXPECT_FALSE(probe.Click(7));
  ui.CloseWindow(kWindow);  // frees the record of a widget already gone
  EXPECT_FALSE(probe.GadgetExists(7));
}

}  // namespace
