// The window description holds together: IDs and names once each, parents before their
// controls and around them, no two controls of a parent on the same pixels, a tab order
// without gaps, menus of described commands; and its JSON (what the UI tests read) says
// what the description says.

#include "window/WindowDescription.h"
#include "window/Palette.h"

#include "Json.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace window;

namespace {

// The comparisons are strict, so rectangles that only touch count as apart. For example, a place
// at left 0 with right() 10 and one at left 10 fail the second test, 10 < 10.
bool overlap(const Rect& a, const Rect& b)
{
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

// Only the outer width and height are used, not its left and top. The inner rectangle is read
// relative to the outer one's origin, which is how a control's place inside its group box is
// given.
bool inside(const Rect& inner, const Rect& outer)
{
    return inner.left >= 0 && inner.top >= 0 && inner.right() <= outer.width && inner.bottom() <= outer.height;
}

// Copies the described name into a std::string so it compares directly with the JSON's asString().
std::string nameOf(Control control)
{
    return std::string(describe(control).name);
}

} // namespace

// Commands and controls draw from one pool of IDs, and commands, windows and controls from one
// pool of names. Each lookup must return the table entry itself, not an equal copy.
TEST(WindowDescription, EveryIdAndNameOnce)
{
    std::set<int> ids;
    std::set<std::string_view> names;
    for (const CommandDescription& command : kCommands) {
        // insert(...).second is false when the value was already there, so a repeated ID fails
        // here.
        EXPECT_TRUE(ids.insert(id(command.id)).second) << command.name;
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        EXPECT_EQ(findCommand(id(command.id)), &command);
    }
    for (const WindowDescription* window : kWindows) {
        EXPECT_TRUE(names.insert(window->name).second) << window->name;
        for (const ControlDescription& control : window->controls) {
            EXPECT_TRUE(ids.insert(id(control.id)).second) << control.name << " shares its ID";
            EXPECT_TRUE(names.insert(control.name).second) << control.name;
            EXPECT_EQ(findControl(id(control.id)), &control);
            // windowOf must lead back to the window whose list holds the control.
            EXPECT_EQ(&windowOf(control.id), window);
        }
    }
    // ID 0 is unused. Each lookup finds only its own kind: a command's ID is no control and a
    // control's ID is no command.
    EXPECT_EQ(findControl(0), nullptr);
    EXPECT_EQ(findControl(id(Command::Show)), nullptr);
    EXPECT_EQ(findCommand(id(Control::HideButton)), nullptr);
}

TEST(WindowDescription, ControlsStandInsideTheirParentsWithoutCoveringEachOther)
{
    for (const WindowDescription* window : kWindows) {
        // Collects the controls already passed, so a parent listed after its child fails the check
        // below.
        std::set<Control> made;
        for (const ControlDescription& control : window->controls) {
            SCOPED_TRACE(std::string(control.name));
            // A top-level control must fit the client area. A child must fit its group box,
            // checked in the group's own coordinates.
            Rect room{0, 0, window->client.width, window->client.height};
            if (control.parent != Control::None) {
                EXPECT_TRUE(made.count(control.parent)) << "the parent comes first";
                const ControlDescription& parent = describe(control.parent);
                // Group boxes are the only kind of parent.
                EXPECT_EQ(parent.kind, Kind::GroupBox);
                room = parent.place;
            }
            EXPECT_TRUE(inside(control.place, room));
            // The child's place relative to its group must also come out inside the client area
            // once placeInWindow has turned it into window coordinates.
            EXPECT_TRUE(inside(placeInWindow(control), Rect{0, 0, window->client.width, window->client.height}));
            // Only siblings are compared, those with the same parent, including parent None. A
            // child lying over its own group box is therefore allowed. Each pair is checked from
            // both sides.
            for (const ControlDescription& other : window->controls)
                if (&other != &control && other.parent == control.parent) {
                    EXPECT_FALSE(overlap(control.place, other.place)) << "covers " << other.name;
                }
            made.insert(control.id);
        }
    }
}

// tabOrder must number its controls 0, 1, 2, … exactly in the order it returns them.
TEST(WindowDescription, TabOrderWithoutGapsOverTheFieldsAndButtons)
{
    for (const WindowDescription* window : kWindows) {
        const auto order = tabOrder(*window);
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i]->tab, int(i)) << order[i]->name;
        for (const ControlDescription& control : window->controls) {
            // Labels, group boxes, status bars and charts need a negative tab. Every other kind
            // needs a tab of 0 or more.
            const bool takesFocus = control.kind != Kind::Label && control.kind != Kind::GroupBox
                && control.kind != Kind::StatusBar && control.kind != Kind::Chart;
            EXPECT_EQ(control.tab >= 0, takesFocus) << control.name;
            if (control.labelFor != Control::None) {
                EXPECT_EQ(control.kind, Kind::Label);
                // A label may point only at a control that takes focus.
                EXPECT_GE(describe(control.labelFor).tab, 0) << control.name << " names a field";
            }
            if (control.pictureOnly) {
                EXPECT_NE(control.picture, Picture::None);
                // A button that shows only its picture still needs a caption to name it.
                EXPECT_FALSE(control.caption.empty()) << "a picture-only button is named";
            }
            if (control.command != Command::None) {
                EXPECT_NE(findCommand(id(control.command)), nullptr);
            }
            // Items appear on combo boxes and nowhere else, and every combo box has some.
            EXPECT_EQ(control.items.empty(), control.kind != Kind::ComboBox) << control.name;
        }
    }
}

