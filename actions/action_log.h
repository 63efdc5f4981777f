// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The action log: the owner-held record of the teacher's last actions (at
// most kMaxRecords) with their outcome per target. It hears every command
// the pupil-PC channel sends or drops, and is told of requests sent to the
// server on the room's behalf. Each completed action is announced
// (signal_recorded: the status line shows its summary, the result window
// re-reads the list) and appended to the journal.
//
// "Erneut senden" sends a recorded channel action again, with the same code
// and data, to its unreached PCs only; the repeat is an action of its own.
#include "actions/journal.h"
#include "actions/outcome.h"
#include "base/log_port.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kora {

class ClientChannel;

class ActionLog {
public:
    static constexpr std::size_t kMaxRecords = 50;

    // teacher and room give the journal's names at the time of each action.
    // journal may be null (no journal).
    ActionLog(ClientChannel& channel, std::unique_ptr<Journal> journal, std::function<std::string()> teacher,
              std::function<std::string()> room, LogPort& log);
    ~ActionLog();
    ActionLog(const ActionLog&) = delete;
    ActionLog& operator=(const ActionLog&) = delete;

    // A request sent to the server for the room, its users or its PCs:
    // targets as the request names them. The link does not tie the server's
    // answer to the request, so the outcome is "an den Server gesendet".
    void RecordServer(const std::string& code, const std::vector<std::string>& targets);
    // An action done by an outside program (the direct wake-up): its name,
    // a code for the journal, and the outcome per PC. Never repeated.
    void RecordProgram(const std::string& action, const std::string& code, std::vector<TargetOutcome> targets);

    // Sends the record's code and data again to its unreached PCs. False
    // when there is no such record, nothing to repeat, or the channel
    // dropped it (which records a "nicht gesendet" action).
    bool Resend(std::uint64_t id);

    // The channel's next report of code to exactly ips is recorded under
    // name (a timed lock: "Bildschirme sperren für 2 Minuten").
    void NameNext(const std::string& code, const std::vector<std::string>& ips, std::string name) {
        repeats_.push_back({std::move(name), code, ips});
    }

    // Names PCs by address for the records (the room's PC list).
    void SetPcNames(std::function<std::string(const std::string& ip)> nameOf) { nameOf_ = std::move(nameOf); }

    const std::deque<ActionRecord>& Records() const { return records_; }
    const ActionRecord* Find(std::uint64_t id) const;

    sigc::signal<void(const ActionRecord&)>& signal_recorded() { return recorded_; }
    // "Aktionen werden nicht protokolliert: <reason>" once after the journal
    // could not be written (taken out; empty otherwise). A later success
    // makes a later failure told again. Read when an action is recorded.
    std::string TakeJournalProblem();
    Journal* journal() { return journal_.get(); }

private:
    void OnReport(const SendReport& report);
    void Add(ActionRecord record);

    ClientChannel& channel_;
    std::unique_ptr<Journal> journal_;
    std::function<std::string()> teacher_;
    std::function<std::string()> room_;
    LogPort& log_;
    std::function<std::string(const std::string&)> nameOf_;
    std::deque<ActionRecord> records_;
    std::uint64_t nextId_ = 1;
    // A repeat under way: its report is known by code and addresses.
    struct Repeat {
        std::string name, code;
        std::vector<std::string> ips;
    };
    std::vector<Repeat> repeats_;
    bool journalGemeldet_ = false;  // the teacher was told the journal fails
    std::string journalProblem_;    // not yet shown
    sigc::connection report_;
    sigc::signal<void(const ActionRecord&)> recorded_;
};

}  // namespace kora
