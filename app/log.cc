// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/settings.h"
#include "base/text_util.h"
#include "protocol/masking.h"

namespace kora {

namespace {

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

}  // namespace

DebugLog::DebugLog(DialogPort& dialogs, std::function<std::tm()> clock)
    : dialogs_(dialogs), clock_(clock ? std::move(clock) : LocalNow) {}

DebugLog::~DebugLog() {
    FlushRepeats();
    CloseFile();
}

void DebugLog::SetFileEnabled(bool on) {
    fileOn_ = on;
    if (!on) CloseFile();
}

void DebugLog::SetFilePath(std::string path) {
    if (path != path_) CloseFile();
    path_ = std::move(path);
}

void DebugLog::CloseFile() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void DebugLog::AddSecret(std::string_view value) {
    // A value of one to three characters would blank out every word that
    // contains it and make the log unreadable; such values are still masked
    // wherever they stand as a secret member of a request or reply.
    if (value.size() < kMinSecretLength) return;
    // Also the forms in which a received text may carry it once its control
    // characters were escaped for the log.
    for (const std::string& form : {std::string(value), EscapeControls(value, true), EscapeControls(value, false)}) {
        if (std::find(secrets_.begin(), secrets_.end(), form) == secrets_.end()) secrets_.push_back(form);
    }
    // Longer secrets first, so that a secret containing a shorter one is
    // masked as a whole.
    std::stable_sort(secrets_.begin(), secrets_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string DebugLog::Mask(std::string_view text, std::string_view exchange) const {
    // The registered values first: they are known exactly, and the member
    // masking after them can only mask more, never split one of them.
    std::string out(text);
    for (const auto& secret : secrets_) {
        size_t pos = 0;
        while ((pos = out.find(secret, pos)) != std::string::npos) {
            out.replace(pos, secret.size(), kSecretMask);
            pos += std::strlen(kSecretMask);
        }
    }
    return MaskSecrets(out, exchange);
}

void DebugLog::Log(const std::string& text) { Write(text, {}); }

void DebugLog::LogAntwort(const std::string& text, std::string_view exchange) { Write(text, exchange); }

void DebugLog::Write(const std::string& text, std::string_view exchange, bool cut) {
    if (!(windowOn_ && window_) && !fileOn_) return;
    // Masked first, then escaped and cut: a secret is never split by a cut
    // or hidden from the mask by an escape. Every record is one line: its
    // texts may carry what a PC or the server sent (a user name, a file
    // name, a reply), and a line break in them would start a forged record.
    // Only the start notes (the local configuration files) keep theirs.
    std::string line = EscapeControls(Mask(text, exchange), cut);
    if (cut) line = Gekuerzt(line, kMaxText);
    if (line == last_) {
        if (++repeats_ > kShownRepeats) return;
    } else {
        FlushRepeats();
        last_ = line;
        repeats_ = 0;
    }
    Emit(line);
}

void DebugLog::FlushRepeats() {
    if (repeats_ > kShownRepeats) {
        const long more = repeats_ - kShownRepeats;
        repeats_ = 0;
        Emit("(letzte Zeile " + std::to_string(more) + "-mal mehr wiederholt)");
    }
    repeats_ = 0;
}

void DebugLog::Emit(const std::string& line) {
    if (windowOn_ && window_) window_->AppendLine(line);
    if (fileOn_) WriteFile(line);
}

void DebugLog::WriteFile(const std::string& text) {
    std::string record = ZeitStempel(clock_()) + " " + text + "\n";
    int err = 0;
    if (fd_ >= 0 && fileBytes_ + static_cast<std::int64_t>(record.size()) > maxFileBytes_ && fileBytes_ > 0) {
        // Full: the file becomes the older one and a new one begins.
        CloseFile();
        const std::string older = path_ + ".alt";
        if (rename(path_.c_str(), older.c_str()) != 0) err = errno;
    }
    if (fd_ < 0 && err == 0) {
        fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd_ < 0) err = errno;
        struct stat st {};
        fileBytes_ = fd_ >= 0 && fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    }
    if (fd_ >= 0 && err == 0) {
        errno = 0;
        if (!WriteAll(fd_, record)) err = errno ? errno : EIO;
        fileBytes_ += static_cast<std::int64_t>(record.size());
    }
    if (err == 0) return;
    CloseFile();
    // Off before the message: the message box runs a nested loop in which
    // other handlers may log, and they must not bring the message again.
    fileOn_ = false;
    dialogs_.ShowMessage(Mask("Fehler beim Speichern der Log-Datei: \r\r" + std::string(std::strerror(err)) +
                              "\r\r" + "Filename: " + path_));
}

void DebugLog::WriteStartNotes(std::string& startLogText, std::string& passLogText) {
    for (std::string* buffer : {&startLogText, &passLogText}) {
        if (buffer->empty()) continue;
        std::string text = std::move(*buffer);
        buffer->clear();
        Write(text, {}, false);  // the configuration files whole
    }
}

std::string Gekuerzt(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end) + " ... [gekürzt, " + std::to_string(text.size()) + " Bytes]";
}

std::string ZeitStempel(const std::tm& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d-%02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string LogDateiPfad(const std::string& debugLogPfad, const std::string& homeDir) {
    return ReplaceTilde(debugLogPfad, homeDir);
}

std::string BereiteLogDateiVor(const std::string& debugLogPfad, const std::string& homeDir,
                               const std::string& iniFilePfad, std::string& startLogText) {
    std::string path = LogDateiPfad(debugLogPfad, homeDir);

    std::string dir = DirectoryOf(path);
    if (!dir.empty() && !DirectoryExists(dir) && mkdir(dir.c_str(), 0700) != 0)
        startLogText += "Verzeichnis " + dir + " für Logging konnte nicht angelegt werden!" + "\n";

    // Each start begins a new file; the previous one gets the first free
    // number, so the highest number is the most recent earlier run.
    if (PathExists(path)) {
        for (unsigned n = 1; n < 1000000; ++n) {
            std::string older = path + std::to_string(n);
            if (PathExists(older)) continue;
            rename(path.c_str(), older.c_str());  // a failed rename is not reported
            break;
        }
    }

    startLogText += IniFileNotiz(iniFilePfad);
    return path;
}

}  // namespace kora
