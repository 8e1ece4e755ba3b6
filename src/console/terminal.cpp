// The terminal device: paints the screen model with ncursesw, reads keys, and gives the terminal back as it
// was on every way out.
#include "console/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "console/code_page_437.h"
#include "console/terminal_maps.h"

// curses.h defines COLOR_BLACK .. COLOR_WHITE as macros, so it comes after every header of ours; below,
// COLOR_* are the curses colours.
#include <curses.h>
// term.h gives setupterm; its capability macros named like ordinary words (lines, columns) are not used.
#include <term.h>
#undef lines
#undef columns

namespace korvala {

namespace {

// ---- What the signal handlers may touch ---------------------------------------------------------------
// Everything here is written only while the ending signals are blocked, and read by the handlers with
// nothing but async-signal-safe calls (write, tcsetattr, sigaction, raise).

volatile sig_atomic_t terminalOpen = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t suspendPending = 0;
std::array<char, 512> restoreSequence{};  // what endwin would send: colours, attributes, cursor, screen
size_t restoreLength = 0;
termios savedInput{};
termios savedOutput{};

// Ending signals restore the terminal and then end the program by the same signal.
constexpr std::array<int, 4> ENDING_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Fault signals restore the terminal and then take their usual course (a core dump, a sanitizer report).
constexpr std::array<int, 5> FAULT_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::array<struct sigaction, NSIG> previousActions{};
std::array<bool, NSIG> handlerInstalled{};

// Ctrl-Z, read as a character since input is raw: the terminal device suspends the program instead of
// passing it on, as the keyboard's suspend would in the terminal's normal mode.
constexpr wint_t SUSPEND_CHARACTER = 26;

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

// The restore of a signal handler: async-signal-safe, so no curses call.
void RestoreFromSignal() {
  if (terminalOpen == 0) return;
  terminalOpen = 0;
  WriteAll(STDOUT_FILENO, restoreSequence.data(), restoreLength);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
  tcsetattr(STDOUT_FILENO, TCSANOW, &savedOutput);
}

extern "C" void OnEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreFromSignal();
  // The signal is blocked while its handler runs: it is delivered again, with its former action, on return.
  sigaction(signalNumber, &previousActions[static_cast<size_t>(signalNumber)], nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

extern "C" void OnFaultSignal(int signalNumber, siginfo_t* info, void*) {
  RestoreFromSignal();
  sigaction(signalNumber, &previousActions[static_cast<size_t>(signalNumber)], nullptr);
  // A real fault repeats when the handler returns and then meets the former action; a signal sent by
  // kill or abort has to be raised again.
  if (info == nullptr || info->si_code <= 0) raise(signalNumber);
}

// The size is read when the key wait notices the flag; curses leaves SIGWINCH to us once this is set.
extern "C" void OnResizeSignal(int) { resizePending = 1; }

// A SIGTSTP from outside: the key wait suspends as for Ctrl-Z; curses leaves SIGTSTP to us once this is set.
extern "C" void OnSuspendSignal(int) { suspendPending = 1; }

// Blocks the ending signals while curses writes or changes its state, so that a handler never restores
// the terminal in the middle of an escape sequence or of endwin.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : ENDING_SIGNALS) sigaddset(&set, signalNumber);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Installed before curses starts, which then leaves these signals alone. A signal that the program was
// started with ignored (nohup, a background job) stays ignored.
void InstallSignalHandlers() {
  for (int signalNumber : ENDING_SIGNALS) {
    const auto index = static_cast<size_t>(signalNumber);
    if (handlerInstalled[index]) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int other : ENDING_SIGNALS) sigaddset(&action.sa_mask, other);
    sigaction(signalNumber, nullptr, &previousActions[index]);
    if (previousActions[index].sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
    handlerInstalled[index] = true;
  }
  for (int signalNumber : FAULT_SIGNALS) {
    const auto index = static_cast<size_t>(signalNumber);
    if (handlerInstalled[index]) continue;
    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int other : ENDING_SIGNALS) sigaddset(&action.sa_mask, other);
    sigaction(signalNumber, &action, &previousActions[index]);
    handlerInstalled[index] = true;
  }
  const auto resize = static_cast<size_t>(SIGWINCH);
  if (!handlerInstalled[resize]) {
    struct sigaction action {};
    action.sa_handler = OnResizeSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &previousActions[resize]);
    handlerInstalled[resize] = true;
  }
  const auto suspend = static_cast<size_t>(SIGTSTP);
  if (!handlerInstalled[suspend]) {
    struct sigaction action {};
    action.sa_handler = OnSuspendSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, nullptr, &previousActions[suspend]);
    if (previousActions[suspend].sa_handler != SIG_IGN) {
      sigaction(SIGTSTP, &action, nullptr);
      handlerInstalled[suspend] = true;
    }
  }
}

