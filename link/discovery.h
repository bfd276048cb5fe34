// Finding the programmer: the identify handshake on object 15 and the search
// over the remembered port name and COM255 down to COM1, as the link runs
// them (link.h). Link::LastPortName is the port name the latest search last
// tried to open, "" (absent) until the first.
#pragma once

#include <string>

#include "link/link.h"

namespace programmer_link {

// "COM" and the number in decimal, without leading zeros.
std::string ComPortName(int number);

// Link::IdentifyProgrammer sends CmdIdentify on whatever object 15 holds
// and waits for one answer: StatusOk for IdentifyReply, StatusNoAnswer for
// any other byte or silence.
//
// Link::FindProgrammer tries the remembered name (on the connection still
// held, when it is the one), then COM255 down to COM1, keeping the first
// port whose device answers the handshake. Afterwards either StatusOk with
// object 15 open on LastPortName, or StatusNoAnswer with object 15 closed
// and LastPortName COM1. Link::SearchOutcomes says why it passed over each
// port that is there (see PortOutcome).
//
// The remembered name has its handshake alone. COM255 down to COM1 have
// theirs at once: every one that opens gets its identify byte without
// waiting for the others (at most as many waiting at a time as the host's
// waits take: every COM name on Linux, 60 on Windows),
// and all are waited for together, so that silent ports cost one time-out
// between them. The outcome is the one of a search port by port: a port
// before the first in the order whose device answered is waited for, ports
// after it are closed without waiting (they may have had the identify byte
// where a search port by port would not have reached them), and the
// reasons and LastPortName are those a search port by port leaves.

}  // namespace programmer_link