TEST(WindowDescription, MenusOfferDescribedCommandsOnceEach)
{
    for (const WindowDescription* window : kWindows)
        for (const MenuDescription& menu : window->menus) {
            // Looking a menu up by its ID must give back this very entry.
            EXPECT_EQ(&describe(*window, menu.id), &menu);
            std::set<Command> offered;
            for (const MenuItem& item : menu.items) {
                // ASSERT ends the test here, because describe(item.command) on the next lines
                // needs a described command.
                ASSERT_NE(findCommand(id(item.command)), nullptr) << menu.name;
                EXPECT_TRUE(offered.insert(item.command).second) << menu.name;
                EXPECT_NE(describe(item.command).picture, Picture::None) << "every menu item has its picture";
            }
            EXPECT_FALSE(menu.items.empty());
            // A menu may not open with a separator.
            EXPECT_FALSE(menu.items.front().separatorBefore);
        }
}

TEST(WindowDescription, PlacesInTheWindowAddTheGroupsPlace)
{
    // The group's left 8 and top 75 are added to the edit's own 63 and 26, giving 71 and 101.
    // Width and height stay 137 by 20.
    EXPECT_EQ(placeInWindow(describe(Control::LoginEdit)), (Rect{8 + 63, 75 + 26, 137, 20}));
    EXPECT_EQ(placeInWindow(describe(Control::BalanceLabel)), (Rect{348 + 16, 75 + 30, 122, 25}));
    // PinEdit's place comes back from placeInWindow unchanged.
    EXPECT_EQ(placeInWindow(describe(Control::PinEdit)), describe(Control::PinEdit).place);
}

