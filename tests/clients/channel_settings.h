// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a channel test sets in one place: the console's settings and the
// channel's limits (which are no settings). Passed as the Settings and as
// the ChannelLimits of a ClientChannel.
#include "clients/client_channel.h"
#include "settings/settings.h"

namespace kora::test {

struct KanalEinstellungen : Settings, ChannelLimits {};

}  // namespace kora::test
