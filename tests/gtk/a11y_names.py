#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the widget tree of a running process through the accessibility bus,
# as a screen reader does, and lists every actionable control without an
# accessible name. Checks each shown top-level window of the process (or
# only those whose name contains the given text).
#
#   a11y_names.py <pid> <report file> [window name part]
#
# The report holds one line per unnamed control ("role: path"), then
# "checked <n> controls in <m> windows". Exit 0: none unnamed; 1: some;
# 2: the process or no window found.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

R = Atspi.Role
ACTIONABLE = {
    R.PUSH_BUTTON, R.TOGGLE_BUTTON, R.CHECK_BOX, R.RADIO_BUTTON, R.MENU_ITEM,
    R.CHECK_MENU_ITEM, R.RADIO_MENU_ITEM, R.MENU, R.COMBO_BOX, R.ENTRY,
    R.PASSWORD_TEXT, R.SPIN_BUTTON, R.SLIDER, R.PAGE_TAB, R.LIST_BOX,
    R.TABLE, R.TREE_TABLE, R.TREE, R.LIST, R.LINK,
}
MENUS = {R.MENU_ITEM, R.CHECK_MENU_ITEM, R.RADIO_MENU_ITEM, R.MENU}


def actionable(node, role, states):
    if role in ACTIONABLE:
        return True
    # An editable text area (a message's text) is a control too.
    return role == R.TEXT and states.contains(Atspi.StateType.EDITABLE)


def shown(role, states):
    # Entries of closed menus are not showing but are still offered.
    if role in MENUS:
        return states.contains(Atspi.StateType.VISIBLE)
    return states.contains(Atspi.StateType.SHOWING)


def walk(node, path, out, counts, depth=0):
    if depth > 40:
        return
    try:
        role = node.get_role()
        states = node.get_state_set()
    except gi.repository.GLib.Error:
        return
    if not shown(role, states):
        return
    here = path + "/" + (node.get_role_name() or "?")
    name = (node.get_name() or "").strip()
    if name:
        here += "[" + name + "]"
    if actionable(node, role, states):
        counts[0] += 1
        if not name:
            out.append(node.get_role_name() + ": " + here)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, here, out, counts, depth + 1)


def main():
    pid = int(sys.argv[1])
    report = sys.argv[2]
    part = sys.argv[3] if len(sys.argv) > 3 else ""
    desktop = Atspi.get_desktop(0)
    app = None
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a is not None and a.get_process_id() == pid:
            app = a
    lines, counts, windows = [], [0], 0
    if app is not None:
        for i in range(app.get_child_count()):
            win = app.get_child_at_index(i)
            if win is None or not win.get_state_set().contains(Atspi.StateType.SHOWING):
                continue
            if part and part not in (win.get_name() or ""):
                continue
            windows += 1
            walk(win, "", lines, counts)
    with open(report, "w", encoding="utf-8") as f:
        for line in lines:
            f.write(line + "\n")
        f.write("checked %d controls in %d windows\n" % (counts[0], windows))
    if app is None or windows == 0:
        return 2
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
