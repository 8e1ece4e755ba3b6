// The print spooler: whether printouts go to the system's default print queue, and sending one there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvala {

enum class PrintDestination { Spooler, File };

// The destination for a printout, from what `lpstat -d` said in the C locale: the spooler when it names a
// default destination; the file when it names none, or when it could not be run or failed (nothing).
PrintDestination ChoosePrintDestination(const std::optional<std::string>& defaultDestinationAnswer);

// Runs `lpstat -d` (no shell, the C locale) and gives its standard output; nothing when the CUPS client is
// not installed or lpstat failed.
std::optional<std::string> AskDefaultDestination();

// ChoosePrintDestination on what lpstat answers now.
PrintDestination FindPrintDestination();

// A printout as the spooler takes it: code page 437 turned into UTF-8, with line ends (CR, LF) and form
// feeds as they are; every other control byte becomes the glyph the screen shows for it.
std::string PrintJobText(std::string_view codePage437);

// Sends the text as one print job to the default destination (`lp` with the job on its standard input).
// Gives nothing when the spooler took it, otherwise why not (lp could not be run, or refused the job).
std::optional<std::string> SubmitPrintJob(std::string_view utf8Text);

}  // namespace korvala
