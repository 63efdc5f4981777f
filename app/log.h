#pragma once
// The console's one log: every trace line goes to the debug window (when
// `debug` is on) and to the log file (when `DebugLog` is on). Each text is
// masked before it reaches either sink: the protocol's masking of secret
// members, then every secret value registered with AddSecret, wherever it
// appears in the text.
//
// The log file is opened, appended to and closed for every call; each
// record is the local time "dd.mm.yyyy-hh:nn:ss", a blank, the text as it
// stands and "\n". On a file error the teacher is told once and file
// logging stays off for the rest of the run (until SetFileEnabled).
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialog_port.h"
#include "base/log_port.h"

namespace kora {

// The debug window's memo. The GTK window implements it; it appends one
// text as a new line (a text with line breaks shows as several lines).
class LogWindowSink {
public:
    virtual ~LogWindowSink() = default;
    virtual void AppendLine(const std::string& text) = 0;
};

class DebugLog : public LogPort {
public:
    // clock gives the local time of a record; empty: the system clock.
    explicit DebugLog(DialogPort& dialogs, std::function<std::tm()> clock = {});

    // The window sink may be set when the debug window exists; until then
    // (and with nullptr) window lines are dropped.
    void SetWindow(LogWindowSink* window) { window_ = window; }
    void SetWindowEnabled(bool on) { windowOn_ = on; }  // `debug`
    void SetFileEnabled(bool on) { fileOn_ = on; }      // `DebugLog`
    // The resolved log file path (see LogDateiPfad / BereiteLogDateiVor).
    void SetFilePath(std::string path) { path_ = std::move(path); }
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

private:
    void Write(const std::string& text, std::string_view exchange);
    void WriteFile(const std::string& text);

    DialogPort& dialogs_;
    std::function<std::tm()> clock_;
    LogWindowSink* window_ = nullptr;
    bool windowOn_ = false;
    bool fileOn_ = false;
    std::string path_;
    std::vector<std::string> secrets_;  // longest first
};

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
