// The print spooler: whether printouts go to the system's default print queue, and sending one there.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvala {

class Console;

// The longest the program waits for the print system at one time: for lpstat or lp to end, or for a
// printer device to take more of a line. A scheduler on this machine or the next answers in milliseconds.
constexpr std::chrono::seconds PRINT_SYSTEM_DEADLINE{5};

enum class PrintDestination { Spooler, File };

// The destination for a printout, from what `lpstat -d` said in the C locale: the spooler when it names a
// default destination; the file when it names none, or when it could not be run or failed (nothing).
PrintDestination ChoosePrintDestination(const std::optional<std::string>& defaultDestinationAnswer);

// The waits for the CUPS client below: lpstat or lp that has not ended within PRINT_SYSTEM_DEADLINE is
// stopped and gives a RunError with a device timeout (24); while it runs, the keyboard (when given) is
// watched, and an Esc stops it and throws OperationAbandoned.

// Runs `lpstat -d` (no shell, the C locale) and gives its standard output; nothing when the CUPS client is
// not installed or lpstat failed.
std::optional<std::string> AskDefaultDestination(Console* keyboard = nullptr);

// ChoosePrintDestination on what lpstat answers now.
PrintDestination FindPrintDestination(Console* keyboard = nullptr);

// A printed text as the spooler takes it: each code page 437 byte as the UTF-8 of the character the
// screen shows for it, control bytes as their glyphs (so a name cannot work the printer). The printout's
// own line ends and form feeds are not text: the Printer adds them as they are.
std::string PrintJobText(std::string_view codePage437);

// A print job whose lp has not answered within PRINT_SYSTEM_DEADLINE: the scheduler may have taken the
// job all the same, so lp is let go on, and only its answer tells whether the job is to be sent again.
// lp is stopped when the job is dropped or this goes; a copy has no job of its own waiting.
class PendingPrintJob {
 public:
  PendingPrintJob();
  ~PendingPrintJob();
  PendingPrintJob(const PendingPrintJob&);
  PendingPrintJob& operator=(const PendingPrintJob&);
  PendingPrintJob(PendingPrintJob&&) noexcept;
  PendingPrintJob& operator=(PendingPrintJob&&) noexcept;

  // True while an lp that has not answered yet is waited for.
  bool Waiting() const { return client_ != nullptr; }
  // Stops the lp that has not answered (a job it had sent whole may still print, once).
  void Drop();

  struct Client;

 private:
  friend std::optional<std::string> SubmitPrintJob(std::string_view, const std::string&, Console*, PendingPrintJob*);
  std::unique_ptr<Client> client_;
};

// Sends the UTF-8 text as one print job with this title (none when empty) to the default destination
// (`lp` with the job on its standard input). Gives nothing when the spooler took it, otherwise why not
// (lp could not be run, or refused the job). With a pending job to keep: when lp does not answer within
// the deadline it goes on, the RunError of the deadline is thrown, and the next call with that pending
// job waits for the same lp's answer instead of sending the job a second time.
std::optional<std::string> SubmitPrintJob(std::string_view utf8Text, const std::string& title = "",
                                          Console* keyboard = nullptr, PendingPrintJob* pending = nullptr);

}  // namespace korvala
