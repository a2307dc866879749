// What holds for every window of the process, whichever window or component library made
// it, through one event filter on the application:
// - a paste of a clipboard holding no data does nothing: Qt 6.4's multi-line text boxes
//   take the first format of the clipboard's data without looking whether there is one,
//   and a line box would replace its selection by nothing;
// - a list box whose entries are wider than kComboChars characters is sized for that many,
//   not for its longest entry, so that its window fits the screen; the open list is as wide
//   as its entries (up to the screen) and a tooltip shows the whole entry.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>

namespace ui {
namespace {

constexpr int kComboChars = 20;
const char* const kFitted = "ostrelFitted";

bool holdsNoData(QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return !data || data->formats().isEmpty();
}

// The text box an event is for: the box itself, or a multi-line box's viewport.
QWidget* textBoxOf(QObject* o)
{
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return nullptr;
    const auto multiLine = [](QWidget* x) { return qobject_cast<QPlainTextEdit*>(x) || qobject_cast<QTextEdit*>(x); };
    if (multiLine(w) || qobject_cast<QLineEdit*>(w))
        return w;
    QWidget* box = w->parentWidget();
    return box && multiLine(box) && static_cast<QAbstractScrollArea*>(box)->viewport() == w ? box : nullptr;
}

// A text box's own menu keeps its paste entry off while the clipboard holds no data.
void guardPasteEntry(QMenu* menu)
{
    if (!textBoxOf(menu->parent()))
        return;
    for (QAction* a : menu->actions()) {
        if (a->objectName() != QLatin1String("edit-paste"))
            continue;
        const auto update = [a] {
            if (holdsNoData(QClipboard::Clipboard))
                a->setEnabled(false);
        };
        update();
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, a, update);
    }
}

void fitCombo(QComboBox* combo)
{
    // a window that chose how its box is sized keeps its choice
    if (combo->sizeAdjustPolicy() != QComboBox::AdjustToContentsOnFirstShow)
        return;
    const QFontMetrics fm(combo->font());
    const int cap = kComboChars * fm.horizontalAdvance(QLatin1Char('X'));
    bool wide = false;
    for (int i = 0; i < combo->count() && !wide; ++i)
        wide = fm.horizontalAdvance(combo->itemText(i)) > cap;
    if (!wide)
        return;
    combo->setProperty(kFitted, true);
    combo->setMinimumContentsLength(std::max(combo->minimumContentsLength(), kComboChars));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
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
            return static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste) && textBoxOf(o) &&
                   holdsNoData(QClipboard::Clipboard);
        case QEvent::MouseButtonRelease:   // the middle button pastes the selection
            return static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton &&
                   QGuiApplication::clipboard()->supportsSelection() && textBoxOf(o) &&
                   holdsNoData(QClipboard::Selection);
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(o))
                guardPasteEntry(menu);
            return false;
        case QEvent::Polish:
            if (auto* combo = qobject_cast<QComboBox*>(o))
                fitCombo(combo);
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
