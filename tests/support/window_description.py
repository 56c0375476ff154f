"""The program's window description (src/window/WindowDescription.h) as the UI tests read
it: the JSON that window::describeAsJson writes (window.json in the Linux build folder,
`ui_driver describe` on Windows). Places are design pixels at 96 DPI."""

import json


class WindowDescription:
    def __init__(self, data, window="mainWindow"):
        self.data = data
        self.window = data["windows"][window]
        self.controls = {c["name"]: c for c in self.window["controls"]}

    @classmethod
    def from_json(cls, text, window="mainWindow"):
        return cls(json.loads(text), window)

    @classmethod
    def load(cls, path, window="mainWindow"):
        with open(path, encoding="utf-8") as f:
            return cls(json.load(f), window)

    @property
    def caption(self):
        return self.window["caption"]

    @property
    def client(self):
        return self.window["client"]

    def control(self, name):
        return self.controls[name]

    def control_id(self, name):
        return self.controls[name]["id"]

    def colour(self, group, name):
        """A colour of the program's look (src/window/Palette.h) as (red, green, blue):
        group "palette" (the windows) or "chart" (the history chart's inks)."""
        value = self.data["look"][group][name]
        return tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))

    def command_id(self, name):
        return self.data["commands"][name]["id"]

    def menu(self, name):
        """The menu's items in order (separators are only marks on the item after them)."""
        return self.window["menus"][name]

    def menu_position(self, menu, command):
        """The 1-based position of the command's item among the menu's items."""
        for position, item in enumerate(self.menu(menu), 1):
            if item["command"] == command:
                return position
        raise KeyError("no %s in %s" % (command, menu))

    def menu_captions(self, menu):
        return [item["caption"] for item in self.menu(menu)]

    def tab_order(self):
        """The IDs of the controls that take the focus, in tab order."""
        focusable = [c for c in self.window["controls"] if c["tab"] >= 0]
        return [c["id"] for c in sorted(focusable, key=lambda c: c["tab"])]

    def place(self, name):
        """The control's place in the window's client area: [left, top, width, height]."""
        return list(self.controls[name]["placeInWindow"])

    def centre(self, name):
        left, top, width, height = self.place(name)
        return left + width // 2, top + height // 2

    def bare_spot(self, margin=4):
        """A point of the window that no control covers (nor comes within margin of),
        right of the window's left edge and above the status bar: for a right click on the
        window itself."""
        width, height = self.client
        rects = [c["placeInWindow"] for c in self.window["controls"] if c["kind"] != "groupBox"]
        groups = [c["placeInWindow"] for c in self.window["controls"] if c["kind"] == "groupBox"]

        def free(x, y):
            for left, top, w, h in rects + groups:
                if left - margin <= x < left + w + margin and top - margin <= y < top + h + margin:
                    return False
            return True

        for y in range(height - 1, 0, -1):
            for x in range(margin * 4, width // 2):
                if free(x, y):
                    return x, y
        raise LookupError("no bare spot in the window")
