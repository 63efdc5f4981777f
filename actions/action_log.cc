// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/action_log.h"

#include "clients/client_channel.h"
#include "protocol/codes.h"

namespace kora {

namespace {

// Codes whose data is the text the pupils see: the journal keeps an excerpt.
bool TextCode(const std::string& code) {
    // Only these four command codes from protocol/codes.h get an excerpt of their data in
    // OnReport; every other record keeps its data without one.
    return code == cmd::NACH || code == cmd::BEFE || code == cmd::NAPC || code == cmd::EXPC;
}

}  // namespace

// The channel's send reports are connected at once, so every command the channel sends or drops
// from now on becomes a record. The connection is kept in report_ so the destructor can cut it.
ActionLog::ActionLog(ClientChannel& channel, std::unique_ptr<Journal> journal, std::function<std::string()> teacher,
                     std::function<std::string()> room, LogPort& log)
    : channel_(channel), journal_(std::move(journal)), teacher_(std::move(teacher)), room_(std::move(room)), log_(log) {
    report_ = channel_.signal_send_report().connect([this](const SendReport& r) { OnReport(r); });
}

// Cutting the connection first keeps a report that arrives late from reaching a log whose members
// are already gone.
ActionLog::~ActionLog() { report_.disconnect(); }

void ActionLog::OnReport(const SendReport& report) {
    ActionRecord r;
    r.code = report.code;
    r.action = ActionName(report.code);
    // A name queued by NameNext or Resend applies only when both the code and the exact address
    // list, in the same order, match. The first match is used and removed, so each queued name
    // serves one report.
    for (auto it = repeats_.begin(); it != repeats_.end(); ++it) {
        if (it->code == report.code && it->ips == report.ips) {
            r.action = it->name;
            repeats_.erase(it);
            break;
        }
    }
    r.data = report.data;
    if (TextCode(report.code)) r.excerpt = Excerpt(report.data);
    // Outcomes pair with addresses by position. An address past the end of the outcome list counts
    // as NotSent: three ips with two outcomes leave the third NotSent.
    for (std::size_t k = 0; k < report.ips.size(); ++k)
        r.targets.push_back({report.ips[k], k < report.outcomes.size() ? report.outcomes[k] : Outcome::NotSent, {}});
    Add(std::move(r));
}

void ActionLog::RecordServer(const std::string& code, const std::vector<std::string>& targets) {
    ActionRecord r;
    r.code = code;
    r.action = ActionName(code);
    r.viaServer = true;
    // The link does not tie the server's answer to the request, so every named target gets
    // ServerSent.
    for (const auto& t : targets) r.targets.push_back({t, Outcome::ServerSent, {}});
    Add(std::move(r));
}

void ActionLog::RecordProgram(const std::string& action, const std::string& code,
                              std::vector<TargetOutcome> targets) {
    ActionRecord r;
    r.code = code;
    r.action = action;
    r.viaProgram = true;
    r.targets = std::move(targets);
    Add(std::move(r));
}

void ActionLog::Add(ActionRecord record) {
    // Ids start at 1 and only grow, so an id stays unique after its record is dropped. PC names
    // are looked up now, at record time.
    record.id = nextId_++;
    if (nameOf_)
        for (auto& t : record.targets) t.name = nameOf_(t.target);
    record.time = LocalTimeIso();
    records_.push_back(std::move(record));
    while (records_.size() > kMaxRecords) records_.pop_front();
    // The reference is taken after trimming, so it points at the record just stored.
    const ActionRecord& r = records_.back();
    if (journal_) {
        std::string error;
        // An empty teacher or room callback writes an empty name to the journal.
        if (!journal_->Append(r, teacher_ ? teacher_() : std::string(), room_ ? room_() : std::string(), &error)) {
            log_.Log("FEHLER: Journal nicht geschrieben: " + error);
            // The teacher is told once, until the journal is written again.
            if (!journalGemeldet_) {
                journalGemeldet_ = true;
                journalProblem_ = "Aktionen werden nicht protokolliert: " + error;
            }
        } else {
            // A successful write re-arms the message, so a later failure is told again, and drops
            // any problem not yet taken.
            journalGemeldet_ = false;
            journalProblem_.clear();
        }
    }
    recorded_.emit(r);
}

std::string ActionLog::TakeJournalProblem() {
    // Moving the text out and clearing it means each problem is handed out once; the next call
    // returns empty.
    std::string p = std::move(journalProblem_);
    journalProblem_.clear();
    return p;
}

const ActionRecord* ActionLog::Find(std::uint64_t id) const {
    for (const auto& r : records_)
        if (r.id == id) return &r;
    return nullptr;
}

bool ActionLog::Resend(std::uint64_t id) {
    const ActionRecord* r = Find(id);
    if (!r || !r->Resendable()) return false;
    const std::vector<std::string> ips = r->Unreached();
    const std::string code = r->code;
    const std::string data = r->data;
    std::string name = r->action;
    const std::string mark = " (erneut)";
    // The mark is added only once, so repeating a repeat keeps "X (erneut)" instead of growing "X
    // (erneut) (erneut)".
    if (name.size() < mark.size() || name.compare(name.size() - mark.size(), mark.size(), mark) != 0) name += mark;
    // The name is queued before the send because the channel's report of the repeat is matched
    // against repeats_ in OnReport.
    repeats_.push_back({name, code, ips});
    // Pending names are capped like the records; the oldest pending name goes first.
    if (repeats_.size() > kMaxRecords) repeats_.erase(repeats_.begin());
    log_.Log("Erneut senden (" + code + ") an " + std::to_string(ips.size()) + " PCs");
    const auto result = channel_.Sende_Client_Befehl(ips, code, data);
    // A parked repeat reports when it is sent; the name waits for it.
    if (result == ClientChannel::SendResult::Dropped) return false;
    return true;
}

}  // namespace kora
