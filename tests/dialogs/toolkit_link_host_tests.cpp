// The programmer dialog's link host on its own: what the link shows lands in
// the phase text (25), the progress bar (11) and the hex view, and each
// service of the window system is one event wait whose event is dropped.
#include <gtest/gtest.h>

#include <vector>

#include "dialogs/toolkit_link_host.h"
#include "image/chip_image.h"
#include "image/hex_view.h"
#include "objects/objects.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_editor.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Probe;
using toolkit::Ui;

class ToolkitLinkHostTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ui().OpenWindow(objects::kMainWindow, 725, 600, "main"));
    image::CreateHexView();
    ASSERT_TRUE(Ui().OpenWindow(objects::kDialogWindow, dialogs::kProgrammerDialogWidth,
                                dialogs::kProgrammerDialogHeight, "ZARMEK", 0));
    dialogs::CreateProgressGadgets();
  }
  image::ChipBytes image_ = image::ErasedImage();
  dialogs::ToolkitLinkHost host_{image_};
};

TEST_F(ToolkitLinkHostTest, PhaseAndProgressGoToTheDialogsGadgets) {
  host_.SetProgressMaximum(4096);
  host_.ShowPhaseText("Секундочку");
  host_.SetProgressValue(17);
  EXPECT_EQ(Probe().Attribute(objects::kProgressBar, toolkit::kAttributeProgressMaximum), 4096);
  EXPECT_EQ(Probe().Text(objects::kPhaseText), "Секундочку");
  EXPECT_EQ(Ui().State(objects::kProgressBar), 17);
  host_.SetProgressValue(0);
  host_.ShowPhaseText("");
  EXPECT_EQ(Ui().State(objects::kProgressBar), 0);
  EXPECT_EQ(Probe().Text(objects::kPhaseText), "");
  EXPECT_EQ(Probe().Attribute(objects::kProgressBar, toolkit::kAttributeProgressMaximum), 4096);
}

// The image shown is the one the host was given, as the link left it.
TEST_F(ToolkitLinkHostTest, AnImageReadIsRenderedInTheHexView) {
  image::ChipBytes& chip = image_;
  for (int i = 0; i < image::kChipSize; ++i) chip[i] = static_cast<std::uint8_t>(i * 7 + 3);
  testsupport::Editor().text.clear();
  host_.ShowImageRead();
  EXPECT_EQ(testsupport::Editor().text, image::FormatHexDump(chip));
}

// One queued event per service is taken and dropped: of three, the last is
// left after two services.
TEST_F(ToolkitLinkHostTest, EachServiceTakesOneEventAndDropsIt) {
  constexpr int kMarker = 1'000'000;
  for (int i = 0; i < 3; ++i) Probe().PostEvent({toolkit::EventKind::Menu, kMarker + i});
  host_.Wait(1, {});
  host_.Wait(1, {});
  std::vector<int> left;
  for (toolkit::Event e = Ui().WaitEvent(1); e.kind != toolkit::EventKind::None; e = Ui().WaitEvent(1))
    left.push_back(e.source - kMarker);
  EXPECT_EQ(left, std::vector<int>{2});
}

}  // namespace
