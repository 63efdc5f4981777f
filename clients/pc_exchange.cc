// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/pc_exchange.h"

#include "protocol/codes.h"
#include "protocol/masking.h"
#include "protocol/request.h"

#include <algorithm>
#include <new>

namespace kora {

PcExchange::PcExchange(const Settings& settings, const Credentials& credentials, LogPort& log,
                       const ChannelLimits& limits, ExchangeLog stil, std::int64_t* bytes)
    : settings_(settings), credentials_(credentials), log_(log), limits_(limits), stil_(stil), mitzaehlen_(bytes) {
    // Picture data is read in kLeseBlock pieces, so Daten sees at most that many bytes per call.
    tcp_.SetReadChunk(kLeseBlock);
}

// bytes_ counts only this exchange and is zeroed by each Verbinde, while the shared counter keeps
// adding across exchanges.
void PcExchange::Zaehle(std::size_t n) {
    bytes_ += static_cast<std::int64_t>(n);
    if (mitzaehlen_) *mitzaehlen_ += static_cast<std::int64_t>(n);
}

bool PcExchange::Verbinde(const std::string& code, const std::string& ip) {
    code_ = code;
    ip_ = ip;
    // Leftovers of a previous exchange (partial header, picture, byte count) are dropped first, so
    // nothing from the last PC carries over to this one.
    kopf_.Reset();
    groesse_ = 0;
    bild_.reset();
    bytes_ = 0;
    log_.Log("Verbindungsaufbau (" + code + ") - " + ip + ":" + std::to_string(settings_.KDPort));
    if (!tcp_.Connect(ip, static_cast<uint16_t>(settings_.KDPort))) {
        log_.Log("NoConnect");
        return false;
    }
    return true;
}

bool PcExchange::Schreibe(const std::string& nachricht) {
    // The count includes the trailing "\r" and is taken before the write, so it also counts a
    // message whose write fails.
    Zaehle(nachricht.size() + 1);
    std::string fehler;
    if (tcp_.Send(nachricht + "\r", &fehler)) return true;
    log_.Log("LTCP_ClientError: " + fehler + Wer());
    return false;
}

PcExchange::Anfrageergebnis PcExchange::Anfrage(const std::string& nachricht) {
    if (Schritte())
        log_.Log("Connected -> " + code_ + " - " + tcp_.PeerAddress() + " " + MaskSecrets(nachricht));
    if (!tcp_.Connected()) {
        log_.Log("ERROR(100): LTCP_Client nicht verbunden!");
        return Anfrageergebnis::NichtVerbunden;
    }
    return Schreibe(nachricht) ? Anfrageergebnis::Gesendet : Anfrageergebnis::Fehler;
}

bool PcExchange::Kopf(std::string_view bytes, std::string& text) {
    Zaehle(bytes.size());
    kopf_.Feed(bytes);
    // A header past kMaxKopfBytes ends the header phase at once with a placeholder such as
    // "<65536+ Bytes>", which the caller's parser rejects like any invalid reply.
    if (kopf_.TakeOverflows() > 0) {
        // A header far beyond any real reply: treat it as invalid.
        kopf_.Reset();
        text = "<" + std::to_string(kMaxKopfBytes) + "+ Bytes>";
    } else if (kopf_.Next(text)) {
        kopf_.Reset();  // nothing may follow the header before "STARTE"
    } else {
        // Header still incomplete: nothing is logged and the caller waits for more bytes.
        return false;
    }
    log_.Log("Received: " + MaskedLogText(text));
    return true;
}

std::int64_t PcExchange::Begrenze(std::int64_t angekuendigt) {
    // With the default bound, an announced 40000000 bytes exceeds 33554432 and becomes 0, i.e. no
    // picture.
    if (angekuendigt <= limits_.MaxDateiGroesse) return angekuendigt;
    log_.Log("FEHLER: Dateigröße " + std::to_string(angekuendigt) + " Bytes zu groß (höchstens " +
             std::to_string(limits_.MaxDateiGroesse) + ")");
    return 0;
}

bool PcExchange::BildAnnehmen(std::int64_t groesse) {
    // A buffer is made only for 1 byte or more; a failed reserve also ends with no picture.
    groesse_ = std::min(groesse, limits_.MaxDateiGroesse);
    bild_.reset();
    if (groesse_ >= 1) {
        try {
            // Never more than the announced size (within the bound).
            bild_ = std::make_shared<std::string>();
            bild_->reserve(static_cast<std::size_t>(groesse_));
        } catch (const std::bad_alloc&) {
            bild_.reset();
        }
    }
    if (!bild_) {
        log_.Log("Kein Bild von " + ip_ + " (Dateigröße " + std::to_string(groesse_) + ")");
        // A negative announced size is reported by Groesse() as 0.
        groesse_ = std::max<std::int64_t>(groesse_, 0);
        return false;
    }
    return true;
}

bool PcExchange::Daten(std::string_view bytes) {
    Zaehle(bytes.size());
    if (stil_.datenZeilen) log_.Log("Datei-Daten empfangen ...");
    if (!bild_) return false;
    // With 100 bytes announced and 90 held, a 20-byte piece adds only 10; the other 10 are
    // discarded.
    const std::int64_t rest = groesse_ - static_cast<std::int64_t>(bild_->size());
    const std::size_t n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(rest, 0, static_cast<std::int64_t>(bytes.size())));
    bild_->append(bytes.data(), n);
    if (static_cast<std::int64_t>(bild_->size()) < groesse_) return false;
    if (stil_.datenZeilen) log_.Log("Datei-Übertragung beendet.");
    // ENDE goes out only once the announced size is reached.
    Senden(cmd::ENDE);
    return true;
}

std::shared_ptr<const std::string> PcExchange::Bild() {
    // After this, Daten returns false until BildAnnehmen prepares a new picture.
    std::shared_ptr<const std::string> b = std::move(bild_);
    bild_.reset();
    return b;
}

void PcExchange::Senden(const char* code) {
    const std::string nachricht = JSON_Client(credentials_, code);
    // On a closed connection nothing is written; the failure is only logged.
    if (!tcp_.Connected()) {
        log_.Log("ERROR(111): aSocket nicht verbunden!");
        return;
    }
    if (Schritte()) log_.Log("Sende: " + MaskSecrets(nachricht) + Wer());
    Schreibe(nachricht);
}

void PcExchange::Trennen() {
    // Code, IP, Groesse and Bytes stay readable after the disconnect.
    tcp_.Disconnect();
    kopf_.Reset();
    bild_.reset();
}

}  // namespace kora
