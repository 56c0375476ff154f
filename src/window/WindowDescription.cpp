/*
 * Answers lookups over the header's constant window, command and menu tables and serializes all of
 * them, with the look of window/Palette.h, into one JSON text. The lookups scan kWindows and
 * kCommands linearly; the throwing describe overloads turn a missing entry into std::logic_error.
 * The JSON writers rely on them, so a table naming an unknown control or command makes
 * describeAsJson throw instead of returning a partial text. JsonWriter is an append-only writer
 * whose single flag decides where commas go, so callers just emit keys and values in order.
 */
#include "window/WindowDescription.h"

#include "window/Palette.h"

#include "text/Text.h"

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace window {

const ControlDescription* findControl(int controlId)
{
    // Windows are searched in kWindows order and each window's controls in creation order; the
    // first control with that ID wins.
    for (const WindowDescription* window : kWindows)
        for (const ControlDescription& control : window->controls)
            if (id(control.id) == controlId)
                return &control;
    return nullptr;
}

const ControlDescription& describe(Control control)
{
    if (const ControlDescription* found = findControl(id(control)))
        return *found;
    // Reached only when the enum value has no row in any window.
    throw std::logic_error("window description: no control " + std::to_string(id(control)));
}

const CommandDescription* findCommand(int commandId)
{
    for (const CommandDescription& command : kCommands)
        if (id(command.id) == commandId)
            return &command;
    return nullptr;
}

const CommandDescription& describe(Command command)
{
    if (const CommandDescription* found = findCommand(id(command)))
        return *found;
    throw std::logic_error("window description: no command " + std::to_string(id(command)));
}

const MenuDescription& describe(const WindowDescription& window, Menu menu)
{
    for (const MenuDescription& described : window.menus)
        if (described.id == menu)
            return described;
    // Menus are matched by their Menu ID; a window with no menus always ends here.
    throw std::logic_error("window description: no such menu in " + std::string(window.name));
}

const WindowDescription& windowOf(Control control)
{
    for (const WindowDescription* window : kWindows)
        for (const ControlDescription& described : window->controls)
            if (described.id == control)
                return *window;
    throw std::logic_error("window description: no control " + std::to_string(id(control)));
}

Rect placeInWindow(const ControlDescription& control)
{
    Rect place = control.place;
    // Each parent is looked up with describe, which searches every window and throws for a parent
    // with no row; only left and top accumulate. LoginEdit at {63, 26} inside AccountGroup at {8,
    // 75} lands at {71, 101, 137, 20}.
    for (Control parent = control.parent; parent != Control::None;) {
        const ControlDescription& outer = describe(parent);
        place.left += outer.place.left;
        place.top += outer.place.top;
        parent = outer.parent;
    }
    return place;
}

std::vector<const ControlDescription*> tabOrder(const WindowDescription& window)
{
    std::vector<const ControlDescription*> order;
    for (const ControlDescription& control : window.controls)
        if (control.tab >= 0)
            order.push_back(&control);
    // Stable, so controls with the same tab value stay in creation order; controls with tab -1
    // were left out above.
    std::stable_sort(order.begin(), order.end(),
                     [](const ControlDescription* a, const ControlDescription* b) { return a->tab < b->tab; });
    return order;
}

std::string_view nameOf(Kind kind)
{
    switch (kind) {
    case Kind::CheckBox: return "checkBox";
    case Kind::RadioButton: return "radioButton";
    case Kind::Button: return "button";
    case Kind::GroupBox: return "groupBox";
    case Kind::Label: return "label";
    case Kind::Edit: return "edit";
    case Kind::PasswordEdit: return "passwordEdit";
    case Kind::ComboBox: return "comboBox";
    case Kind::DropDownList: return "dropDownList";
    case Kind::StatusBar: return "statusBar";
    case Kind::Chart: return "chart";
    }
    // Reached for a value outside the listed cases, written as "?" in the JSON.
    return "?";
}

std::string_view nameOf(Picture picture)
{
    switch (picture) {
    // Picture::None becomes an empty string in the JSON rather than a missing key.
    case Picture::None: return "";
    case Picture::Hide: return "hide";
    case Picture::Exit: return "exit";
    case Picture::Check: return "check";
    case Picture::Show: return "show";
    case Picture::About: return "about";
    case Picture::Help: return "help";
    case Picture::Portal: return "portal";
    case Picture::History: return "history";
    }
    return "?";
}

namespace {

// A JSON writer for the description's few shapes.
class JsonWriter {
public:
    std::string text;

    void key(std::string_view name)
    {
        separate();
        string(name);
        text += ':';
        // Cleared so the value after the colon gets no comma: open('{'), key("a"), number(1),
        // key("b") gives {"a":1,"b":.
        m_needsComma = false;
    }
    void string(std::string_view value)
    {
        separate();
        text += '"';
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (byte < 0x20) {
                static const char digits[] = "0123456789abcdef";
                text += "\\u00";
                text += digits[byte >> 4];
                text += digits[byte & 15];
            } else {
                text += c;
            }
        }
        text += '"';
        m_needsComma = true;
    }
    // Converted with text::toUtf8; the temporary string lives until this call to string returns.
    void string(std::u16string_view value) { string(std::string_view(text::toUtf8(value))); }
    void number(int value)
    {
        separate();
        text += std::to_string(value);
        m_needsComma = true;
    }
    void boolean(bool value)
    {
        separate();
        text += value ? "true" : "false";
        m_needsComma = true;
    }
    void numbers(std::initializer_list<int> values)
    {
        open('[');
        for (const int value : values)
            number(value);
        close(']');
    }
    void open(char bracket)
    {
        separate();
        text += bracket;
        // Cleared so the first element after the bracket gets no comma.
        m_needsComma = false;
    }
    void close(char bracket)
    {
        // Writes no comma of its own; setting the flag gives the next sibling one.
        text += bracket;
        m_needsComma = true;
    }

private:
    void separate()
    {
        if (m_needsComma)
            text += ',';
        m_needsComma = false;
    }
    // True after a complete value or a closed bracket; false right after an opening bracket or a
    // key.
    bool m_needsComma = false;
};

std::string_view nameOfControl(Control control)
{
    // Control::None, the window as a parent or an unset labelFor, is written as an empty string;
    // any other value must have a row or describe throws.
    return control == Control::None ? std::string_view() : describe(control).name;
}

std::string_view nameOfCommand(Command command)
{
    return command == Command::None ? std::string_view() : describe(command).name;
}

void writeControl(JsonWriter& json, const ControlDescription& control)
{
    const Rect& place = control.place;
    // Both places are written: place relative to the parent, placeInWindow with every parent's
    // offset added.
    const Rect inWindow = placeInWindow(control);
    json.open('{');
    json.key("name");
    json.string(control.name);
    json.key("id");
    json.number(id(control.id));
    json.key("kind");
    json.string(nameOf(control.kind));
    json.key("parent");
    json.string(nameOfControl(control.parent));
    json.key("place");
    json.numbers({place.left, place.top, place.width, place.height});
    json.key("placeInWindow");
    json.numbers({inWindow.left, inWindow.top, inWindow.width, inWindow.height});
    json.key("font");
    json.number(control.fontPixels);
    json.key("caption");
    json.string(control.caption);
    json.key("tab");
    json.number(control.tab);
    json.key("command");
    json.string(nameOfCommand(control.command));
    json.key("picture");
    json.string(nameOf(control.picture));
    json.key("pictureOnly");
    json.boolean(control.pictureOnly);
    json.key("sizesToText");
    json.boolean(control.sizesToText);
    json.key("maxLength");
    json.number(control.maxLength);
    json.key("labelFor");
    json.string(nameOfControl(control.labelFor));
    json.key("items");
    json.open('[');
    for (const std::u16string_view item : control.items)
        json.string(item);
    json.close(']');
    json.close('}');
}

void writeWindow(JsonWriter& json, const WindowDescription& window)
{
    json.open('{');
    json.key("caption");
    json.string(window.caption);
    json.key("client");
    json.numbers({window.client.width, window.client.height});
    json.key("font");
    json.number(window.fontPixels);
    json.key("controls");
    json.open('[');
    for (const ControlDescription& control : window.controls)
        writeControl(json, control);
    json.close(']');
    json.key("menus");
    json.open('{');
    // Each menu becomes a key of the menus object holding its items in order; a window without
    // menus writes {}.
    for (const MenuDescription& menu : window.menus) {
        json.key(menu.name);
        json.open('[');
        for (const MenuItem& item : menu.items) {
            // Each item is expanded from its command's row, so an item naming a command missing
            // from kCommands throws.
            const CommandDescription& command = describe(item.command);
            json.open('{');
            json.key("command");
            json.string(command.name);
            json.key("id");
            json.number(id(command.id));
            json.key("caption");
            json.string(command.caption);
            json.key("separatorBefore");
            json.boolean(item.separatorBefore);
            json.close('}');
        }
        json.close(']');
    }
    json.close('}');
    json.close('}');
}

// The colours of a part of the look by their names, as "#rrggbb".
template <typename Look, typename Entries>
void writeColours(JsonWriter& json, const Look& look, const Entries& entries)
{
    // Entries come out in the order of the entries array, each read through its member pointer and
    // written as "#rrggbb".
    for (const auto& entry : entries) {
        json.key(entry.name);
        json.string(hexOf(look.*entry.colour));
    }
}

void writeLook(JsonWriter& json)
{
    json.open('{');
    json.key("palette");
    json.open('{');
    writeColours(json, kPalette, kPaletteEntries);
    json.close('}');
    json.key("chart");
    json.open('{');
    writeColours(json, kChartLook, kChartInkEntries);
    // The three sizes follow the inks inside the same chart object, as plain numbers in design
    // pixels.
    for (const auto& [name, pixels] : {std::pair{"lineWidth", kChartLook.lineWidth},
                                       std::pair{"balanceLineWidth", kChartLook.balanceLineWidth},
                                       std::pair{"dotRadius", kChartLook.dotRadius}}) {
        json.key(name);
        json.number(pixels);
    }
    json.close('}');
    json.close('}');
}

} // namespace

std::string describeAsJson()
{
    JsonWriter json;
    // The top level holds commands, windows and look, in that order.
    json.open('{');
    json.key("commands");
    json.open('{');
    for (const CommandDescription& command : kCommands) {
        json.key(command.name);
        json.open('{');
        json.key("id");
        json.number(id(command.id));
        json.key("caption");
        json.string(command.caption);
        json.key("picture");
        json.string(nameOf(command.picture));
        json.close('}');
    }
    json.close('}');
    json.key("windows");
    json.open('{');
    for (const WindowDescription* window : kWindows) {
        json.key(window->name);
        writeWindow(json, *window);
    }
    json.close('}');
    json.key("look");
    writeLook(json);
    json.close('}');
    // A newline closes the text, so written to a file or to standard output it ends with a line
    // break.
    return json.text + "\n";
}

} // namespace window
