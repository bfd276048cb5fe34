// The hex dump text and the hex view: the erased dump, byte values at line
// boundaries, and exactly the messages the view is set up, refreshed and
// marked with, as the recording editor received them; where marks stand in
// the text; on the Qt toolkit's real editor, that refreshes leave no undo
// history behind; on each system's real component, that the marks reach it
// and go with the next text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image/chip_image.h"
#include "image/hex_view.h"
#include "objects/objects.h"
#include "os/executable_path.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"
#include "toolkit/editor.h"
#include "toolkit/editor_messages.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using testsupport::SentMessage;
using toolkit::Probe;
using toolkit::Ui;
using namespace toolkit::editor;  // the component's message numbers

image::ChipBytes Erased() {
  image::ChipBytes bytes;
  bytes.fill(0xFF);
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST(FormatHexDump, ErasedImageIs64LinesOfAddressAndF) {
  const std::string text = image::FormatHexDump(Erased());
  EXPECT_EQ(text.size(), 4606u);
  EXPECT_NE(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 64u);
  for (int k = 0; k < 64; ++k) {
    char address[8];
    std::snprintf(address, sizeof address, "%04X", 32 * k);
    EXPECT_EQ(lines[k], std::string(address) + ": " + std::string(64, 'F')) << "line " << k;
  }
  // Line ends are CR LF pairs and nothing else.
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF: \r\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 63);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 63);
}

