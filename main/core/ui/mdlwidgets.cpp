/*
 * Bridges the base-data layer and Qt widgets. It fills and selects combo-box entries, sizes list
 * columns, shortens label text and places windows. It also wraps data calls so their errors are
 * reported to the user instead of escaping. Most wrappers run their work through ui::runCommand
 * and return a fallback (empty text, the default, false or an empty QVariant) when it fails, and
 * lock errors stay silent in LoadComboList and ReadSysInfo.
 */
#include "main/core/ui/mdlwidgets.h"
#include "main/core/strings.h"
#include "main/core/ui/status.h"
#include "platform/core/events.h"
#include "platform/core/msgbox.h"
#include "platform/ui/command.h"
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>

namespace ostrel {

void PostStatus(const QString& text)
{
    PostStatus(text, -1, 0);
}

void ReportError(const std::exception& e) { ui::reportError(e); }

void LoadComboList(QComboBox* combo, const QString& type, const QString& sql, bool addNone, bool selectFirst,
                   const QString& allowedCodes)
{
    dao::Recordset rs;
    RecordsetCloser closer(rs);
    bool progressOn = false;
    // The closer and this guard run on every way out, errors included, so the recordset is closed,
    // and progress is hidden only if it was shown.
    const auto progressOff = qScopeGuard([&] {
        if (progressOn)
            ShowProgress(false);
    });
    try {
        QStringList allowed;
        const bool filter = !allowedCodes.isEmpty();
        if (filter)
            allowed = allowedCodes.split(QLatin1Char(','));
        // A non-empty type selects that type's SysInfo values ordered by No; otherwise the
        // caller's SQL is used as given.
        const QString stmt = !type.isEmpty() ? QStringLiteral("SELECT [Value],[No] FROM [SysInfo] WHERE [Type]=") +
                                                   SqlText(type) + QStringLiteral(" ORDER BY [No];")
                                             : sql;
        rs = RequireDatabase().OpenRecordset(stmt, dao::dbOpenSnapshot);
        int count = 0;
        // The row count for the progress bar comes from moving to the last row; an empty result
        // leaves it at 0.
        if (!rs.Eof()) {
            rs.MoveLast();
            count = rs.AbsolutePosition() + 1;
            rs.MoveFirst();
        }
        // With a second column, its value becomes each entry's data; with one column, entries
        // carry no data.
        const bool useData = rs.Fields().Count() > 1;
        combo->clear();
        // The extra first entry carries data 0.
        if (addNone)
            combo->addItem(QStringLiteral("(无)"), QVariant(0));
        ShowProgress(true);
        progressOn = true;
        int pos = 0;
        while (!rs.Eof()) {
            try {
                const QVariant text = rs.Fields(0).Value();
                if (filter) {
                    const QVariant code = rs.Fields(1).Value();
                    double c = 0;
                    // Example: allowedCodes "2,5" keeps rows whose second column is 2 or 5; both
                    // sides are truncated to qint32, so 2.7 matches "2", and a non-numeric code or
                    // allowed entry matches nothing.
                    if (NumberOf(code, &c)) {
                        for (const QString& a : allowed) {
                            double n = 0;
                            if (NumberOf(a, &n) && qint32(n) == qint32(c)) {
                                combo->addItem(text.toString(), code);
                                break;
                            }
                        }
                    }
                } else if (useData) {
                    combo->addItem(text.toString(), rs.Fields(1).Value());
                } else {
                    combo->addItem(text.toString());
                }
            } catch (const vb::Error& e) {
                // A locked row is skipped and the loop goes on; any other error ends loading and
                // is reported below.
                if (e.number() != dao::err::Locked)
                    throw;
            }
            ++pos;
            // Every 50 rows the progress is updated and events are processed, so the interface
            // keeps responding during long lists.
            if (pos % 50 == 0) {
                SetProgress(pos, count, true);
                ui::DoEvents();
            }
            rs.MoveNext();
        }
        // the combo box itself selects the first entry added
        combo->setCurrentIndex(selectFirst && combo->count() > 0 ? 0 : -1);
    } catch (const vb::Error& e) {
        if (e.number() != dao::err::Locked)
            ReportError(e);
    }
}

void SelectComboItem(QComboBox* combo, const QVariant& value, const QString& text, bool afterBlank)
{
    // A null, invalid or empty value means matching by text; with neither a value nor a text, the
    // selection is left as it is.
    const bool noValue = (value.isNull() || !value.isValid() || value.toString().isEmpty());
    if (noValue && text.isEmpty())
        return;
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i) {
        if (!noValue) {
            if (SameValue(combo->itemData(i), value))
                found = i;
        } else {
            QString entry = combo->itemText(i);
            // With afterBlank, the entry's text up to its first space is ignored, so "03 Mains" is
            // compared as "Mains".
            if (afterBlank) {
                const int blank = entry.indexOf(QLatin1Char(' '));
                if (blank >= 0)
                    entry = entry.mid(blank + 1).trimmed();
            }
            if (entry == text)
                found = i;
        }
    }
    // No match reports error 1000 and keeps the current selection.
    if (found < 0) {
        ReportError(vb::Error(1000, QStringLiteral("列表中无指定跟踪值。")));
        return;
    }
    combo->setCurrentIndex(found);
}

