#include "platform/ui/textbox.h"
#include "platform/core/msgbox.h"
#include "platform/ui/beep.h"
#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace ui {
namespace {

const char* const kMaxChars = "ostrelMaxChars";
const char* const kGuarded = "ostrelGuarded";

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

// Text itself: hasText() also counts a list of files, which a box would paste as names.
bool holdsText(QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && (data->hasFormat(QStringLiteral("text/plain")) ||
                    data->hasFormat(QStringLiteral("text/plain;charset=utf-8")));
}

// The characters a text adds to a box, where a line break is one.
qsizetype charsOf(const QString& text) { return text.size() - text.count(u"\r\n"); }

// Whether the box takes `adding` characters more in place of its selection.
bool takes(QWidget* box, qsizetype adding)
{
    auto* plain = qobject_cast<QPlainTextEdit*>(box);
    const int limit = plain ? plain->property(kMaxChars).toInt() : 0;
    if (limit <= 0 || adding == 0)
        return true;
    const QTextCursor c = plain->textCursor();
    return plain->document()->characterCount() - 1 - (c.selectionEnd() - c.selectionStart()) + adding <= limit;
}

void sayTooLong(QWidget* box)
{
    MsgBox(QStringLiteral("文本太长！此处最多只能输入 %1 个字符。").arg(box->property(kMaxChars).toInt()), vbExclamation,
           QString(), box->window());
}

// Whether a paste into the box is to go on: the clipboard holds text, and no more than the
// box takes (which is said otherwise).
bool mayPaste(QWidget* box, QClipboard::Mode mode)
{
    if (!holdsText(mode))
        return false;
    const QString text = QGuiApplication::clipboard()->mimeData(mode)->text();
    if (text.isEmpty())
        return false;
    if (takes(box, charsOf(text)))
        return true;
    sayTooLong(box);
    return false;
}

void paste(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->paste();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->paste();
    else if (auto* rich = qobject_cast<QTextEdit*>(box))
        rich->paste();
}

// The characters a key types: its text (a line break one); 0 for a key that types none.
qsizetype typedBy(const QKeyEvent* k)
{
    const QString t = k->text();
    return !t.isEmpty() && (t.front().isPrint() || t.front() == u'\t' || t.front() == u'\r') ? t.size() : 0;
}

// Refuses what would pass the box's limit, with a beep.
bool refuseTyped(QWidget* box, qsizetype typed)
{
    if (takes(box, typed))
        return false;
    Beep();
    return true;
}

} // namespace

void setMaxChars(QPlainTextEdit* box, int chars) { box->setProperty(kMaxChars, chars); }

namespace guards {

bool textEvent(QObject* o, QEvent* e)
{
    QWidget* box = textBoxOf(o);
    if (!box)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(e);
        return k->matches(QKeySequence::Paste) ? !mayPaste(box, QClipboard::Clipboard) : refuseTyped(box, typedBy(k));
    }
    case QEvent::InputMethod:
        return refuseTyped(box, static_cast<QInputMethodEvent*>(e)->commitString().size());
    case QEvent::MouseButtonRelease:   // the middle button pastes the selection
        return static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection() && !mayPaste(box, QClipboard::Selection);
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        if (!drop->mimeData()->hasText() || takes(box, charsOf(drop->mimeData()->text())))
            return false;
        drop->ignore();
        sayTooLong(box);
        return true;
    }
    default:
        return false;
    }
}

void guardPasteEntry(QMenu* menu)
{
    QWidget* box = textBoxOf(menu->parent());
    if (!box)
        return;
    // a line box's entry has no name: it is known by the paste key the menu shows beside it
    const QString pasteKey = u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* a : menu->actions()) {
        if ((a->objectName() != QLatin1String("edit-paste") && !a->text().endsWith(pasteKey)) ||
            a->property(kGuarded).toBool())
            continue;
        a->setProperty(kGuarded, true);
        const auto update = [a] {
            if (!holdsText(QClipboard::Clipboard))
                a->setEnabled(false);
        };
        update();
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, a, update);
        // the box's own paste, behind the same checks as its keys
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        QObject::connect(a, &QAction::triggered, box, [box] {
            if (mayPaste(box, QClipboard::Clipboard))
                paste(box);
        });
    }
}

} // namespace guards
} // namespace ui
