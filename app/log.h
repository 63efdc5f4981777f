// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's one log: every trace line goes to the debug window (when
// `debug` is on) and to the log file (when `DebugLog` is on). Each text is
// masked before it reaches either sink: every secret value registered with
// AddSecret, wherever it appears in the text, then the protocol's masking
// of secret members.
//
// Each record is the local time "dd.mm.yyyy-hh:nn:ss", a blank, the text
// and "\n". The log is bounded, so that a peer that floods the console
// cannot flood the disk or the window:
//   - the log file stays open while file logging is on; every record is
//     written with one system call (nothing is kept in the program), so the
//     file is always complete up to the last record;
//   - control characters other than the tab, line breaks included, and
//     the marks of the writing direction are escaped (EscapeControls),
//     after the secrets are masked: this is the one escaping of everything
//     that reaches the log from outside, so a PC or the server can neither
//     start a forged record nor turn the line around. Only the start notes
//     (the local configuration files) keep their line breaks;
//   - a text longer than kMaxText bytes is cut there, with its length noted
//     (the start-up notes, which hold the configuration files, are not);
//   - a line repeated in a row is written kShownRepeats times, the further
//     repeats are counted and written as one line with the count when
//     another line comes (or the log goes);
//   - the file is rotated by size: once it holds kMaxFileBytes, it becomes
//     path + ".alt" (replacing the one before) and a new file begins, so a
//     flood of distinct lines keeps at most twice that on the disk.
// On a file error the teacher is told once and file logging stays off for
// the rest of the run (until SetFileEnabled).
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialog_port.h"
#include "base/log_port.h"

namespace kora {

// The debug window's memo. The GTK window implements it; it appends one
// text as a new line (a text with line breaks, only the start notes, shows
// as several lines).
class LogWindowSink {
public:
    virtual ~LogWindowSink() = default;
    virtual void AppendLine(const std::string& text) = 0;
};

class DebugLog : public LogPort {
public:
    // clock gives the local time of a record; empty: the system clock.
    explicit DebugLog(DialogPort& dialogs, std::function<std::tm()> clock = {});
    ~DebugLog() override;
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    static constexpr std::size_t kMaxText = 4096;
    static constexpr int kShownRepeats = 3;
    static constexpr std::int64_t kMaxFileBytes = 16 * 1024 * 1024;
    // The size bound of the log file (tests make it small).
    void SetMaxFileBytes(std::int64_t bytes) { maxFileBytes_ = bytes; }

    // The window sink may be set when the debug window exists; until then
    // (and with nullptr) window lines are dropped.
    void SetWindow(LogWindowSink* window) { window_ = window; }
    void SetWindowEnabled(bool on) { windowOn_ = on; }  // `debug`
    void SetFileEnabled(bool on);                       // `DebugLog`
    // The resolved log file path (see LogDateiPfad / BereiteLogDateiVor).
    void SetFilePath(std::string path);
    bool WindowEnabled() const { return windowOn_; }
    bool FileEnabled() const { return fileOn_; }
    const std::string& FilePath() const { return path_; }

    void Log(const std::string& text) override;
    // Logs a server reply received while `exchange` (SendeStatus) was
    // awaited, so that the secrets of that exchange's reply are masked too.
    void LogAntwort(const std::string& text, std::string_view exchange);

    // Registers a secret (password, token, key) that must never reach a
    // sink. Values shorter than kMinSecretLength are ignored (they are still
    // masked as secret members of requests and replies).
    static constexpr std::size_t kMinSecretLength = 4;
    void AddSecret(std::string_view value);
    // The text as the sinks would get it.
    std::string Mask(std::string_view text, std::string_view exchange = {}) const;

    // Writes each non-empty start-up buffer as one entry (first the start
    // notes, then the password notes) and empties it.
    void WriteStartNotes(std::string& startLogText, std::string& passLogText);

    // Writes the count of repeats not yet written.
    void FlushRepeats();

private:
    void Write(const std::string& text, std::string_view exchange, bool cut = true);
    void Emit(const std::string& line);
    void WriteFile(const std::string& text);
    void CloseFile();

    DialogPort& dialogs_;
    std::function<std::tm()> clock_;
    LogWindowSink* window_ = nullptr;
    bool windowOn_ = false;
    bool fileOn_ = false;
    std::string path_;
    int fd_ = -1;                       // the open log file
    std::int64_t fileBytes_ = 0;        // its size
    std::int64_t maxFileBytes_ = kMaxFileBytes;
    std::vector<std::string> secrets_;  // longest first; also their escaped forms
    std::string last_;                  // the last line given to the sinks
    long repeats_ = 0;                  // times last_ came again in a row
};

// A text cut to at most max bytes (at a character boundary) with its full
// length noted: "... [gekürzt, 262144 Bytes]".
std::string Gekuerzt(const std::string& text, std::size_t max);

// "dd.mm.yyyy-hh:nn:ss"
std::string ZeitStempel(const std::tm& t);

// DebugLogPfad with a leading "~" replaced by the home folder.
std::string LogDateiPfad(const std::string& debugLogPfad, const std::string& homeDir);

// Prepares the log file at start (only called when `DebugLog` is on):
// creates its folder (one level), renames an existing log file to the first
// free name path + "1", "2", ... and notes the main configuration file's
// text. Notes go to startLogText. Returns the resolved log file path.
std::string BereiteLogDateiVor(const std::string& debugLogPfad, const std::string& homeDir,
                               const std::string& iniFilePfad, std::string& startLogText);

}  // namespace kora