// Suspending is for a program whose starter can resume it: SIGTSTP ignored at start says it cannot.
bool CanSuspend() { return handlerInstalled[static_cast<size_t>(SIGTSTP)]; }

// Stops for the shell's job control and returns once SIGCONT has come: the target is 0 for the whole
// process group or this process's id. Where no shell could resume the process (no job control: the kernel
// discards the stop of such a process group), it returns at once.
void StopForJobControl(pid_t target) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t previous;
  sigprocmask(SIG_UNBLOCK, &stop, &previous);
  kill(target, SIGTSTP);  // delivered before kill returns, as the process is among the targets
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

void RemoveSignalHandlers() {
  for (size_t index = 0; index < handlerInstalled.size(); ++index) {
    if (!handlerInstalled[index]) continue;
    sigaction(static_cast<int>(index), &previousActions[index], nullptr);
    handlerInstalled[index] = false;
  }
}

// ---- Start and end --------------------------------------------------------------------------------------

// A terminfo string as it goes to the terminal: padding such as "$<5>" is for tputs and is left out.
std::string WithoutPadding(const char* capability) {
  std::string text;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return WithoutPadding(value);
}

// What endwin sends, prepared in advance for the signal handlers: colours and attributes off, the cursor
// to the bottom-left corner and visible, keypad mode off, the former screen back. Ending signals blocked.
void PrepareRestoreSequence() {
  std::string sequence = Capability("op") + Capability("sgr0");
  const char* cursorAddress = tigetstr("cup");
  if (cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1)) {
    const char* move = tiparm(cursorAddress, LINES > 0 ? LINES - 1 : 0, 0);
    if (move != nullptr) sequence += WithoutPadding(move);
  }
  sequence += Capability("cnorm") + Capability("rmkx") + Capability("rmcup");
  restoreLength = sequence.size() < restoreSequence.size() ? sequence.size() : restoreSequence.size();
  std::memcpy(restoreSequence.data(), sequence.data(), restoreLength);
}

[[noreturn]] void OnUncaughtException() {
  RestoreTerminal();
  std::string what = "an exception of unknown type";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      what = exception.what();
    } catch (...) {
    }
  }
  std::fprintf(stderr, "korvala: stopped by an unexpected error: %s\n", what.c_str());
  std::abort();
}

void RestoreAtExit() { RestoreTerminal(); }

bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The screen needs Unicode (box characters, accented letters, control-code glyphs). The user's locale
// decides the encoding; when it names none at all (the C locale: no LANG set), UTF-8 is taken, which is
// what terminals speak.
void ChooseCharacterEncoding() {
  std::setlocale(LC_CTYPE, "");
  if (LocaleIsUtf8() || std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") != 0) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr && LocaleIsUtf8()) return;
  std::setlocale(LC_CTYPE, "");
}

std::string UnknownTerminalMessage() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return "korvala: the terminal type is not known (TERM is not set).";
  return std::string("korvala: cannot use the terminal type \"") + type + "\" (set TERM to your terminal's type).";
}

std::string NoCursorMessage() {
  const char* type = std::getenv("TERM");
  return std::string("korvala: the terminal type \"") + (type != nullptr ? type : "") +
         "\" cannot move the cursor; Korvala needs a full-screen terminal (set TERM to your terminal's type).";
}