// One byte changed in an erased image shows on its line only, as two
// upper-case digits in its column.
TEST(FormatHexDump, ByteValuesAtLineBoundaries) {
  struct Case {
    int address;
    std::uint8_t value;
    const char* lineAddress;
    const char* digits;
  };
  const Case cases[] = {
      {0, 0x00, "0000", "00"},    {31, 0x0A, "0000", "0A"},    // last byte of line 0
      {32, 0xA5, "0020", "A5"},                                // first byte of line 1
      {63, 0x0A, "0020", "0A"},   {1000, 0xFF, "03E0", "FF"},  // looks erased
      {2016, 0xA5, "07E0", "A5"}, {2047, 0x00, "07E0", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    image::ChipBytes bytes = Erased();
    bytes[c.address] = c.value;
    const std::vector<std::string> lines = Lines(image::FormatHexDump(bytes));
    ASSERT_EQ(lines.size(), 64u);
    const int line = c.address / 32;
    const int column = c.address % 32;
    EXPECT_EQ(lines[line], std::string(c.lineAddress) + ": " + std::string(2 * column, 'F') + c.digits +
                               std::string(62 - 2 * column, 'F'));
    for (int k = 0; k < 64; ++k) {
      if (k == line) continue;
      EXPECT_EQ(lines[k].substr(6), std::string(64, 'F')) << "line " << k;
    }
  }
}

TEST(FormatHexDump, EveryByteInAddressOrder) {
  image::ChipBytes bytes;
  for (int i = 0; i < image::kChipSize; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::string> lines = Lines(image::FormatHexDump(bytes));
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines[0], "0000: 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  EXPECT_EQ(lines[1], "0020: 202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F");
  EXPECT_EQ(lines[7], "00E0: E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF");
  EXPECT_EQ(lines[8], "0100: 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  EXPECT_EQ(lines[63], "07E0: E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF");
}

class HexViewTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override { Ui().OpenWindow(objects::kMainWindow, 725, 600, "t"); }

  image::ChipBytes image_ = image::ErasedImage();
};

std::vector<int> EveryAddress() {
  std::vector<int> all(image::kChipSize);
  for (int a = 0; a < image::kChipSize; ++a) all[a] = a;
  return all;
}

// Where the marks over bytes stand in the dump: line k starts at 72 k (70
// characters and CR LF), its first byte's digits 6 further on.
TEST(ByteRanges, TheDigitsOfEachRunOfNeighboursOnALine) {
  using image::TextRange;
  std::vector<TextRange> everyLine;
  for (int k = 0; k < 64; ++k) everyLine.push_back({72 * k + 6, 64});
  const struct {
    const char* what;
    std::vector<int> addresses;
    std::vector<TextRange> ranges;
  } cases[] = {
      {"none", {}, {}},
      {"the first byte", {0}, {{6, 2}}},
      {"the last byte of line 0", {31}, {{68, 2}}},
      {"the first byte of line 1", {32}, {{78, 2}}},
      {"the chip's last byte, at the text's end", {2047}, {{4604, 2}}},
      {"neighbours on a line make one run", {5, 6, 7}, {{16, 6}}},
      {"in any order, each once", {7, 5, 6, 5}, {{16, 6}}},
      {"neighbours across a line end make two", {31, 32}, {{68, 2}, {78, 2}}},
      {"a gap splits a run", {1, 3}, {{8, 2}, {12, 2}}},
      {"every address: one run a line", EveryAddress(), everyLine},
      {"no address outside the chip", {-1, 2048}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(image::ByteRanges(c.addresses), c.ranges) << c.what;
}

TEST_F(HexViewTest, MarkingSetsTheIndicatorAndMarksOnlyTheBytesGiven) {
  image::CreateHexView();
  image::RenderHexView(image_);
  const std::string text = testsupport::Editor().text;
  for (const std::vector<int>& addresses :
       {std::vector<int>{0, 1, 40}, std::vector<int>{2047}, std::vector<int>{}}) {
    SCOPED_TRACE(addresses.size());
    testsupport::Editor().messages.clear();
    image::MarkBytes(addresses);
    std::vector<SentMessage> expected = {
        {SCI_INDICSETSTYLE, INDICATOR_CONTAINER, INDIC_STRAIGHTBOX, ""},  // a box
        {SCI_INDICSETFORE, INDICATOR_CONTAINER, 0x0000E0, ""},            // red (0xBBGGRR)
        {SCI_INDICSETALPHA, INDICATOR_CONTAINER, 90, ""},                 // the digits show through
        {SCI_INDICSETUNDER, INDICATOR_CONTAINER, 1, ""},                  // under the text
        {SCI_SETINDICATORCURRENT, INDICATOR_CONTAINER, 0, ""},
        {SCI_INDICATORCLEARRANGE, 0, 4606, ""},  // the earlier marks go
    };
    std::vector<std::pair<int, int>> marked;
    for (const image::TextRange& range : image::ByteRanges(addresses)) {
      expected.push_back(
          {SCI_INDICATORFILLRANGE, static_cast<std::uintptr_t>(range.start), range.length, ""});
      marked.emplace_back(range.start, range.length);
    }
    EXPECT_EQ(testsupport::Editor().messages, expected);
    EXPECT_EQ(testsupport::Editor().MarkedRanges(), marked);
    // The text and its protection stay.
    EXPECT_EQ(testsupport::Editor().text, text);
    EXPECT_TRUE(testsupport::Editor().readOnly);
  }
}

TEST_F(HexViewTest, ANewTextTakesTheMarksWithIt) {
  image::CreateHexView();
  image::RenderHexView(image_);
  image::MarkBytes({3, 4});
  ASSERT_EQ(testsupport::Editor().MarkedRanges(), (std::vector<std::pair<int, int>>{{12, 4}}));
  image_[3] = 0x00;
  image::RenderHexView(image_);
  EXPECT_TRUE(testsupport::Editor().MarkedRanges().empty());
}

TEST_F(HexViewTest, CreateSendsTheTenSetUpMessagesAndNoOthers) {
  image::CreateHexView();
  EXPECT_EQ(testsupport::Editor().created, 1);
  EXPECT_TRUE(Probe().GadgetExists(objects::kHexView));
  const std::vector<SentMessage> expected = {
      {SCI_STYLESETFONT, STYLE_DEFAULT, 0, "Courier New"},  // font of the default style
      {SCI_STYLESETSIZE, STYLE_DEFAULT, 10, ""},            // its size
      {SCI_SETMARGINWIDTHN, 0, 0, ""},                      // margins 0, 1 and 2 have no width
      {SCI_SETMARGINWIDTHN, 1, 0, ""},
      {SCI_SETMARGINWIDTHN, 2, 0, ""},
      {SCI_SETHSCROLLBAR, 0, 0, ""},      // no horizontal scroll bar
      {SCI_SETSELFORE, 1, 0xFFFFFF, ""},  // selected text in white
      {SCI_SETCARETPERIOD, 0, 0, ""},     // the caret does not blink
      {SCI_USEPOPUP, 0, 0, ""},           // no context menu
      {SCI_SETUNDOCOLLECTION, 0, 0, ""},  // no undo history kept
  };
  EXPECT_EQ(testsupport::Editor().messages, expected);
}

TEST_F(HexViewTest, RenderReplacesTheTextBetweenWritableAndReadOnly) {
  image::CreateHexView();
  image_[5] = 0x5A;
  const std::string text = image::FormatHexDump(image_);
  for (int render = 1; render <= 2; ++render) {
    SCOPED_TRACE(render);
    testsupport::Editor().messages.clear();
    image::RenderHexView(image_);
    const std::vector<SentMessage> expected = {
        {SCI_SETREADONLY, 0, 0, ""},  // writable
        {SCI_SETTEXT, 0, 0, text},    // the whole text
        {SCI_SETREADONLY, 1, 0, ""},  // read-only again
    };
    EXPECT_EQ(testsupport::Editor().messages, expected);
    // Replaced, never appended to.
    EXPECT_EQ(testsupport::Editor().text, text);
    EXPECT_EQ(testsupport::Editor().text.size(), 4606u);
    EXPECT_TRUE(testsupport::Editor().readOnly);
  }
}

TEST_F(HexViewTest, RenderShowsTheImageItIsGiven) {
  image::CreateHexView();
  image_ = image::ErasedImage();
  image::RenderHexView(image_);
  EXPECT_EQ(testsupport::Editor().text, image::FormatHexDump(Erased()));
  image_[2047] = 0x00;
  image::RenderHexView(image_);
  EXPECT_EQ(Lines(testsupport::Editor().text)[63], "07E0: " + std::string(62, 'F') + "00");
}

// The system's own editor component: the Linux build's editor module, or
// Scintilla.dll beside the Windows program.
std::unique_ptr<toolkit::EditorFactory> RealComponent() {
#ifdef _WIN32
  const std::string program = os::ExecutablePath();
  const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
#else
  const char* build = std::getenv("ZARMEK_BUILD_DIR");
  const std::string folder = std::filesystem::absolute(std::string(build ? build : ".")).string() + "/";
#endif
  return toolkit::LoadEditorModule(folder + toolkit::kEditorModuleFileName);
}

// On the component itself, on both systems: the indicator marks exactly the
// stretches of the marked bytes (each character's indicator value read
// back), a second marking replaces the first, and a new text has none.
TEST_F(HexViewTest, OnTheRealComponentTheMarksStandOverTheBytesUntilTheNextText) {
  constexpr unsigned kValueAt = 2507;  // SCI_INDICATORVALUEAT
  auto factory = RealComponent();
  ASSERT_NE(factory, nullptr);
  Ui().SetEditorFactory(std::move(factory));
  image::CreateHexView();
  image::RenderHexView(image_);
  auto markedNow = [] {
    std::vector<std::pair<int, int>> ranges;
    for (int at = 0; at < image::kHexDumpLength; ++at) {
      if (Ui().Send(objects::kHexView, kValueAt, INDICATOR_CONTAINER, at) == 0) continue;
      if (!ranges.empty() && ranges.back().first + ranges.back().second == at) {
        ++ranges.back().second;
      } else {
        ranges.emplace_back(at, 1);
      }
    }
    return ranges;
  };
  const struct {
    std::vector<int> addresses;
    std::vector<std::pair<int, int>> ranges;
  } markings[] = {
      {{0, 1, 2047}, {{6, 4}, {4604, 2}}},
      {{33}, {{80, 2}}},
  };
  for (const auto& m : markings) {
    image::MarkBytes(m.addresses);
    EXPECT_EQ(markedNow(), m.ranges);
  }
  image_[33] = 0x00;
  image::RenderHexView(image_);
  EXPECT_TRUE(markedNow().empty());
}

#ifndef _WIN32
// On the component itself (the Linux build's editor module): a view
// refreshed at every read keeps no copy of the texts it showed before,
// which an undo history would hold, the whole dump once more for each
// refresh.
TEST_F(HexViewTest, OnTheRealComponentRefreshesLeaveNothingToUndo) {
  constexpr unsigned kGetLength = 2006;  // SCI_GETLENGTH
  constexpr unsigned kCanUndo = 2174;    // SCI_CANUNDO
  const char* build = std::getenv("ZARMEK_BUILD_DIR");
  const std::string module =
      std::filesystem::absolute(std::string(build ? build : ".") + "/" + toolkit::kEditorModuleFileName)
          .string();
  auto factory = toolkit::LoadEditorModule(module);
  ASSERT_NE(factory, nullptr) << module;
  Ui().SetEditorFactory(std::move(factory));
  image::CreateHexView();
  for (int render = 0; render < 3; ++render) {
    image_[render] = static_cast<std::uint8_t>(render);
    image::RenderHexView(image_);
  }
  EXPECT_EQ(Ui().Send(objects::kHexView, kGetLength, 0, 0), image::kHexDumpLength);
  // A read-only view never says it could undo; writable, it tells.
  Ui().Send(objects::kHexView, SCI_SETREADONLY, 0, 0);
  EXPECT_EQ(Ui().Send(objects::kHexView, kCanUndo, 0, 0), 0);
}
#endif

}  // namespace
