/*
 * Puts a tray icon on the session bus through the StatusNotifierItem protocol, with its menu
 * through dbusmenu. The wire structs and their marshalling operators describe the D-Bus types. Two
 * adaptors serve them, each on its own child object. StatusNotifierItemAdaptor covers the icon,
 * tooltip, status and clicks, and DBusMenuAdaptor covers the QMenu's actions. StatusNotifierItem
 * holds the state both adaptors read and signals its changes to them. The first time it becomes
 * visible, it claims a bus name, registers both objects and announces itself to the watcher.
 */
#include "gui/qt/shell/StatusNotifierItem.h"

#include "platform/Log.h"

#include <QAction>
#include <QBuffer>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QtEndian>

#include <unistd.h>

// ---------------------------------------------------------------------------------------
// The wire types of org.kde.StatusNotifierItem and com.canonical.dbusmenu.

namespace gui::qt::sni {

// (iiay): ARGB32 pixels in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes: one big-endian ARGB word per pixel, rows top to bottom with no
    // padding.
    QByteArray bytes;
};

// (sa(iiay)ss): icon name, icon pixmaps, title, description.
struct ToolTip {
    QString iconName;
    // Filled with the item's own icon pixmaps, as built by iconPixmaps.
    QList<IconPixmap> icons;
    QString title;
    QString description;
};

// (ia{sv}av): an item of the menu with its children (each a variant of the same type).
struct MenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    // On the wire these are a list of variants, not of structs, which is why the marshalling below
    // wraps each child.
    QList<MenuLayoutItem> children;
};

// (ia{sv})
struct MenuItem {
    int id = 0;
    QVariantMap properties;
};

// (ias)
struct MenuItemKeys {
    int id = 0;
    QStringList properties;
};

// (isvu)
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

// Marshalling, found through the types' namespace.

QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.icons << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.icons >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The array's element type is the variant type, so the signature reads "av" as dbusmenu
    // defines it.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // Reads variants until the array ends. Each one is turned back into a MenuLayoutItem, which
    // reads its own children the same way.
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(qdbus_cast<MenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace gui::qt::sni

// QtDBus finds the type of a method's output argument by the name the signature spells:
// the adaptors below name the wire types in full, as they are registered here.
Q_DECLARE_METATYPE(gui::qt::sni::IconPixmap)
Q_DECLARE_METATYPE(gui::qt::sni::ToolTip)
Q_DECLARE_METATYPE(gui::qt::sni::MenuLayoutItem)
Q_DECLARE_METATYPE(gui::qt::sni::MenuItem)
Q_DECLARE_METATYPE(gui::qt::sni::MenuItemKeys)
Q_DECLARE_METATYPE(gui::qt::sni::MenuEvent)

namespace gui::qt {

namespace {

using namespace sni;

void registerWireTypes()
{
    // The function-local static runs the registration only once, on the first call, however many
    // items are created.
    static const bool registered = [] {
        qDBusRegisterMetaType<IconPixmap>();
        // List types are registered on their own as well, since the adaptors send and take lists
        // as properties and arguments.
        qDBusRegisterMetaType<QList<IconPixmap>>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuLayoutItem>();
        qDBusRegisterMetaType<MenuItem>();
        qDBusRegisterMetaType<QList<MenuItem>>();
        qDBusRegisterMetaType<MenuItemKeys>();
        qDBusRegisterMetaType<QList<MenuItemKeys>>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<QList<MenuEvent>>();
        return true;
    }();
    (void)registered;
}

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
// The path the item's Menu property points to.
const QString kMenuPath = QStringLiteral("/MenuBar");

// The icon at the sizes hosts ask for (panels of 16 to 64 pixels, high-density ones
// included), each rendered from the icon at its exact pixel size.
QList<IconPixmap> iconPixmaps(const QIcon& icon)
{
    QList<IconPixmap> pixmaps;
    if (icon.isNull())
        return pixmaps;
    for (const int side : {16, 22, 24, 32, 48, 64, 96}) {
        // Rendered at device pixel ratio 1 for side × side pixels. The result may be smaller if
        // the icon has no larger size, so the image's own size is used below. ARGB32 gives one
        // 32-bit word per pixel in native order.
        QImage image = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        IconPixmap pixmap{image.width(), image.height(), QByteArray()};
        // For side 22 that is 22 × 22 × 4 = 1936 bytes. Pixels are read row by row through
        // constScanLine, so any row padding in the image is skipped.
        pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

// A menu label as dbusmenu reads it: "_" marks a mnemonic, "__" is a plain underscore.
// Qt's "&" mnemonics become "_".
QString dbusMenuLabel(QString text)
{
    // Underscores are doubled before the ampersands are read, so a literal "_" stays "__" and
    // cannot be taken for a mnemonic.
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            // Traced: "&Open a_b && c" becomes "&Open a__b && c", then "_Open a__b & c". A lone
            // "&" at the very end is copied as it is.
            label += text[i] == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("_") + text[i];
        } else {
            label += text[i];
        }
    }
    return label;
}

QByteArray pngOf(const QIcon& icon)
{
    if (icon.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A single 16 × 16 rendering; callers skip the result when it is empty.
    icon.pixmap(QSize(16, 16), 1.0).save(&buffer, "PNG");
    return png;
}

} // namespace

// ---------------------------------------------------------------------------------------
// org.kde.StatusNotifierItem at /StatusNotifierItem.

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(QList<gui::qt::sni::IconPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(QList<gui::qt::sni::IconPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(QList<gui::qt::sni::IconPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(gui::qt::sni::ToolTip ToolTip READ toolTip)
public:
    StatusNotifierItemAdaptor(QObject* object, StatusNotifierItem& item) : QDBusAbstractAdaptor(object), m_item(item)
    {
        // Signals are emitted only through the connections below; nothing is relayed from the
        // parent object's signals of the same name.
        setAutoRelaySignals(false);
        connect(&item, &StatusNotifierItem::iconChanged, this, [this] {
            // The pixmaps are rebuilt once per icon change and cached, so property reads from
            // hosts never render the icon again.
            m_pixmaps = iconPixmaps(m_item.icon());
            emit NewIcon();
        });
        connect(&item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
        connect(&item, &StatusNotifierItem::statusChanged, this, &StatusNotifierItemAdaptor::NewStatus);
        m_pixmaps = iconPixmaps(item.icon());
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item.id(); }
    // The title is the item's id as well.
    QString title() const { return m_item.id(); }
    QString status() const { return m_item.status(); }
    // 0: the item offers no window id.
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    // The object that publish() registers at kMenuPath.
    QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }
    // false: hosts call Activate for a primary click and use ContextMenu or the Menu property for
    // the menu.
    bool itemIsMenu() const { return false; }
    QList<gui::qt::sni::IconPixmap> iconPixmap() const { return m_pixmaps; }
    QList<gui::qt::sni::IconPixmap> noPixmaps() const { return {}; }
    gui::qt::sni::ToolTip toolTip() const
    {
        // The tooltip reuses the item's cached pixmaps; its title is the tooltip text, and its
        // description stays empty.
        return gui::qt::sni::ToolTip{QString(), m_pixmaps, m_item.toolTip(), QString()};
    }

public slots:
    // The click position is unused; activate() only emits activated().
    void Activate(int, int) { m_item.activate(); }
    // Accepted and ignored, so these calls succeed without effect.
    void SecondaryActivate(int, int) {}
    // x and y are the position the host gives, used as screen coordinates for the popup.
    void ContextMenu(int x, int y) { m_item.showMenuAt(x, y); }
    void Scroll(int, const QString&) {}
    void ProvideXdgActivationToken(const QString&) {}

signals:
    // Only NewIcon, NewToolTip and NewStatus are ever emitted, through the constructor's
    // connections.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewMenu();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem& m_item;
    QList<gui::qt::sni::IconPixmap> m_pixmaps;
};

// ---------------------------------------------------------------------------------------
// com.canonical.dbusmenu at /MenuBar: the menu's actions, item n being action n (from 1),
// item 0 the menu itself.

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    DBusMenuAdaptor(QObject* object, StatusNotifierItem& item) : QDBusAbstractAdaptor(object), m_item(item)
    {
        // Of these signals only LayoutUpdated is emitted, from layoutChanged.
        setAutoRelaySignals(false);
    }

    // Version 3 of the dbusmenu protocol.
    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // A change of the menu's actions (captions, enabled states): hosts read the layout again.
    void layoutChanged()
    {
        // Each change gets a higher revision number, and parent 0 says the whole tree below the
        // root may have changed.
        ++m_revision;
        emit LayoutUpdated(m_revision, 0);
    }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   gui::qt::sni::MenuLayoutItem& layout)
    {
        // The layout goes out through the output argument; the return value is the revision it
        // belongs to.
        layout = itemLayout(parentId, recursionDepth, propertyNames);
        return m_revision;
    }

    QList<gui::qt::sni::MenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
    {
        QList<gui::qt::sni::MenuItem> items;
        // Unknown ids are left out of the answer rather than failing the whole call.
        for (const int id : ids)
            if (id == 0 || action(id))
                items.append(gui::qt::sni::MenuItem{id, properties(id, propertyNames)});
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name)
    {
        // An unknown id or name yields an invalid QVariant from the empty map.
        return QDBusVariant(properties(id, {name}).value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint)
    {
        // Only "clicked" acts; every other event id is ignored.
        if (eventId != QLatin1String("clicked"))
            return;
        // After the answer to the host: a command may open a message box.
        if (QAction* chosen = action(id))
            QMetaObject::invokeMethod(chosen, &QAction::trigger, Qt::QueuedConnection);
    }

    QList<int> EventGroup(const QList<gui::qt::sni::MenuEvent>& events)
    {
        QList<int> unknown;
        for (const gui::qt::sni::MenuEvent& event : events) {
            // The root and known actions go to Event; every other id is returned to the host as an
            // error.
            if (event.id != 0 && !action(event.id))
                unknown.append(event.id);
            else
                Event(event.id, event.eventId, event.data, event.timestamp);
        }
        return unknown;
    }

    // false: the layout never needs refreshing before the menu opens.
    bool AboutToShow(int) { return false; }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        for (const int id : ids)
            if (id != 0 && !action(id))
                idErrors.append(id);
        // No id needs an update; unknown ids are reported through idErrors.
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const QList<gui::qt::sni::MenuItem>& updated,
                                const QList<gui::qt::sni::MenuItemKeys>& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    QList<QAction*> actions() const
    {
        // Without a menu there are no items besides the root.
        return m_item.menu() ? m_item.menu()->actions() : QList<QAction*>();
    }

    QAction* action(int id) const
    {
        const QList<QAction*> list = actions();
        // Id n maps to action n-1. For a menu of three actions, ids 1 to 3 are valid, while 0, 4
        // and -1 give null.
        return id >= 1 && id <= list.size() ? list.at(id - 1) : nullptr;
    }

    QVariantMap properties(int id, const QStringList& names) const
    {
        QVariantMap all;
        if (id == 0) {
            // The root only tells hosts that it holds a submenu.
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        } else if (const QAction* a = action(id)) {
            if (a->isSeparator()) {
                all.insert(QStringLiteral("type"), QStringLiteral("separator"));
            } else {
                all.insert(QStringLiteral("label"), dbusMenuLabel(a->text()));
                // An icon is sent only when the action shows it in menus and it renders to a
                // non-empty PNG.
                const QByteArray png = a->isIconVisibleInMenu() ? pngOf(a->icon()) : QByteArray();
                if (!png.isEmpty())
                    all.insert(QStringLiteral("icon-data"), png);
            }
            all.insert(QStringLiteral("enabled"), a->isEnabled());
            all.insert(QStringLiteral("visible"), a->isVisible());
        }
        // An empty list asks for every property; otherwise only the named ones that exist are
        // returned.
        if (names.isEmpty())
            return all;
        QVariantMap asked;
        for (const QString& name : names)
            if (all.contains(name))
                asked.insert(name, all.value(name));
        return asked;
    }

    gui::qt::sni::MenuLayoutItem itemLayout(int id, int depth, const QStringList& names) const
    {
        gui::qt::sni::MenuLayoutItem item{id, properties(id, names), {}};
        // Only the root has children, each an action with no children of its own. Depth 0 asks for
        // the item alone; any other depth, -1 included, lists every action.
        if (id == 0 && depth != 0) {
            const int count = int(actions().size());
            for (int child = 1; child <= count; ++child)
                item.children.append(gui::qt::sni::MenuLayoutItem{child, properties(child, names), {}});
        }
        return item;
    }

    StatusNotifierItem& m_item;
    uint m_revision = 1;
};

// ---------------------------------------------------------------------------------------

StatusNotifierItem::StatusNotifierItem(const QString& id, QObject* parent) : QObject(parent), m_id(id)
{
    // The wire types must be registered before the adaptors' properties and methods are used over
    // the bus.
    registerWireTypes();
    // Two plain child objects carry the adaptors, so each path exports only its own interface;
    // each adaptor is a child of its object.
    m_itemObject = new QObject(this);
    new StatusNotifierItemAdaptor(m_itemObject, *this);
    m_menuObject = new QObject(this);
    new DBusMenuAdaptor(m_menuObject, *this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Nothing was put on the bus, so there is nothing to take back.
    if (!m_published)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kItemPath);
    bus.unregisterObject(kMenuPath);
    // The connection's unique name cannot be released; only a name claimed by publish() is
    // unregistered.
    if (m_serviceName != bus.baseService())
        bus.unregisterService(m_serviceName);
}

void StatusNotifierItem::setIcon(const QIcon& icon)
{
    m_icon = icon;
    // Emitted even for an unchanged icon; the adaptor rebuilds its pixmaps and sends NewIcon.
    emit iconChanged();
}

void StatusNotifierItem::setToolTip(const QString& text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    emit toolTipChanged();
}

void StatusNotifierItem::setMenu(QMenu* menu)
{
    // The adaptor created in the constructor as a child of m_menuObject.
    auto* adaptor = m_menuObject->findChild<DBusMenuAdaptor*>();
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    if (menu) {
        for (QAction* action : menu->actions())
            connect(action, &QAction::changed, this, [adaptor] { adaptor->layoutChanged(); });
    }
    // Setting a menu, or none, always counts as a layout change.
    adaptor->layoutChanged();
}

void StatusNotifierItem::setVisible(bool visible)
{
    // Returns early when nothing changes, except that a visible item that is not yet published
    // tries to publish again.
    if (visible == m_visible && (!visible || m_published))
        return;
    m_visible = visible;
    // Hiding only changes the status; the item stays published on the bus.
    emit statusChanged(status());
    // Each switch to visible that publishes successfully registers with the watcher again, also
    // when the item was published already.
    if (visible && publish())
        registerWithWatcher();
}

void StatusNotifierItem::activate()
{
    emit activated();
}

void StatusNotifierItem::showMenuAt(int x, int y)
{
    // popup places the menu at the position the host passed to ContextMenu.
    if (m_menu)
        m_menu->popup(QPoint(x, y));
}

bool StatusNotifierItem::publish()
{
    // Publishing happens once; later calls only report success.
    if (m_published)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        platform::LogWarning("tray: no session bus for the StatusNotifierItem");
        return false;
    }
    // A name of the form hosts expect of items; the connection's own name where it cannot
    // be had.
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
    if (!bus.registerService(m_serviceName))
        m_serviceName = bus.baseService();
    // ExportAdaptors exports only the adaptors' interfaces, not the plain objects' own members.
    if (!bus.registerObject(kItemPath, m_itemObject, QDBusConnection::ExportAdaptors)
        || !bus.registerObject(kMenuPath, m_menuObject, QDBusConnection::ExportAdaptors)) {
        platform::LogWarning("tray: the StatusNotifierItem cannot be put on the session bus: "
                             + bus.lastError().message().toStdString());
        bus.unregisterObject(kItemPath);
        return false;
    }
    m_published = true;
    return true;
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisterStatusNotifierItem"));
    // The bus name chosen by publish(), either the claimed name or the unique one.
    call << m_serviceName;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        // Only failures are logged. The item stays published whether or not the watcher accepts
        // it.
        if (reply.isError())
            platform::LogWarning("tray: the StatusNotifierWatcher refused the item: "
                                 + reply.error().message().toStdString());
    });
}

} // namespace gui::qt

#include "StatusNotifierItem.moc"