bool HasString(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

// Refuses a terminal type that is unknown or cannot show a full screen: no cursor addressing (a dumb
// terminal), a hardcopy or an overstriking terminal. Only the description is read, then dropped again:
// nothing is sent to the terminal and its modes stay as they are.
void CheckTerminalType() {
  int result = 0;
  const bool known = setupterm(nullptr, STDOUT_FILENO, &result) == OK;
  const bool fullScreen = known && HasString("cup") && tigetflag("hc") <= 0 && tigetflag("os") <= 0;
  if (cur_term != nullptr) del_curterm(cur_term);
  if (fullScreen) return;
  // The terminal library refuses a hardcopy terminal itself, and says so with a result of 1.
  if (known || result == 1) throw TerminalUnavailable(NoCursorMessage());
  throw TerminalUnavailable(UnknownTerminalMessage());
}

// ---- Colours --------------------------------------------------------------------------------------------

ColorMode colorMode = ColorMode::Monochrome;

void SetUpColors() {
  colorMode = ColorMode::Monochrome;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colorMode = ColorMode::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colorMode = ColorMode::EightWithBold;
  } else {
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  const int foregrounds = colorMode == ColorMode::Sixteen ? 16 : 8;
  for (int foreground = 0; foreground < foregrounds; ++foreground)
    for (int background = 0; background < 8; ++background)
      if (PairOf(foreground, background) != 0)
        init_pair(PairOf(foreground, background), CursesColor(foreground), CursesColor(background));
}

attr_t AttributesOf(CellLook look) { return (look.bold ? A_BOLD : A_NORMAL) | (look.reverse ? A_REVERSE : A_NORMAL); }

// The keys still to come of the last typed character (œ gives o, then e); one terminal per process.
std::deque<Key> pendingKeys;

std::optional<Key> NextPendingKey() {
  if (pendingKeys.empty()) return std::nullopt;
  const Key key = pendingKeys.front();
  pendingKeys.pop_front();
  return key;
}

// The first key of a typed character, the rest kept for the next reads.
std::optional<Key> TypedKeyOf(wint_t code) {
  const std::vector<Key> keys = CharacterKeysOf(code);
  pendingKeys.insert(pendingKeys.end(), keys.begin(), keys.end());
  return NextPendingKey();
}

bool TooSmall() { return LINES < SCREEN_ROWS || COLS < SCREEN_COLUMNS; }

// The terminal has gone when poll says it hung up or failed, or when it is readable with nothing to read
// (the end of input).
void ThrowIfGone(short revents) {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) throw TerminalLost("korvala: the terminal has gone.");
  if ((revents & POLLIN) == 0) return;
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0)
    throw TerminalLost("korvala: the terminal's input has ended.");
}

// Waits in the kernel for the descriptors (the terminal's input first) until the timeout (none: no limit).
// SIGWINCH and SIGTSTP are let through only inside ppoll, so one that comes just before the wait is not
// missed; the ending signals always are, also while a save holds them back. Gives the number of
// descriptors ready: 0 when a resize or suspend is pending, a signal came or the timeout passed. The
// terminal, ready, is checked for having gone.
int PollWithTerminal(pollfd* fds, nfds_t count, const timespec* timeout) {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGWINCH);
  sigaddset(&wake, SIGTSTP);
  sigset_t during;
  sigprocmask(SIG_BLOCK, &wake, &during);
  sigdelset(&during, SIGWINCH);
  sigdelset(&during, SIGTSTP);
  for (int signalNumber : ENDING_SIGNALS) sigdelset(&during, signalNumber);
  const int ready = resizePending != 0 || suspendPending != 0 ? 0 : ppoll(fds, count, timeout, &during);
  const int pollError = errno;
  sigprocmask(SIG_UNBLOCK, &wake, nullptr);
  if (ready < 0) {
    if (pollError == EINTR || pollError == EAGAIN) return 0;
    throw TerminalLost("korvala: the terminal can no longer be read.");
  }
  if (ready > 0) ThrowIfGone(fds[0].revents);
  return ready;
}

