#pragma once
// What a window shows, read through its controls: two readings are equal when the user sees
// the same window, whatever the blinking text cursor did in between.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>

namespace testutil {

// One line a control: its class, name, place, whether it shows and is enabled, and its value.
inline QStringList shownState(const QWidget* window)
{
    QStringList out{window->windowTitle()};
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        QString value;
        if (const auto* e = qobject_cast<const QLineEdit*>(w))
            value = e->text();
        else if (const auto* c = qobject_cast<const QComboBox*>(w))
            value = c->currentText() + QStringLiteral(" of %1").arg(c->count());
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            value = b->text() + (b->isChecked() ? QStringLiteral(" checked") : QString());
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            value = g->title() + (g->isChecked() ? QStringLiteral(" checked") : QString());
        else if (const auto* t = qobject_cast<const QPlainTextEdit*>(w))
            value = t->toPlainText();
        else if (const auto* t = qobject_cast<const QTextEdit*>(w))
            value = t->toPlainText();
        else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w))
            value = s->text();
        else if (const auto* l = qobject_cast<const QLabel*>(w)) {
            const QImage image = l->pixmap().toImage();
            value = l->text() + QStringLiteral(" picture %1").arg(qHash(QByteArrayView(image.constBits(), image.sizeInBytes())));
        }
        const QRect r = w->geometry();
        out << QStringLiteral("%1 %2 %3,%4 %5x%6 %7%8 %9")
                   .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                   .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                   .arg(w->isVisibleTo(window) ? u'v' : u'-').arg(w->isEnabled() ? u'e' : u'-')
                   .arg(value);
    }
    return out;
}

} // namespace testutil
