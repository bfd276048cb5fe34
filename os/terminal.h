// The standard streams: whether one is a terminal (a program draws a
// progress bar there, and writes plain lines into a pipe or a log), what
// the terminal takes and how wide it is, text written as the terminal
// shows it, pipes whose reader went away, and bytes passed through
// unchanged.
#pragma once

#include <string>
#include <string_view>

namespace os {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(StandardStream stream);

// What this system's users call such a stream: "a terminal", "a console".
const char* TerminalWord();

// Whether the terminal on the stream moves its cursor and erases by escape
// sequences ("\r\033[K" writes a line over in place), asking it first where
// it must be asked: a Windows console is put into virtual-terminal
// processing, and given its mode back when the program exits; a console
// that takes the mode but still shows the sequences as text (older
// Windows, Wine's console window) counts as one that does not. A terminal
// that does not is written over with a carriage return and blanks. False
// for a stream that is no terminal, and for the terminal TERM=dumb names.
bool UseEscapeSequences(StandardStream stream);

// The terminal's width in columns: a line as wide wraps, and a carriage
// return no longer reaches its start. 0 when it is unknown or no terminal.
int TerminalColumns(StandardStream stream);

// The UTF-8 text as WriteText will show it: on a POSIX system whose locale
// has another encoding (KOI8-R; ASCII under LANG=C), with each character
// that encoding lacks replaced (a Cyrillic letter by its Latin spelling,
// anything else by '?', os/posix/locale_text.h); as it is elsewhere. What
// measures a line for a terminal measures this.
std::string ShownText(std::string_view text);

// Writes UTF-8 text to the standard output or error, flushed. On a Windows
// console it goes as UTF-16 characters (WriteConsoleW), which the console
// shows whatever its code page; anywhere else on Windows as its bytes
// unchanged. On a POSIX system, a terminal, a pipe or a file alike, it goes
// in the encoding of the user's locale (ShownText's characters), and so as
// its bytes unchanged under a UTF-8 locale. False when the stream refuses
// it.
bool WriteText(StandardStream stream, std::string_view text);

// Writes UTF-8 text that stays UTF-8 whatever the locale (JSON is UTF-8 by
// definition): as WriteText does on a Windows console, as its bytes
// anywhere else.
bool WriteUtf8Text(StandardStream stream, std::string_view text);

// Drops what was typed on the terminal (a console) that is the standard
// input and not read yet, so that a question is answered only by what is
// typed after it. Nothing where the standard input is no terminal: a
// pipe's or a file's lines are answers given in advance, on purpose.
void DiscardTypedAhead();

// A write to a pipe whose reader is gone fails (EPIPE) instead of ending
// the process by SIGPIPE, so that a program whose output is cut short
// still ends in order, its port closed.
void IgnoreBrokenPipes();

// The standard streams carry bytes as they are, so that an image read to
// the standard output or taken from the standard input is the image: where
// the C runtime has a text mode (Windows), it would write every 0x0A as
// 0x0D 0x0A and end the input at 0x1A. Lines end with 0x0A everywhere.
void UseBinaryStandardStreams();

}  // namespace os