// Nothing to read: waits in the kernel for input (true) or a resize or suspend (false). A terminal that
// has gone throws.
bool AwaitInputOrResize() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return PollWithTerminal(&input, 1, nullptr) > 0 && input.revents != 0;
}

// Nothing was read without waiting: a terminal that has gone (hung up, its input ended) throws, so that
// a look at the keyboard notices it as a wait does.
void CheckNotGone() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) > 0) ThrowIfGone(input.revents);
}

timespec TimeUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
  const long long nanoseconds = left.count() > 0 ? left.count() : 0;
  return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

}  // namespace

// ---- The Terminal ---------------------------------------------------------------------------------------

void RestoreTerminal() {
  EndingSignalsBlocked blocked;
  if (terminalOpen == 0) return;
  terminalOpen = 0;
  endwin();
  tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
  tcsetattr(STDOUT_FILENO, TCSANOW, &savedOutput);
  RemoveSignalHandlers();
}

Terminal::Terminal() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)
    throw TerminalUnavailable("korvala: standard input and output must be a terminal.");
  if (terminalOpen != 0) throw std::logic_error("the terminal is open already");
  use_tioctl(TRUE);  // the size comes from the terminal itself, never from stale LINES and COLUMNS
  CheckTerminalType();
  ChooseCharacterEncoding();
  tcgetattr(STDIN_FILENO, &savedInput);
  tcgetattr(STDOUT_FILENO, &savedOutput);

  static const bool registered = [] {
    std::atexit(RestoreAtExit);
    std::set_terminate(OnUncaughtException);
    return true;
  }();
  (void)registered;
  InstallSignalHandlers();

  EndingSignalsBlocked blocked;
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    RemoveSignalHandlers();
    throw TerminalUnavailable(UnknownTerminalMessage());
  }
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);
  nodelay(stdscr, TRUE);  // reading never blocks in curses; a blocking wait is a ppoll of our own
  set_escdelay(25);
  SetUpColors();
  PrepareRestoreSequence();
  terminalOpen = 1;
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() { RestoreTerminal(); }

void Terminal::Paint(const Screen& screen) {
  lastScreen_ = screen;
  hasScreen_ = true;
  Show();
}

void Terminal::Show() {
  EndingSignalsBlocked blocked;
  if (terminalOpen == 0) return;
  if (TooSmall()) {
    ShowNotice();
  } else if (hasScreen_) {
    DrawScreen();
  }
  refresh();
}

void Terminal::DrawScreen() {
  if (needsErase_) {
    erase();
    needsErase_ = false;
  }
  std::array<cchar_t, SCREEN_COLUMNS> line{};
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      const Cell& cell = lastScreen_.At(row, column);
      const wchar_t text[2] = {static_cast<wchar_t>(UnicodeOf(cell.character)), L'\0'};
      const CellLook look = LookOf(cell, colorMode);
      setcchar(&line[static_cast<size_t>(column - 1)], text, AttributesOf(look), look.pair, nullptr);
    }
    mvadd_wchnstr(row - 1, 0, line.data(), SCREEN_COLUMNS);
  }
  // Column 81 is "after column 80": the cursor stays on column 80.
  const int column = lastScreen_.cursorColumn > SCREEN_COLUMNS ? SCREEN_COLUMNS : lastScreen_.cursorColumn;
  move(lastScreen_.cursorRow - 1, column - 1);
  ShowCursor(lastScreen_.cursorVisible);
}

// The notice centred, its words wrapped onto as many rows as the width needs.
void Terminal::ShowNotice() {
  erase();
  needsErase_ = true;
  std::vector<std::string> lines(1);
  std::string_view words = SMALL_TERMINAL_NOTICE;
  while (!words.empty()) {
    const size_t end = words.find(' ');
    const std::string_view word = words.substr(0, end);
    words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
    if (!lines.back().empty() && static_cast<int>(lines.back().size() + 1 + word.size()) > COLS) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  const int top = (LINES - static_cast<int>(lines.size())) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int column = (COLS - static_cast<int>(lines[i].size())) / 2;
    mvaddnstr(top + static_cast<int>(i), column > 0 ? column : 0, lines[i].c_str(), COLS);
  }
  ShowCursor(false);
}

