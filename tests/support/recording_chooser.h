// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A chooser that records each request and answers from a queue of scripted
// results (confirmed without selection when the queue is empty).
#include "actions/chooser.h"

#include <deque>
#include <vector>

namespace kora::test {

class RecordingChooser : public ChooserPort {
public:
    AuswahlResult Auswahl(const AuswahlRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return AuswahlResult{true, -1};
        AuswahlResult r = answers.front();
        answers.pop_front();
        return r;
    }
    bool Showing() const override { return showing; }

    // Queues "ended with confirm" selecting item index (-1 = none).
    void Choose(int index) { answers.push_back(AuswahlResult{true, index}); }
    void Cancel() { answers.push_back(AuswahlResult{false, -1}); }

    std::vector<AuswahlRequest> requests;
    std::deque<AuswahlResult> answers;
    bool showing = false;
};

}  // namespace kora::test
