// The import service: reading, checking, renumbering and writing the rows.
#include "main/core/clslogs.h"
#include "main/core/filehelpers.h"
#include "main/core/mdlmisc.h"
#include "main/devices/devicerecord.h"
#include "main/mainwin/import.h"
#include "platform/core/app.h"
#include "platform/core/format.h"
#include "platform/core/like.h"
#include "platform/core/settings.h"
#include "platform/core/vbrt.h"
#include "platform/dao/transaction.h"
#include "rulegen/include/tessaly.h"
#include <QHash>
#include <QSet>

namespace ostrel {

// The default map used when the setting is blank: an entry of one name maps a source column of
// that name onto the same Dev_Info column, and an entry such as "Model,型号,规格" fills Model from the
// texts of two source columns joined.
const QString kDefaultImportMap = QStringLiteral(
    "设备编号;设备名称;Model,型号,规格;Manufacturer,生产厂家;ManuNo,出厂编号;ManuDate,出厂日期;购置年代,购进日期;"
    "启用日期;价值,资产原值;安装地点;设备状况,技术状况;附加信息,备注");

namespace {

// The error number of every refusal the user is shown; a non-vb::Error exception is also rewrapped
// under it.
constexpr int kRefused = 1000;
// How many candidates RenumberDevice counts through before it gives up.
constexpr int kRenumberTries = 100000;
// Log event kinds: kLogError for the failure that ends an import, kLogRenumbered for a number
// changed automatically.
constexpr qint32 kLogError = 1;
constexpr qint32 kLogRenumbered = 2;

const QString kNumberColumn = QStringLiteral("设备编号");
const QString kStateColumn = QStringLiteral("设备状况");

// Never returns, so a function that ends in it, as RenumberDevice does, needs no return statement
// after it.
[[noreturn]] void refuse(const QString& text) { throw vb::Error(kRefused, text); }

QString lineTag(qint64 line) { return QStringLiteral("\tLine:") + QString::number(line); }

// Text compared as the database compares it, ignoring letter case.
QString fold(const QString& s) { return vb::caseFold(s); }

// A target column under its Chinese name: its own, or the device editor's label for it.
QString chineseName(const QString& column)
{
    // Any character above 0x7f means the name is taken as already Chinese; an all-ASCII name such
    // as "ManuNo" is looked up through DeviceFieldLabel instead.
    for (const QChar c : column)
        if (c.unicode() > 0x7f)
            return column;
    return devices::DeviceFieldLabel(column);
}

// run gathers the fields of these types so that any still null on a new row can be set to 0 before
// Update.
bool isIntegerType(int type) { return type == dao::dbByte || type == dao::dbInteger || type == dao::dbLong; }

// "2003.5.6" reads as 2003/5/6, "98" as 1998/1; a value that reads as a date becomes yyyy-mm-dd.
QString dateValue(QString value)
{
    value.replace(QLatin1Char('.'), QLatin1Char('/'));
    // The size is counted after the dots are replaced, so "3.5" (three characters) gets no "/1"
    // suffix.
    if (value.size() == 2)
        value += QStringLiteral("/1");
    bool ok = false;
    const QDateTime d = vb::toDate(value, &ok);
    // When toDate fails the text is returned as given, after the dot replacement.
    return ok ? vb::Format(d, QStringLiteral("yyyy-mm-dd")) : value;
}

// What a date field is given for a sheet's text: the date that the text read by
// dateValue stands for, or that text when it is no date (the field then refuses it).
QVariant storedDate(const QString& value)
{
    // The normalised text is parsed a second time; when that fails the text is passed on, so that
    // SetFieldAs refuses it under the field's label.
    const QString text = dateValue(value);
    bool ok = false;
    const QDateTime d = vb::toDate(text, &ok);
    return ok ? QVariant(d) : QVariant(text);
}

// Sets panel 1 back to "状态" when the import ends, however it ends.
struct StatusReset {
    // A reference to options.status: the destructor runs when ImportDevices returns or throws,
    // while options is still alive.
    const std::function<void(const QString&)>& status;
    ~StatusReset()
    {
        if (status)
            status(QStringLiteral("状态"));
    }
};

// Adds the rows of one source table to Dev_Info through a single dynaset; run prepares the lookups
// once, then hands each row to addRow, which keeps the sets of taken numbers and the next Dev_ID
// up to date.
class Importer {
public:
    Importer(const ImportOptions& o, extdb::Table& source, clsLogs& log) : m_o(o), m_source(source), m_log(log) {}

