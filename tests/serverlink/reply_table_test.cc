// SPDX-License-Identifier: GPL-3.0-or-later
// The table of exchange handlers: one handler per slot, kept exactly as
// long as its registration.
#include "serverlink/reply_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/codes.h"
#include "protocol/json_data.h"

namespace kora {
namespace {

// Both registrations live only inside the block. Leaving it destroys them, after which both
// lookups for the slot yield nullptr.
TEST(ReplyTable, AHandlerIsFoundByItsSlotUntilItsRegistrationIsDropped) {
    ReplyTable table;
    std::vector<std::string> calls;
    {
        ReplyRegistration reply =
            table.OnReply(flow::GetZweitraum, [&](const myTJSONData& r) { calls.push_back(r.getANTWORT()); });
        ReplyRegistration timeout = table.OnTimeout(flow::GetZweitraum, [] { return TimeoutOutcome{"weg", true}; });
        EXPECT_TRUE(reply.Active());
        // GROO is a different slot from GetZweitraum, so nothing is found there.
        EXPECT_EQ(table.Reply(cmd::GROO), nullptr) << "a slot is matched exactly";
        EXPECT_EQ(table.Timeout(cmd::GROO), nullptr);
        ASSERT_NE(table.Reply(flow::GetZweitraum), nullptr);
        table.Reply(flow::GetZweitraum)(myTJSONData(R"({"ANTWORT":"pc1"})"));
        EXPECT_EQ(calls, std::vector<std::string>{"pc1"});
        const TimeoutOutcome t = table.Timeout(flow::GetZweitraum)();
        EXPECT_EQ(t.text, "weg");
        EXPECT_TRUE(t.logonStep);
        // The handler gave only text and logonStep, so taken keeps its default false.
        EXPECT_FALSE(t.taken);
    }
    EXPECT_EQ(table.Reply(flow::GetZweitraum), nullptr);
    EXPECT_EQ(table.Timeout(flow::GetZweitraum), nullptr);
}

TEST(ReplyTable, ASecondHandlerForAHeldSlotIsRefusedAndAFreedSlotCanBeTakenAgain) {
    ReplyTable table;
    ReplyRegistration first = table.OnReply(cmd::GGRP, [](const myTJSONData&) {});
    // While first holds GGRP, a second OnReply on it throws std::logic_error. The empty slot and a
    // null time-out handler throw as well.
    EXPECT_THROW((void)table.OnReply(cmd::GGRP, [](const myTJSONData&) {}), std::logic_error);
    EXPECT_THROW((void)table.OnReply("", [](const myTJSONData&) {}), std::logic_error) << "the empty slot awaits nothing";
    EXPECT_THROW((void)table.OnTimeout(cmd::GGRP, nullptr), std::logic_error);
    // Reply and time-out of one slot are separate entries.
    ReplyRegistration timeout = table.OnTimeout(cmd::GGRP, [] { return TimeoutOutcome{}; });
    // Reset frees the reply entry of GGRP but not its separate time-out entry.
    first.Reset();
    EXPECT_FALSE(first.Active());
    EXPECT_TRUE(timeout.Active());
    int calls = 0;
    ReplyRegistration second = table.OnReply(cmd::GGRP, [&](const myTJSONData&) { ++calls; });
    // Dropping the old, already reset registration leaves the new one alone.
    first = ReplyRegistration();
    ASSERT_NE(table.Reply(cmd::GGRP), nullptr);
    table.Reply(cmd::GGRP)(myTJSONData("{}"));
    EXPECT_EQ(calls, 1);
}

TEST(ReplyTable, AMovedRegistrationKeepsItsHandlerAndOneThatOutlivesTheTableIsHarmless) {
    auto table = std::make_unique<ReplyTable>();
    std::vector<ReplyRegistration> owner;
    owner.push_back(table->OnReply(cmd::GDST, [](const myTJSONData&) {}));
    // Twenty more elements force the vector to reallocate and move the first registration, which
    // must stay active afterwards.
    for (int i = 0; i < 20; ++i) owner.push_back(ReplyRegistration());  // moves on growth
    EXPECT_TRUE(owner.front().Active());
    ReplyRegistration moved = std::move(owner.front());
    EXPECT_FALSE(owner.front().Active());
    owner.clear();
    EXPECT_NE(table->Reply(cmd::GDST), nullptr) << "the moved-from registration removed nothing";
    // The table is destroyed while moved still exists. The registration then reports inactive, and
    // its Reset finds nothing to remove.
    table.reset();
    EXPECT_FALSE(moved.Active());
    moved.Reset();  // the table is gone: nothing to remove
}

TEST(ReplyTable, AHandlerMayDropItsOwnRegistrationWhileItRuns) {
    ReplyTable table;
    ReplyRegistration self;
    std::string seen;
    // keep is a shared string, so after the handler has erased its own entry the test can check
    // that the captured value is still readable.
    self = table.OnReply(flow::GetPasswordListe, [&, keep = std::make_shared<std::string>("a,b")](const myTJSONData&) {
        self.Reset();  // the entry (and its copy of keep) goes; the running copy stays valid
        seen = *keep;
    });
    table.Reply(flow::GetPasswordListe)(myTJSONData("{}"));
    EXPECT_EQ(seen, "a,b");
    // After the self-reset the slot is empty again.
    EXPECT_EQ(table.Reply(flow::GetPasswordListe), nullptr);
}

}  // namespace
}  // namespace kora
