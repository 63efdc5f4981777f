// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PC channel with everything around it: its settings, the credentials,
// the room with its PCs, a recording view and log, and the poll timers.
// The PCs are in-test peers (PeerPCs) or a simulated classroom.
#include "clients/client_channel.h"
#include "clients/poll_timers.h"
#include "roomview/room_state.h"
#include "tests/clients/channel_settings.h"
#include "tests/clients/recording_view.h"
#include "tests/support/event_loop.h"
#include "tests/support/peer_pcs.h"
#include "tests/support/scripted_dialogs.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kora::test {

class ChannelRig {
public:
    // roomReadsChannelSettings: the room reads the channel's settings
    // (as in the console); otherwise a default Settings object of its own.
    explicit ChannelRig(const KanalEinstellungen& s, bool roomReadsChannelSettings = false)
        : settings(s), room(roomReadsChannelSettings ? static_cast<const Settings&>(settings) : roomSettings) {}
    // The channel on the in-test PCs, named pc1, pc2, ...
    ChannelRig(const PeerPCs& pcs, const KanalEinstellungen& s) : ChannelRig(s) {
        for (std::size_t i = 0; i < pcs.ips.size(); ++i) room.AddPC("pc" + std::to_string(i + 1), pcs.ips[i], "");
        Open(pcs.port);
    }
    ChannelRig(const ChannelRig&) = delete;
    ChannelRig& operator=(const ChannelRig&) = delete;

    // Starts timers and channel once the room has its PCs, on that port.
    void Open(std::uint16_t port) {
        settings.KDPort = port;
        timers = std::make_unique<PollTimers>(settings);
        channel = std::make_unique<ClientChannel>(settings, credentials, room, *timers, view, log, settings);
    }

    // The channel is idle: no exchange, no sequence.
    bool Frei() const { return room.kanal.SendeStatus_client.empty() && !channel->SendefolgeLaeuft(); }

    KanalEinstellungen settings;
    Credentials credentials;
    Settings roomSettings;
    RoomState room;
    RecordingView view;
    RecordingLog log;
    std::unique_ptr<PollTimers> timers;
    std::unique_ptr<ClientChannel> channel;
};

}  // namespace kora::test