    qint32 run()
    {
        // The State code table; addRow translates states only when it holds exactly two lists.
        m_states = CodeList(QStringLiteral("State"), false);
        // A dynaset over all of Dev_Info, used for AddNew and Update; the closer closes it however
        // run leaves.
        m_target = RequireDatabase().OpenRecordset(QStringLiteral("select all * from [Dev_Info];"), dao::dbOpenDynaset);
        RecordsetCloser closer(m_target);
        const dao::Fields fields = m_target.Fields();
        for (int i = 0; i < fields.Count(); ++i)
            if (isIntegerType(fields.Item(i).Type()))
                m_integers << m_target.Fields(i);
        m_map = ParseImportMap(LoadImportMap());
        // The first ManuNo entry, compared ignoring case, names the source column for the
        // duplicate check. Without such an entry m_manuColumn stays empty and column() raises the
        // "no ManuNo in the map" message on the first row.
        for (const ImportMapEntry& e : std::as_const(m_map))
            if (e.target.compare(QLatin1String("ManuNo"), Qt::CaseInsensitive) == 0 && m_manuColumn.isEmpty())
                m_manuColumn = e.sources.value(0, e.target);
        // Loaded before any row, so each row is checked against the stored rows as well as the
        // earlier rows of this import.
        loadTaken();
        // Each added row takes this ID and then increments it.
        m_nextId = GetNewID(QStringLiteral("Dev_Info"), QStringLiteral("Dev_ID")).toLongLong();

        extdb::Row row;
        qint64 line = 0;
        // next yields the row and its line number; a row's error is rethrown with the line tag and
        // ends the loop, leaving the caller to roll back.
        while (m_source.next(row, line)) {
            try {
                addRow(row);
            } catch (const vb::Error& e) {
                // Every error of a row names it.
                throw vb::Error(e.number(), e.description() + lineTag(line), e.source());
            }
        }
        // m_nextId ends one past the last ID used: starting at 41 and adding 3 rows ends at 44, so
        // the mark raised is 43.
        RaiseKeyMark(QStringLiteral("Dev_Info"), QStringLiteral("Dev_ID"), m_nextId - 1);
        return m_count;
    }

private:
    void loadTaken()
    {
        dao::Recordset rs = RequireDatabase().OpenRecordset(
            QStringLiteral("SELECT [设备编号], [ManuNo] FROM [Dev_Info];"), dao::dbOpenSnapshot);
        while (!rs.Eof()) {
            // A null number reads as an empty string and is stored folded; addRow refuses empty
            // numbers before it looks at this set.
            m_numbers.insert(fold(rs.Fields(0).Value().toString()));
            const QVariant manu = rs.Fields(1).Value();
            // Null ManuNo values are skipped, so rows with none never block a sheet row.
            if (!manu.isNull())
                m_manuNos.insert(fold(manu.toString()));
            rs.MoveNext();
        }
        rs.Close();
    }

    int column(const QString& name) const
    {
        const int i = m_source.columnIndex(name);
        // A negative index means the source lacks the column; an empty name arises only when the
        // map has no ManuNo entry.
        if (i < 0)
            throw vb::Error(dao::err::ItemNotFound, name.isEmpty()
                                                        ? QStringLiteral("导入定义中没有出厂编号(ManuNo)一项。")
                                                        : QStringLiteral("源数据中没有列 '%1'。").arg(name));
        return i;
    }

