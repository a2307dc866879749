// What holds for every window of the process, whichever window or component library made
// it, through one event filter on the application:
// - text boxes keep to the rules of textbox.h;
// - a list box whose entries are wider than kComboChars characters is sized for that many,
//   not for its longest entry, whenever its entries come (before or after it is polished or
//   shown); the open list is as wide as its entries (up to the screen) and a tooltip shows
//   the whole entry;
// - a window is never shown larger than its screen's available area, nor beyond it.
#include "platform/ui/textbox.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QMenu>
#include <QScreen>
#include <QToolTip>
#include <algorithm>

namespace ui {
namespace {

constexpr int kComboChars = 20;
const char* const kFitted = "ostrelFitted";
const char* const kWatched = "ostrelWatched";

// Sizes the box for kComboChars characters when one of its entries first..last (-1: to the
// end) is wider.
void fitCombo(QComboBox* combo, int first = 0, int last = -1)
{
    // a window that chose how its box is sized keeps its choice
    if (combo->property(kFitted).toBool() || combo->sizeAdjustPolicy() != QComboBox::AdjustToContentsOnFirstShow)
        return;
    const QFontMetrics fm(combo->font());
    const int cap = kComboChars * fm.horizontalAdvance(QLatin1Char('X'));
    bool wide = false;
    const int end = last < 0 ? combo->count() : std::min(last + 1, combo->count());
    for (int i = first; i < end && !wide; ++i)
        wide = fm.horizontalAdvance(combo->itemText(i)) > cap;
    if (!wide)
        return;
    combo->setProperty(kFitted, true);
    combo->setMinimumContentsLength(std::max(combo->minimumContentsLength(), kComboChars));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

// Fits the box now and whenever its entries change: a box filled or refilled after it was
// polished would otherwise take its longest entry's width when first shown.
void watchCombo(QComboBox* combo)
{
    QAbstractItemModel* model = combo->model();
    if (combo->property(kWatched).value<QObject*>() == model)
        return;
    combo->setProperty(kWatched, QVariant::fromValue<QObject*>(model));
    fitCombo(combo);
    const auto rows = [combo, model](const QModelIndex& parent, int first, int last) {
        if (combo->model() == model && parent == combo->rootModelIndex())
            fitCombo(combo, first, last);
    };
    const auto all = [combo, model] {
        if (combo->model() == model)
            fitCombo(combo);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, rows);
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo,
                     [rows](const QModelIndex& from, const QModelIndex& to) { rows(from.parent(), from.row(), to.row()); });
    QObject::connect(model, &QAbstractItemModel::modelReset, combo, all);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, combo, all);
    QObject::connect(model, &QObject::destroyed, combo, [combo] { combo->setProperty(kWatched, QVariant()); });
}

// A window about to be shown: no larger than its screen's available area, and within it,
// so that every button can be reached.
void keepOnScreen(QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    if ((type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // the frame, where the window system has given one already
    const QSize room = area.size() - (window->frameGeometry().size() - window->size());
    if (window->width() > room.width() || window->height() > room.height()) {
        // what its layout asks gives way too
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->resize(window->size().boundedTo(room));
    }
    QRect r = window->frameGeometry();
    if (area.contains(r))
        return;
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    window->move(r.topLeft());
}

// The whole text of a fitted list box's entry under the pointer.
bool showWholeEntry(QObject* o, QHelpEvent* e)
{
    QString text;
    QWidget* over = qobject_cast<QWidget*>(o);
    if (auto* combo = qobject_cast<QComboBox*>(o); combo && combo->property(kFitted).toBool()) {
        if (!combo->toolTip().isEmpty())
            return false;
        text = combo->currentText();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(over ? over->parentWidget() : nullptr)) {
        QWidget* holder = view->parentWidget();
        auto* combo = qobject_cast<QComboBox*>(holder ? holder->parentWidget() : nullptr);
        if (!combo || combo->view() != view || !combo->property(kFitted).toBool())
            return false;
        text = view->indexAt(e->pos()).data().toString();
    }
    if (text.isEmpty())
        return false;
    QToolTip::showText(e->globalPos(), text, over);
    return true;
}

class Guards : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonRelease:
        case QEvent::Drop:
            return guards::textEvent(o, e);
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(o))
                guards::guardPasteEntry(menu);
            else if (auto* combo = qobject_cast<QComboBox*>(o))
                watchCombo(combo);   // a model set after the box was polished
            else if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() && !e->spontaneous())
                keepOnScreen(static_cast<QWidget*>(o));
            return false;
        case QEvent::Polish:
            if (auto* combo = qobject_cast<QComboBox*>(o))
                watchCombo(combo);
            return false;
        case QEvent::ToolTip:
            return showWholeEntry(o, static_cast<QHelpEvent*>(e));
        default:
            return false;
        }
    }
};

} // namespace
} // namespace ui

// Installed as the application is made (or at once when this library is loaded later).
static void installUiGuards()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->installEventFilter(new ui::Guards(app));
}
Q_COREAPP_STARTUP_FUNCTION(installUiGuards)
