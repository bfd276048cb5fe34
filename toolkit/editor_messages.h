// The editor component's own numbers: the messages the hex view sends it,
// the style and indicator numbers they name, and the notification codes it
// reports. They
// are the component's published interface, written here once; the editor
// module, built against the component, checks the messages against it.
#pragma once

#include <cstdint>

namespace toolkit::editor {

enum Message : unsigned {
  SCI_SETUNDOCOLLECTION = 2012,
  SCI_STYLESETSIZE = 2055,
  SCI_STYLESETFONT = 2056,
  SCI_SETSELFORE = 2067,
  SCI_SETCARETPERIOD = 2076,
  SCI_SETHSCROLLBAR = 2130,
  SCI_SETREADONLY = 2171,
  SCI_SETTEXT = 2181,
  SCI_SETMARGINWIDTHN = 2242,
  SCI_USEPOPUP = 2371,
  SCI_INDICSETSTYLE = 2080,
  SCI_INDICSETFORE = 2082,
  SCI_SETINDICATORCURRENT = 2500,
  SCI_INDICATORFILLRANGE = 2504,
  SCI_INDICATORCLEARRANGE = 2505,
  SCI_INDICSETUNDER = 2510,
  SCI_INDICSETALPHA = 2523,
};

// The style every other style starts from.
inline constexpr std::uintptr_t STYLE_DEFAULT = 32;

// The first indicator that no lexer uses, and an indicator's look: a box
// filled over the whole character cell.
inline constexpr std::uintptr_t INDICATOR_CONTAINER = 8;
inline constexpr std::intptr_t INDIC_STRAIGHTBOX = 8;

enum Notification : int {
  SCN_UPDATEUI = 2007,
  SCN_MODIFIED = 2008,
};

}  // namespace toolkit::editor
