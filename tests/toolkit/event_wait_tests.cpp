// The waits as an exchange and the dialogs lean on them: a closed window
// takes its queued events with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include <utility>
#include <vector>

#include "platform/toolkit.h"

namespace {

using platform::Event;
using platform::EventKind;
using platform::Ui;

constexpr int kWindow = 0;
constexpr int kDialog = 1;

class EventWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Ui().OpenWindow(kWindow, 300, 200, "main")); }
  void TearDown() override {
    Ui().CloseAll();
    while (Ui().WaitEvent(0).kind != EventKind::None) {
    }
  }
};

QWidget* TopLevelTitled(const char* title) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowTitle() == title) return widget;
  return nullptr;
}

// Two close requests reach the dialog as system messages together; one wait
// turns both into queued events. The dialog takes the first and closes: the
// second must not reach a later wait, where it would read as the main
// window's close and end the application.
TEST_F(EventWaitTest, ClosingAWindowDropsTheCloseRequestsQueuedForIt) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.WaitEvent(0);
  QWidget* dialog = TopLevelTitled("dialog");
  ASSERT_NE(dialog, nullptr);
  QCoreApplication::postEvent(dialog, new QCloseEvent);
  QCoreApplication::postEvent(dialog, new QCloseEvent);
  Event first = ui.WaitEvent();
  EXPECT_EQ(first.kind, EventKind::Close);
  EXPECT_EQ(first.source, kDialog);
  ui.CloseWindow(kDialog);
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None);
  EXPECT_TRUE(ui.IsWindowOpen(kWindow));
}

// Every kind of event a window gives goes with it; the other window's stay,
// in their order.
TEST_F(EventWaitTest, ClosingAWindowDropsAllItsQueuedEventsAndOnlyThose) {
  auto& ui = Ui();
  ui.CreateButton(4, 10, 10, 80, 25, "main");
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.CreateButton(7, 10, 10, 80, 25, "dialog");
  ui.CreateMenu(18, kDialog);
  ui.MenuTitle("File");
  ui.MenuItem(19, "Open");
  ui.AddShortcut(kDialog, platform::Key::AltF4, 23);
  ui.WaitEvent(0);

  ui.Click(4);
  ui.Click(7);
  ui.ChooseMenuItem(19);
  ui.PostEvent({EventKind::Menu, 23});  // the dialog's shortcut
  ui.RequestClose(kDialog);
  ui.RequestClose(kWindow);
  ui.PostEvent({EventKind::Gadget, 99});  // names nothing: no window to go with
  ui.CloseWindow(kDialog);

  std::vector<std::pair<EventKind, int>> left;
  for (Event e = ui.WaitEvent(0); e.kind != EventKind::None; e = ui.WaitEvent(0))
    left.emplace_back(e.kind, e.source);
  EXPECT_EQ(left, (std::vector<std::pair<EventKind, int>>{
                      {EventKind::Gadget, 4}, {EventKind::Close, kWindow}, {EventKind::Gadget, 99}}));
}

}  // namespace
