// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A ClientView for tests: records what the channel shows.
#include "clients/client_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kora::test {

// One call to the view: index is -1 for a saved screenshot, and bytes holds the JPEG when there
// was one.
struct ShownPicture {
    int index = -1;
    bool withFile = false;
    std::string bytes;  // the JPEG bytes shown
    bool locked = false;
};

class RecordingView : public ClientView {
public:
    void ZeigeBild(int index, std::shared_ptr<const std::string> jpeg, bool locked) override {
        // withFile is true only for a non-null, non-empty JPEG; only then are the bytes copied.
        const bool with = jpeg && !jpeg->empty();
        pictures.push_back({index, with, with ? *jpeg : std::string(), locked});
        // The hook runs after the picture is recorded, so it already sees it in pictures.
        if (onShow) onShow();
    }
    void SpeichereScreenshot(const std::string& file, std::int64_t size, const std::string& peer) override {
        // The file is read while the save call runs, because the channel removes it once the call
        // returns.
        saved.push_back({-1, true, ReadFile(file), false});
        savedSize = size;
        savedPeer = peer;
        if (onSave) onSave();
    }
    void BildschirmButtonsAktiv(bool on) override { buttons.push_back(on); }

    // Reads the whole file in binary mode, so the JPEG bytes pass through unchanged.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<ShownPicture> pictures;
    std::vector<ShownPicture> saved;
    std::int64_t savedSize = 0;
    std::string savedPeer;
    std::vector<bool> buttons;
    std::function<void()> onSave;
    std::function<void()> onShow;
};

}  // namespace kora::test