    static QString text(const extdb::Row& row, int i) { return vb::Trim(row.value(i).toString()); }

    // What a row needs, looked up once, on the first row: the source columns and the
    // target fields, so that a name the source or the target lacks fails on that row.
    void resolve()
    {
        // Runs on the first row only, so a source with no rows checks no columns or fields and the
        // import adds 0 rows.
        m_manuIndex = column(m_manuColumn);
        m_numberIndex = column(kNumberColumn);
        for (const ImportMapEntry& e : std::as_const(m_map)) {
            Target t{m_target.Fields(e.target), chineseName(e.target), {}, Target::Plain};
            for (const QString& source : e.sources)
                t.sources << column(source);
            // The kind is chosen in this order: the number column first, then any date-typed
            // field, then the state column.
            if (e.target.compare(kNumberColumn, Qt::CaseInsensitive) == 0)
                t.kind = Target::Number;
            else if (t.field.Type() == dao::dbDate)
                t.kind = Target::Date;
            else if (e.target.compare(kStateColumn, Qt::CaseInsensitive) == 0)
                t.kind = Target::State;
            m_targets << t;
        }
        // These three fields are set from the rule's items of the same names for each row, after
        // ExpCode.
        for (const QString& name : {QStringLiteral("设备大类"), QStringLiteral("设备属类"), QStringLiteral("设备组别")})
            m_classes << qMakePair(m_target.Fields(name), rule()->UsrFields()->Item(name));
        m_idField = m_target.Fields(QStringLiteral("Dev_ID"));
        m_numberField = m_target.Fields(kNumberColumn);
        m_userField = m_target.Fields(QStringLiteral("O_ID"));
        m_resolved = true;
    }

    void addRow(const extdb::Row& row)
    {
        if (!m_resolved)
            resolve();
        // Matched ignoring case against stored values and against earlier rows of this import; an
        // empty ManuNo is never checked.
        const QString manuNo = text(row, m_manuIndex);
        if (!manuNo.isEmpty() && m_manuNos.contains(fold(manuNo)))
            refuse(QStringLiteral("相同的出厂编号已经存在:") + manuNo);

        const QString read = text(row, m_numberIndex);
        if (read.isEmpty())
            refuse(QStringLiteral("设备编号为空。"));
        QString number = read;
        // Only a taken number is renumbered, and the log records both the number read and the new
        // one.
        if (m_numbers.contains(fold(read))) {
            number = RenumberDevice(read, lastBandWidth(), [&](const QString& c) { return m_numbers.contains(fold(c)); });
            m_log.LogEvent(QStringLiteral("货品编码冲突!编码") + read + QStringLiteral("被自动改为") + number +
                               QStringLiteral("。"),
                           kLogRenumbered);
        }
        // ExpCode is given the number as read, even when the row is stored under a new number.
        rule()->ExpCode(read);

        // Begins the new row; nothing is written until Update.
        m_target.AddNew();
        m_idField.setValue(m_nextId);
        for (const auto& [field, item] : std::as_const(m_classes)) {
            const QString value = item->Value();
            // An empty class value leaves that field unset.
            if (!value.isEmpty())
                field.setValue(value);
        }
        for (const Target& t : std::as_const(m_targets)) {
            QString value;
            // The sources' texts are joined with no separator and trimmed afterwards: "A " and "B"
            // give "A B".
            for (int source : t.sources)
                value += row.value(source).toString();
            value = vb::Trim(value);
            if (t.kind == Target::Number) {
                // The joined text is ignored; the field takes the number, renumbered or not.
                value = number;
            } else if (t.kind == Target::Date) {
                // Sheets repeat their dates: each text is read as a date once, and the
                // field takes the date itself rather than parsing its text per row.
                if (value.isEmpty())
                    continue;
                // The cache is keyed on the trimmed text, and a text that is no date is cached as
                // that text.
                auto known = m_dates.constFind(value);
                if (known == m_dates.constEnd())
                    known = m_dates.insert(value, storedDate(value));
                SetFieldAs(t.field, *known, t.label);
                continue;
            } else if (t.kind == Target::State && m_states.size() == 2) {
                // A state found in the second list is replaced by the entry at the same position
                // in the first; an unknown state is kept as read.
                const int at = m_states[1].indexOf(value);
                if (at >= 0)
                    value = m_states[0].at(at);
            }
            // An empty value leaves the field untouched, so it stays null, or becomes 0 below when
            // it is an integer field.
            if (!value.isEmpty())
                SetFieldAs(t.field, value, t.label);
        }
        // The row's number and the importing user, whatever the map holds.
        m_numberField.setValue(number);
        m_userField.setValue(m_o.userId);
        // Covers every integer field of Dev_Info, including those the map does not name.
        for (const dao::Field& f : std::as_const(m_integers))
            if (f.Value().isNull())
                f.setValue(0);
        m_target.Update();

        // The sets are updated only after a successful Update, so later rows of the same sheet see
        // this row's numbers as taken.
        ++m_nextId;
        m_numbers.insert(fold(number));
        if (!manuNo.isEmpty())
            m_manuNos.insert(fold(manuNo));
        ++m_count;
        if (m_o.status)
            m_o.status(QStringLiteral("已经导入") + QString::number(m_count));
    }