TEST(WindowDescription, JsonSaysWhatTheDescriptionSays)
{
    const JsonValue json = JsonValue::parse(describeAsJson());
    ASSERT_EQ(json.type(), JsonValue::Type::Object);
    for (const CommandDescription& command : kCommands) {
        // Commands are keyed by their name. The IDs, captions and picture names must match the
        // tables.
        const JsonValue& described = json["commands"][command.name];
        EXPECT_EQ(described["id"].asInt(), id(command.id));
        EXPECT_EQ(described["caption"].asString(), text::toUtf8(command.caption));
        EXPECT_EQ(described["picture"].asString(), nameOf(command.picture));
    }
    // One caption is checked as a literal, so a text conversion that went wrong the same way on
    // both sides would still be caught.
    EXPECT_EQ(json["commands"]["exit"]["caption"].asString(), "Выход (Выгрузить)");
    for (const WindowDescription* window : kWindows) {
        const JsonValue& described = json["windows"][window->name];
        EXPECT_EQ(described["caption"].asString(), text::toUtf8(window->caption));
        // client is the array [width, height].
        EXPECT_EQ(described["client"][0].asInt(), window->client.width);
        EXPECT_EQ(described["client"][1].asInt(), window->client.height);
        const JsonValue& controls = described["controls"];
        // Controls are an array in the description's order, matched index by index.
        ASSERT_EQ(controls.size(), window->controls.size());
        for (std::size_t i = 0; i < window->controls.size(); ++i) {
            const ControlDescription& control = window->controls[i];
            const JsonValue& item = controls[i];
            SCOPED_TRACE(std::string(control.name));
            EXPECT_EQ(item["name"].asString(), control.name);
            EXPECT_EQ(item["id"].asInt(), id(control.id));
            EXPECT_EQ(item["kind"].asString(), nameOf(control.kind));
            // A top-level control has an empty string as its parent.
            EXPECT_EQ(item["parent"].asString(), control.parent == Control::None ? "" : nameOf(control.parent));
            EXPECT_EQ(item["caption"].asString(), text::toUtf8(control.caption));
            EXPECT_EQ(item["tab"].asInt(), control.tab);
            EXPECT_EQ(item["font"].asInt(), control.fontPixels);
            EXPECT_EQ(item["sizesToText"].asBool(), control.sizesToText);
            EXPECT_EQ(item["pictureOnly"].asBool(), control.pictureOnly);
            const Rect place = placeInWindow(control);
            // placeInWindow is written as [left, top, width, height] in window coordinates.
            const int expected[] = {place.left, place.top, place.width, place.height};
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(item["placeInWindow"][k].asInt(), expected[k]);
            EXPECT_EQ(item["place"][2].asInt(), control.place.width);
            EXPECT_EQ(item["items"].size(), control.items.size());
        }
        for (const MenuDescription& menu : window->menus) {
            // Menus are keyed by name. Each item gives both the command's name and its ID.
            const JsonValue& items = described["menus"][menu.name];
            ASSERT_EQ(items.size(), menu.items.size());
            for (std::size_t i = 0; i < menu.items.size(); ++i) {
                EXPECT_EQ(items[i]["command"].asString(), describe(menu.items[i].command).name);
                EXPECT_EQ(items[i]["id"].asInt(), id(menu.items[i].command));
                EXPECT_EQ(items[i]["separatorBefore"].asBool(), menu.items[i].separatorBefore);
            }
        }
    }
}

TEST(WindowDescription, JsonGivesTheLookAsHexColours)
{
    // hexOf writes "#" and two lowercase hex digits per channel, padded with zeros: {0, 10, 255}
    // gives 00, 0a and ff.
    EXPECT_EQ(hexOf(rgb(0x2c6a94)), "#2c6a94");
    EXPECT_EQ(hexOf(Colour{0, 10, 255}), "#000aff");
    const JsonValue json = JsonValue::parse(describeAsJson());
    const JsonValue& palette = json["look"]["palette"];
    // The palette has exactly one key per entry of kPaletteEntries, with no extra keys.
    ASSERT_EQ(palette.size(), std::size(kPaletteEntries));
    for (const PaletteEntry& entry : kPaletteEntries)
        EXPECT_EQ(palette[entry.name].asString(), hexOf(kPalette.*entry.colour)) << entry.name;
    const JsonValue& chart = json["look"]["chart"];
    for (const ChartInkEntry& entry : kChartInkEntries)
        EXPECT_EQ(chart[entry.name].asString(), hexOf(kChartLook.*entry.colour)) << entry.name;
    // The chart's widths and dot radius are plain integers, not colours.
    EXPECT_EQ(chart["lineWidth"].asInt(), kChartLook.lineWidth);
    EXPECT_EQ(chart["balanceLineWidth"].asInt(), kChartLook.balanceLineWidth);
    EXPECT_EQ(chart["dotRadius"].asInt(), kChartLook.dotRadius);
}
