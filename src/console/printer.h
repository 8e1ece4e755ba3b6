// The Printer: an 80-column stream of lines ended by CR LF; each printout goes to the default print queue
// as one job, or is appended to the printout file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/print_spooler.h"

namespace korvala {

class Console;

constexpr int PRINTER_COLUMNS = 80;
constexpr char FORM_FEED = 12;
// What the printout file shows for a control byte of a printed text.
constexpr char CONTROL_BYTE_IN_FILE = '?';

// Whether a printer may send its printouts to the print spooler.
enum class PrinterOutput { SpoolerWhenThereIsOne, FileOnly };

// A printed text as the printout file takes it: code page 437 with every control byte (0 to 31 and 127)
// as CONTROL_BYTE_IN_FILE, so that a name cannot work the printer. The printout's own line ends and form
// feeds are not text: the Printer adds them as they are.
std::string PrintFileText(std::string_view codePage437);

class Printer {
 public:
  // The program's printer: each printout goes to the default print queue when the system has one, and
  // otherwise to korvala.prn in the current directory.
  Printer() : Printer("korvala.prn", PrinterOutput::SpoolerWhenThereIsOne) {}
  // A printer whose output goes to this file (and, when allowed, to the spooler when there is one).
  explicit Printer(std::string path, PrinterOutput output = PrinterOutput::FileOnly)
      : path_(std::move(path)), output_(output) {}

  // Starts a printout (one listing, one set of groups, one team division) with the title of its print
  // job. Its destination is decided at its first line. In the file, a printout that follows an earlier one
  // starts with a form feed. While the printout waits for the print system (at most PRINT_SYSTEM_DEADLINE
  // at a time, then a RunError with a device timeout), the console's keyboard is watched: Esc throws
  // OperationAbandoned.
  void BeginPrintout(Console& console, std::string title);
  // Ends the printout: for the spooler, sends all its lines as one job. When the spooler refuses it, a
  // RunError with a device error is thrown and the printout stays whole, so that ending it again sends
  // it again. When lp does not answer in time (a device timeout), the job may have been taken all the
  // same: ending the printout again waits for that lp's answer, and sends the job again only when lp
  // says it was not taken. A printout without lines sends nothing.
  void EndPrintout();

  // Prints on the current line; a text of at most 80 characters that would pass column 80 starts a new line.
  void PrintText(std::string_view text);
  // Prints the form feed that starts a new page (a line end follows it, as after any text).
  void FormFeed();
  // Moves the print position to column n by printing blanks (same rule as the screen).
  void TabTo(int n);
  // Sends CR LF and writes the line out (to the file; for the spooler the line joins the job). When
  // writing fails, the unwritten part is dropped, so that the whole line can be printed again from its
  // start, and a RunError with a device error is thrown.
  //
  // The file is opened anew for each line and never blocks: one that is not a regular file, a terminal
  // or a printer device (a FIFO, a directory, /dev/null) is a printer that is not ready, and so is a
  // device that takes nothing for PRINT_SYSTEM_DEADLINE.
  void EndLine();
  // Characters on the current line (the print column minus 1).
  int Column() const { return column_; }
  const std::string& Path() const { return path_; }

 private:
  void Append(std::string_view fileText, std::string_view jobText);
  void WriteToFile(const std::string& bytes);

  std::string path_;
  PrinterOutput output_;
  // Everything since the last finished line, in both forms: for the file (code page 437) and for the
  // spooler (UTF-8).
  std::string pendingFile_;
  std::string pendingJob_;
  int column_ = 0;
  bool inPrintout_ = false;
  bool atPrintoutStart_ = false;                 // no line of the printout has gone out yet
  std::optional<PrintDestination> destination_;  // of the printout, once its first line is finished
  std::string job_;                              // the printout's lines for the spooler, in UTF-8
  std::string title_;                            // of the printout's print job
  PendingPrintJob unanswered_;                   // its lp, still sending it after a deadline
  Console* keyboard_ = nullptr;                  // watched for Esc while the printout waits
};

}  // namespace korvala