    tessaly::ICodeClass* rule() const
    {
        // A missing rule is reported as an object-not-set error.
        if (!m_o.rule)
            throw vb::Error::runtime(vb::errObjectNotSet);
        return m_o.rule;
    }

    int lastBandWidth() const
    {
        // Bands are counted from 1, so Band(bands) is the last one.
        const qint32 bands = rule()->Count();
        if (bands < 1)
            refuse(QStringLiteral("编码规则中没有区段，无法给重复的设备编号改号。"));
        return rule()->Band(bands)->Length();
    }

    const ImportOptions& m_o;
    extdb::Table& m_source;
    clsLogs& m_log;
    dao::Recordset m_target;
    CodeTable m_states;
    QVector<ImportMapEntry> m_map;
    QString m_manuColumn;

    // A map entry resolved against the source and target: the field, its label for errors, source
    // indexes and how its value is handled.
    struct Target {
        dao::Field field;
        QString label;
        QVector<int> sources;
        enum Kind { Plain, Number, Date, State } kind;
    };
    bool m_resolved = false;
    int m_manuIndex = -1, m_numberIndex = -1;
    QVector<Target> m_targets;
    QVector<QPair<dao::Field, com::ComPtr<tessaly::IList>>> m_classes;
    dao::Field m_idField, m_numberField, m_userField;
    QVector<dao::Field> m_integers;
    QHash<QString, QVariant> m_dates;
    QSet<QString> m_numbers, m_manuNos;   // folded, those added here included
    qint64 m_nextId = 1;
    qint32 m_count = 0;
};

} // namespace

QVector<ImportMapEntry> ParseImportMap(const QString& text)
{
    QVector<ImportMapEntry> out;
    // Names are trimmed and blanks dropped: "A;;B,C, D" gives A from A, and B from C and D,
    // skipping the empty entry.
    for (const QString& entry : text.split(QLatin1Char(';'))) {
        QStringList names;
        for (const QString& n : entry.split(QLatin1Char(',')))
            if (!n.trimmed().isEmpty())
                names << n.trimmed();
        if (names.isEmpty())
            continue;
        // takeFirst removes the target from the list, so the names left over are its sources.
        ImportMapEntry e{names.takeFirst(), names};
        if (e.sources.isEmpty())
            e.sources << e.target;
        out << e;
    }
    return out;
}

QString LoadImportMap()
{
    const QString section = QStringLiteral("Settings"), key = QStringLiteral("ImportDef");
    QString map = plat::GetSetting(gAppName, section, key, QString());
    // A value that is only whitespace counts as missing and is overwritten with the default.
    if (map.trimmed().isEmpty()) {
        map = kDefaultImportMap;
        plat::SaveSetting(gAppName, section, key, map);
    }
    return map;
}

QString RenumberDevice(const QString& number, int width, const std::function<bool(const QString&)>& taken)
{
    // A width below 1 is refused the same way as a number shorter than the width.
    if (width < 1 || number.size() < width)
        refuse(QStringLiteral("设备编号%1比编码规则的末段短，无法自动改号。").arg(number));
    // "AB0099" with width 4 gives head "AB" and tail "0099".
    const QString head = number.left(number.size() - width);
    QString tail = number.mid(head.size());
    for (const QChar c : std::as_const(tail))
        if (c < u'0' || c > u'9')
            refuse(QStringLiteral("设备编号%1的末段不是数字，无法自动改号。").arg(number));
    // Each pass adds one to the tail: "0099" becomes "0100", while "999" carries to "1000" and
    // grows by one digit; every candidate is checked with taken.
    for (int tries = 0; tries < kRenumberTries; ++tries) {
        int i = tail.size() - 1;
        while (i >= 0 && tail[i] == u'9')
            tail[i--] = u'0';
        if (i < 0)
            tail.prepend(u'1');
        else
            tail[i] = QChar(tail[i].unicode() + 1);
        if (!taken(head + tail))
            return head + tail;
    }
    refuse(QStringLiteral("设备编号%1之后的%2个编号都已存在，无法自动改号。").arg(number, QString::number(kRenumberTries)));
}

qint32 ImportDevices(const QString& path, const ImportOptions& options)
{
    // Declared first, so it resets the status after every other local is gone.
    StatusReset reset{options.status};
    clsLogs log;
    // A log that cannot be written reports once and the import goes on; options.notice comes
    // before options.status.
    log.setTrouble([&](const QString& why) {
        const QString text = QStringLiteral("导入日志不能写入，导入照常进行，但不留日志：") + why;
        if (options.notice) options.notice(text);
        else if (options.status) options.status(text);
    });
    // Every failure is written to the log once it is open, then raised.
    const auto fail = [&](const vb::Error& error) {
        // An error while logging is swallowed, so the caller always receives the original error.
        try {
            log.LogEvent(error.description(), kLogError);
        } catch (...) {
        }
        throw error;
    };
    std::unique_ptr<extdb::Source> source;
    std::optional<vb::Error> refusal;
    // An empty result means the file could not be opened; the log is opened only then, so that
    // this failure is still logged.
    if (OpenExternalDatabase(path, source, &refusal).isEmpty()) {
        log.StartLogging(plat::appFile(QStringLiteral("导入日志.txt")), clsLogs::kLogReplace);
        fail(refusal.value_or(vb::Error(kRefused, QStringLiteral("系统无法识别指定文件格式!请转换文件格式或获取软件升级版."))));
    }

    // Every row is added in this one transaction and committed only after the last row has been
    // written.
    dao::Transaction transaction;
    log.StartLogging(plat::appFile(QStringLiteral("导入日志.txt")), clsLogs::kLogReplace);
    try {
        // Only the table "sheet1" is read.
        std::unique_ptr<extdb::Table> table = source->openTable(QStringLiteral("sheet1"));
        const qint32 count = Importer(options, *table, log).run();
        transaction.commit();
        return count;
    } catch (const std::exception& e) {
        // Any other std::exception is rewrapped under kRefused, with its what() text read in the
        // local 8-bit encoding.
        const auto* v = dynamic_cast<const vb::Error*>(&e);
        const vb::Error error = v ? *v : vb::Error(kRefused, QString::fromLocal8Bit(e.what()));
        try {
            // A failing rollback is ignored, so the import's own error is what gets reported.
            transaction.rollback();
        } catch (...) {
        }
        fail(error);
    }
    // Not reached, since fail always throws; it satisfies the return type.
    return 0;
}

} // namespace ostrel
