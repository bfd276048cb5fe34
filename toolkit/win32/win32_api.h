// The Windows headers as the toolkit includes them: the W calls only, the
// common controls and dialogs, and none of the macros that would rename
// the toolkit's own members (MessageBox).
#pragma once

// windows.h first: the other two build on its types.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#undef MessageBox