void ShowDataText(QLabel* label, const QString& text)
{
    const QFontMetrics fm(label->font());
    // The limit is 40 average character widths in the label's font; the tooltip carries the full
    // text only when it was cut.
    const QString shown = fm.elidedText(text, Qt::ElideRight, 40 * fm.averageCharWidth());
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

void PlaceOverOwner(QWidget* window)
{
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner)
        return;
    window->ensurePolished();   // list boxes take their final widths when polished
    // a window never resized takes its size hint when shown
    QRect r(QPoint(), window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint());
    r.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right() and bottom() are inclusive, hence the +1. Example: on a screen spanning
        // 0..1919, a 600-wide window centred to left 1500 moves to 1320, and one at -50 moves to
        // 0.
        r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
        r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    }
    window->move(r.topLeft());
}

const QString kDateSample = QStringLiteral("0000-00-00 00:00");
const QString kDeviceNoSample = QStringLiteral("0000000000000000");
const QString kNameSample = QStringLiteral("设备名称设备名称");

void SizeColumns(QTreeView* view, const QStringList& samples)
{
    QHeaderView* header = view->header();
    const QAbstractItemModel* model = view->model();
    const QFontMetrics fm(view->font());
    const QFontMetrics headerFm(header->font());
    const int padding = 2 * fm.averageCharWidth();
    for (int c = 0; c < header->count(); ++c) {
        const QString caption = model ? model->headerData(c, Qt::Horizontal).toString() : QString();
        const QString sample = samples.value(c);
        // Example: a sample 120 pixels wide with a 7-pixel average character gets 134, unless the
        // caption plus two header characters is wider.
        int width = sample.isEmpty() ? header->defaultSectionSize() : fm.horizontalAdvance(sample) + padding;
        width = std::max(width, headerFm.horizontalAdvance(caption) + 2 * headerFm.averageCharWidth());
        header->resizeSection(c, width);
    }
}

void SetupColumns(QTreeWidget* list, const QString& spec, const QStringList& samples)
{
    list->clear();
    QStringList captions;
    QList<bool> right;
    for (const QString& part : spec.split(QLatin1Char(';'))) {
        const QStringList fields = part.split(QLatin1Char(','));
        captions.append(fields.value(0));
        // Any second comma field, whatever its value, right-aligns the column.
        right.append(fields.size() > 1);
    }
    // Identical captions and alignments in the same order keep the columns and their user-set
    // widths; the rows were already cleared either way.
    bool same = list->columnCount() == captions.size();
    for (int i = 0; same && i < captions.size(); ++i)
        same = list->headerItem()->text(i) == captions[i] &&
               bool(list->headerItem()->textAlignment(i) & Qt::AlignRight) == right[i];
    if (same)
        return;
    // Dropping to zero columns first discards the old header texts and alignments before the new
    // ones are set.
    list->setColumnCount(0);
    list->setColumnCount(captions.size());
    list->setHeaderLabels(captions);
    for (int i = 0; i < right.size(); ++i)
        list->headerItem()->setTextAlignment(i, (right[i] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    SizeColumns(list, samples);
}


QString GetCodeValue(const QString& type, const QVariant& no)
{
    QString result;
    // On failure runCommand reports the error and the result stays empty.
    ui::runCommand([&] { result = CodeValue(type, no); });
    return result;
}

QString ReadSysInfo(const QString& type, const QString& defaultText, dao::Database* database, const QString& column)
{
    QString result = defaultText;
    ui::runCommand([&] {
        // A lock error keeps the default silently; other errors reach runCommand, which reports
        // them and also leaves the default.
        try {
            result = SysInfoText(type, defaultText, database, column);
        } catch (const vb::Error& e) {
            // still locked after the retries: the default stands
            if (e.number() != dao::err::Locked)
                throw;
        }
    });
    return result;
}

bool WriteSysInfo(const QString& type, const QString& value, const QString& column)
{
    // Nothing is tried without an open database or with an empty value; false tells the caller
    // nothing was stored.
    if (gDatabase.isNothing() || value.isEmpty())
        return false;
    bool stored = false;
    ui::runCommand([&] {
        try {
            StoreSysInfo(type, value, column);
            stored = true;
        } catch (const vb::Error& e) {
            // A type mismatch is answered with a message and returns false; other errors are
            // reported by runCommand and also return false.
            if (e.number() != vb::errTypeMismatch)
                throw;
            ui::MsgBox(QStringLiteral("对不起!您输入的字符不合法!"), ui::vbInformation);
            ui::DoEvents();
        }
    });
    return stored;
}

void LoadCodeList(const QString& type, CodeTable& table, bool indexed)
{
    ui::runCommand([&] {
        CodeTable t = CodeList(type, indexed);
        // An empty list leaves the caller's table unchanged, so a failed or empty read keeps the
        // previous codes.
        if (!t.isEmpty())
            table = t;
    });
}

QVariant DeleteDevice(qint32 devId, const QString& devNo)
{
    if (ui::MsgBox(Str(1082, devNo), ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
        return QVariant();
    ui::BusyCursor busy;
    // Progress texts from DeleteDeviceRows go to the status line, which is cleared again if the
    // deletion fails.
    const bool done = ui::runCommand([&] { DeleteDeviceRows(devId, [](const QString& t) { PostStatus(t); }); });
    if (!done)
        PostStatus(QString());
    // 1 marks a deletion; an empty QVariant means the user declined or the deletion failed.
    return done ? QVariant(1) : QVariant();
}

QVariant DeleteDynaRecord(qint32 devId, qint32 id, const QString& table)
{
    if (ui::MsgBox(QStringLiteral("确实要删除指定的信息吗？"), ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
        return QVariant();
    return ui::runCommand([&] { DeleteHistoryRecord(devId, id, table); }) ? QVariant(1) : QVariant();
}

} // namespace ostrel
