// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/glyph_store.h"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>

#include <map>
#include <memory>
#include <utility>

namespace kora {

namespace {

// A function-local static is built on first use. Its key is path and size, so one file drawn at
// two sizes is kept twice.
std::map<std::pair<std::string, int>, Glib::RefPtr<Gdk::Pixbuf>>& Kept() {
    static std::map<std::pair<std::string, int>, Glib::RefPtr<Gdk::Pixbuf>> kept;
    return kept;
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> GlyphBild(const std::string& dir, const std::string& name, int px) {
    const std::string path = Glib::build_filename(dir, name + ".svg");
    auto& kept = Kept();
    // Only pictures that loaded are kept, so a failing file is tried again on every call.
    if (auto it = kept.find({path, px}); it != kept.end()) return it->second;
    try {
        // The aspect ratio is kept, so the picture fits within px × px.
        auto picture = Gdk::Pixbuf::create_from_file(path, px, px, true);
        kept[{path, px}] = picture;
        return picture;
    } catch (const Glib::Error&) {
        return {};
    }
}

void GlyphBilderVorbereiten(const std::string& dir, std::vector<std::string> names, int px) {
    if (dir.empty() || names.empty()) return;
    auto left = std::make_shared<std::vector<std::string>>(std::move(names));
    // Each idle turn draws the last name left, so the names are drawn from the end of the list
    // backward; returning false when none are left removes the source.
    Glib::signal_idle().connect([dir, left, px] {
        GlyphBild(dir, left->back(), px);
        left->pop_back();
        return !left->empty();
    });
}

std::size_t GlyphBilderGehalten() { return Kept().size(); }

}  // namespace kora