void Terminal::ShowCursor(bool visible) {
  const int wanted = visible ? 1 : 0;
  if (cursorShown_ == wanted) return;
  curs_set(wanted);
  cursorShown_ = wanted;
}

void Terminal::OnResize() {
  {
    EndingSignalsBlocked blocked;
    resizePending = 0;
    if (terminalOpen == 0) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      resizeterm(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);  // the terminal's content after a resize is unknown: paint every cell
    needsErase_ = true;
    PrepareRestoreSequence();
  }
  Show();
}

// Curses reads without waiting, so that keys it holds already come first and a resize is never missed.
// Once the terminal has input, one read may wait: the rest of a character whose UTF-8 bytes come apart.
std::optional<Key> Terminal::ReadKey(KeyWait wait) {
  if (terminalOpen == 0) throw TerminalLost("korvala: the terminal is closed.");
  if (const auto key = NextPendingKey()) return key;
  bool inputWaiting = false;
  for (;;) {
    if (suspendPending != 0) Suspend(StopWhom::ThisProcess);
    if (resizePending != 0) OnResize();
    wint_t code = 0;
    if (inputWaiting) nodelay(stdscr, FALSE);
    const int kind = get_wch(&code);
    if (inputWaiting) nodelay(stdscr, TRUE);
    inputWaiting = false;
    if (kind == ERR) {
      if (wait == KeyWait::NoWait) {
        CheckNotGone();
        return std::nullopt;
      }
      inputWaiting = AwaitInputOrResize();
      continue;
    }
    if (kind == KEY_CODE_YES && code == KEY_RESIZE) continue;  // queued by resizeterm, handled above
    if (kind == OK && code == SUSPEND_CHARACTER) {
      Suspend(StopWhom::ProcessGroup);
      continue;
    }
    if (!TooSmall()) {
      const auto key = kind == KEY_CODE_YES ? FunctionKeyOf(code) : TypedKeyOf(code);
      if (key) return key;
    }
    if (wait == KeyWait::NoWait) return std::nullopt;
  }
}

// The terminal as it was before the program, the stop, and on SIGCONT the last screen painted again in
// full (the terminal's size and content may have changed meanwhile). Changes the user made to the
// terminal's modes while stopped are kept for the end, as the shell left them.
void Terminal::Suspend(StopWhom whom) {
  suspendPending = 0;
  EndingSignalsBlocked blocked;
  if (terminalOpen == 0 || !CanSuspend()) return;
  endwin();
  tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
  tcsetattr(STDOUT_FILENO, TCSANOW, &savedOutput);
  StopForJobControl(whom == StopWhom::ProcessGroup ? 0 : getpid());
  termios input{};
  termios output{};
  if (tcgetattr(STDIN_FILENO, &input) == 0 && tcgetattr(STDOUT_FILENO, &output) == 0) {
    savedInput = input;
    savedOutput = output;
    def_shell_mode();
  }
  cursorShown_ = -1;  // endwin showed the cursor
  resizePending = 1;  // the next key wait repaints, at the size the terminal has now
}

bool Terminal::AwaitInput(std::chrono::steady_clock::time_point deadline, int fd, short events) {
  if (terminalOpen == 0) throw TerminalLost("korvala: the terminal is closed.");
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, events, 0}};
  const timespec timeout = TimeUntil(deadline);
  if (PollWithTerminal(fds, fd >= 0 ? 2 : 1, &timeout) == 0) return false;
  return fd >= 0 && fds[1].revents != 0;
}

void Terminal::Beep() {
  EndingSignalsBlocked blocked;
  if (terminalOpen != 0) beep();
}

}  // namespace korvala
