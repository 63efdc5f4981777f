// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/credentials.h"

#include "base/text_util.h"

namespace kora {

bool IstAdmin(std::string_view adminUsers, std::string_view benutzer) {
    if (adminUsers == "*") return true;
    size_t pos = 0;
    for (;;) {
        auto comma = adminUsers.find(',', pos);
        auto item = Trim(adminUsers.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        // An empty item must not make an empty (unknown) user an administrator.
        if (!item.empty() && item == benutzer) return true;
        if (comma == std::string_view::npos) return false;
        pos = comma + 1;
    }
}

}  // namespace kora
