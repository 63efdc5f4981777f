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

void DebugLog::AddSecret(std::string_view value) {
    // A value of one to three characters would blank out every word that
    // contains it and make the log unreadable; such values are still masked
    // wherever they stand as a secret member of a request or reply.
    if (value.size() < kMinSecretLength) return;
    if (std::find(secrets_.begin(), secrets_.end(), value) != secrets_.end()) return;
    secrets_.emplace_back(value);
    // Longer secrets first, so that a secret containing a shorter one is
    // masked as a whole.
    std::stable_sort(secrets_.begin(), secrets_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string DebugLog::Mask(std::string_view text, std::string_view exchange) const {
    std::string out = MaskSecrets(text, exchange);
    for (const auto& secret : secrets_) {
        size_t pos = 0;
        while ((pos = out.find(secret, pos)) != std::string::npos) {
            out.replace(pos, secret.size(), kSecretMask);
            pos += std::strlen(kSecretMask);
        }
    }
    return out;
}

void DebugLog::Log(const std::string& text) { Write(text, {}); }

void DebugLog::LogAntwort(const std::string& text, std::string_view exchange) { Write(text, exchange); }

void DebugLog::Write(const std::string& text, std::string_view exchange) {
    if (!(windowOn_ && window_) && !fileOn_) return;
    std::string masked = Mask(text, exchange);
    if (windowOn_ && window_) window_->AppendLine(masked);
    if (fileOn_) WriteFile(masked);
}

void DebugLog::WriteFile(const std::string& text) {
    std::string record = ZeitStempel(clock_()) + " " + text + "\n";
    int err = 0;
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        err = errno;
    } else {
        errno = 0;
        if (!WriteAll(fd, record)) err = errno ? errno : EIO;
        if (close(fd) != 0 && err == 0) err = errno;
    }
    if (err == 0) return;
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
        Log(text);
    }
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
