/*
 * Reads and changes user rows in [SysInfo] whose [Type] is 'Users'. It lists users and
 * departments, adds and removes users, sets passwords and saves each user's rights. A user row
 * keeps its rights level in [No]. Its [Memo] holds a first line, then department codes, then flag
 * values, with CR between the lines. Every refusal is thrown as vb::Error through refuse.
 * saveRights compares what the window showed and what the user edited with the stored rights it
 * saw and the rights stored now, and writes only the rights the user touched.
 */
#include "main/core/users.h"
#include "main/core/mdlmisc.h"
#include "main/core/strings.h"
#include "main/core/usrinfos.h"
#include "platform/dao/transaction.h"
#include <array>

namespace ostrel {
namespace users {

namespace {

// Line separator inside [Memo]. saveRights cuts the first line at the first CR and joins the three
// lines again with it.
const QChar kCR(13);

// Message ids for refuse. Each id becomes both the component error number and, through Str, its
// text.
constexpr int kBadArguments = 1060;
constexpr int kNoSuchUser = 1061;
constexpr int kNameExists = 1064;
constexpr int kDeleteSelf = 1065;
constexpr int kLastAdministrator = 1070;
constexpr int kBlankName = 1090;
constexpr int kNoPassword = 1091;
constexpr int kPasswordsDiffer = 1093;

// Never returns. It throws a vb::Error whose number is the component error for id and whose
// description is Str(id).
[[noreturn]] void refuse(int id) { throw vb::Error(vb::componentError(id), Str(id)); }

// A number held in a text or variant, as the program reads codes and flags (0 when none).
double numberOf(const QVariant& v)
{
    bool ok = false;
    // After trimming, text that is not a number, such as "" from a Null variant or "a1", gives 0.
    // So " 3 " gives 3 and "x" gives 0.
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

// Runs sql as a snapshot and pairs each row's field 1 with the text of field 0. Each query must
// select the text first and the key second, as list and departments do. No rows gives an empty
// vector.
QVector<Named> named(const QString& sql)
{
    QVector<Named> out;
    dao::Recordset rs = RequireDatabase().OpenRecordset(sql, dao::dbOpenSnapshot);
    while (!rs.Eof()) {
        out.append({rs.Fields(1).Value(), rs.Fields(0).Value().toString()});
        rs.MoveNext();
    }
    rs.Close();
    return out;
}

// The user row's [No] and [Memo]; refused when there is no such user.
QPair<QVariant, QVariant> userRow(qint32 id)
{
    // TOP 1 reads only one row. The [Type] test keeps a non-user SysInfo row with the same ID from
    // being read as a user.
    dao::Recordset rs = RequireDatabase().OpenRecordset(
        QStringLiteral("SELECT TOP 1 [No],[Memo] FROM [SysInfo] WHERE [ID]=") + QString::number(id) +
            QStringLiteral(" AND [Type]='Users';"),
        dao::dbOpenSnapshot);
    // The recordset is closed before refusing, so the throw leaves nothing open.
    const bool found = !rs.Eof();
    const QPair<QVariant, QVariant> row = found ? qMakePair(rs.Fields(0).Value(), rs.Fields(1).Value())
                                                : QPair<QVariant, QVariant>();
    rs.Close();
    if (!found)
        refuse(kNoSuchUser);
    return row;
}

// Raises the refusal when the user row `id`, now at level 3, is the last such user.
void refuseLastAdministrator(qint32 id)
{
    // Looks for any other user with [No]=3. If there is none, removing or lowering id would leave
    // no level-3 user, so the call refuses.
    dao::Recordset rs = gDatabase.OpenRecordset(
        QStringLiteral("SELECT TOP 1 [ID] FROM [SysInfo] WHERE [Type]='Users' AND [No]=3 AND [ID]<>") +
            QString::number(id) + QLatin1Char(';'),
        dao::dbOpenSnapshot);
    const bool others = !rs.Eof();
    rs.Close();
    if (!others)
        refuse(kLastAdministrator);
}

} // namespace

QVector<Named> list()
{
    // Users in [Value] order, each keyed by its [ID].
    return named(QStringLiteral("SELECT [Value],[ID] FROM [SysInfo] WHERE [Type]='Users' ORDER BY [Value];"));
}

QVector<Named> departments()
{
    // Departments keyed by their [No] code, which departsText matches against the codes kept in a
    // user's memo.
    return named(QStringLiteral("SELECT [Value],[No] FROM [SysInfo] WHERE [Type]='Departs' ORDER BY [Value];"));
}

namespace {

// The rights a user row's [No] and [Memo] hold.
Rights rightsOf(const QPair<QVariant, QVariant>& row)
{
    Rights r;
    const double no = numberOf(row.first);
    // Only a whole number from 0 to 3 is kept as the level. Anything else, such as 2.5, 4 or a
    // non-number, becomes 0.
    r.level = (no >= 0 && no <= 3 && no == int(no)) ? int(no) : 0;
    const QString memo = row.second.toString();
    // An empty memo, as add leaves it, means level only, with no departments or flags.
    if (memo.isEmpty())
        return r;
    const QStringList lines = SplitUserMemo(memo);
    r.departs = lines[1].split(QLatin1Char(';'));
    r.flags = lines[2].split(QLatin1Char(';'));
    return r;
}

// Department codes in order of their numbers, so that the same choice compares equal.
QString departsKey(QStringList codes)
{
    for (QString& c : codes)
        c = c.trimmed();
    codes.removeAll(QString());
    // Codes are compared by number, and non-numbers count as 0. For example, [" 3", "", "12", "2"]
    // becomes "2;3;12", so the order in which codes were chosen does not make an edit look
    // changed.
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) { return numberOf(a) < numberOf(b); });
    return codes.join(QLatin1Char(';'));
}

// Flags as set or not, however they were written.
QString flagsKey(const QStringList& flags)
{
    // Each flag gives one character by its position: any non-zero number is '1', and anything else
    // is '0'. So "1;-1;0;x" gives "1100".
    QString key;
    for (const QString& f : flags)
        key += numberOf(f) != 0 ? QLatin1Char('1') : QLatin1Char('0');
    return key;
}

// The question's texts: a level by its caption, departments by name, flags by operation.
QString levelText(int level)
{
    // Captions for levels 0 to 3. A level outside that range is clamped to the nearest end.
    static const char* const captions[] = {"禁用", "查看", "操作", "维护"};
    return QString::fromUtf8(captions[qBound(0, level, 3)]);
}

// Turns a departsKey back into names, matching codes by number. A code with no department shows as
// the code itself, and an empty key shows the none text.
QString departsText(const QString& key)
{
    QStringList names;
    const QVector<Named> all = departments();
    for (const QString& code : key.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString name = code;
        for (const Named& d : all)
            if (numberOf(d.key) == numberOf(code))
                name = d.text;
        names << name;
    }
    return names.isEmpty() ? QStringLiteral("（无）") : names.join(QStringLiteral("、"));
}

QString flagsText(const QString& key)
{
    // Str(1081) holds ';'-separated operation names, one for each flag position. A position past
    // the end shows as its 1-based number. For example, key "0101" with three names shows the
    // second name and "4".
    const QStringList operations = Str(1081).split(QLatin1Char(';'));
    QStringList names;
    for (int i = 0; i < key.size(); ++i)
        if (key[i] == u'1')
            names << operations.value(i, QString::number(i + 1));
    return names.isEmpty() ? QStringLiteral("（无）") : names.join(QStringLiteral("、"));
}

} // namespace

// A missing user is refused as no such user, through userRow.
Rights rights(qint32 id) { return rightsOf(userRow(id)); }

// Adds a user at level 0 with the trimmed name and returns the new ID. A blank name, a name
// CheckTypedText rejects, or a name another user already has is refused. The name lookup and the
// insert share one transaction.
qint32 add(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        refuse(kBlankName);
    CheckTypedText(name, QStringLiteral("用户名称"));
    dao::Transaction tx;
    // The same dynaset that searched for the name receives the new row through AddNew.
    dao::Recordset rs = RequireDatabase().OpenRecordset(
        QStringLiteral("SELECT TOP 1 * FROM [SysInfo] WHERE [Type]='Users' AND [Value]=") + SqlText(name) +
            QStringLiteral(" ORDER BY [No];"),
        dao::dbOpenDynaset);
    if (!rs.Eof()) {
        rs.Close();
        refuse(kNameExists);
    }
    // [Memo] stays unset, so rightsOf reads the new user as level 0 with no departments or flags.
    const QVariant id = GetNewID(QStringLiteral("SysInfo"), QStringLiteral("ID"));
    rs.AddNew();
    rs.Fields(QStringLiteral("ID")).setValue(id);
    rs.Fields(QStringLiteral("No")).setValue(0);
    rs.Fields(QStringLiteral("Type")).setValue(QStringLiteral("Users"));
    SetFieldAs(rs.Fields(QStringLiteral("Value")), name, QStringLiteral("用户名称"));
    rs.Update();
    rs.Close();
    // Any refusal above throws before commit.
    tx.commit();
    return id.toInt();
}

void checkDeletable(qint32 id, qint32 loggedInId)
{
    // The logged-in user is known by key: a name may differ only in letter case.
    if (loggedInId != 0 && id == loggedInId)
        refuse(kDeleteSelf);
    // Only a user stored at level 3 needs the last-administrator check. A missing user is refused
    // here by userRow.
    if (numberOf(userRow(id).first) == 3)
        refuseLastAdministrator(id);
}

void remove(qint32 id, qint32 loggedInId)
{
    // The checks run inside the same transaction as the delete. The DELETE matches on [ID] alone,
    // so it removes every SysInfo row with that ID, whatever its Type.
    dao::Transaction tx;
    checkDeletable(id, loggedInId);
    KeepKeyMarks(gDatabase, {QStringLiteral("SysInfo")});
    gDatabase.Execute(QStringLiteral("DELETE ALL * FROM [SysInfo] WHERE [ID]=") + QString::number(id) +
                      QLatin1Char(';'));
    tx.commit();
}

void setPassword(qint32 id, const QString& password, const QString& confirmed)
{
    // Emptiness is checked before the confirmation, so two empty boxes are refused as bad
    // arguments, not as different passwords.
    if (password.isEmpty())
        refuse(kBadArguments);
    if (confirmed != password)
        refuse(kPasswordsDiffer);
    CheckTypedText(password, QStringLiteral("口令"));
    StoreUserPassword(id, password);   // refuses blanks at either end
}

// Saves edited rights for user id and returns whether WriteBack wrote them. shown holds what the
// window displayed and the stored rights it was compared with, and it is replaced on return. A
// right counts as touched when it changed in the window. Inside the callback the row is read
// again, conflicts go to confirm, and otherwise only touched rights are written. show, when not
// null, receives what the window should show next.
bool saveRights(qint32 id, const Rights& edited, ShownRights& shown, const ConfirmConflicts& confirm, Rights* show)
{
    // Accepts the same 0 to 3 range that rightsOf reads back.
    if (edited.level < 0 || edited.level > 3)
        refuse(kBadArguments);
    // Each right as compared: the level by value, departments in code order, flags as on or off.
    const auto keys = [](const Rights& r) {
        return std::array<QVariant, 3>{r.level, departsKey(r.departs), flagsKey(r.flags)};
    };
    // Computed once, outside the callback, so every pass of WriteBack compares against the same
    // edit.
    const auto shownKeys = keys(shown.window), editedKeys = keys(edited);
    std::array<bool, 3> touched;
    for (int i = 0; i < 3; ++i)
        touched[i] = ShownField{shownKeys[i], editedKeys[i], {}, {}}.changedHere();
    // seen starts as the stored rights the window was compared with. After a conflict it becomes
    // the freshly read rights, so a later pass compares with what the question showed.
    Rights seen = shown.stored, stored;
    const bool saved = WriteBack(
        [&]() -> FieldConflicts {
            // Read again on each pass, so the write starts from the row as it is now.
            const auto row = userRow(id);
            stored = rightsOf(row);
            const auto seenKeys = keys(seen), storedKeys = keys(stored);
            const QString labels[] = {QStringLiteral("权限级别"), QStringLiteral("允许查看下列部门资料"),
                                      QStringLiteral("允许进行下列操作")};
            // For each right, how a key turns back into text for the conflict question. The
            // level's key goes back through toInt.
            QString (*const text[])(const QString&) = {[](const QString& l) { return levelText(l.toInt()); },
                                                       departsText, flagsText};
            FieldConflicts conflicts;
            for (int i = 0; i < 3; ++i)
                if (ShownField{shownKeys[i], editedKeys[i], seenKeys[i], storedKeys[i]}.conflict())
                    conflicts << FieldConflict{labels[i], text[i](editedKeys[i].toString()),
                                               text[i](storedKeys[i].toString())};
            if (!conflicts.isEmpty()) {
                seen = stored;
                return conflicts;
            }
            // With nothing touched and no conflict, nothing is written.
            if (!touched[0] && !touched[1] && !touched[2])
                return {};
            // What the user left as shown keeps what another copy stored.
            Rights now = stored;
            if (touched[0])
                now.level = edited.level;
            if (touched[1])
                now.departs = edited.departs;
            if (touched[2])
                now.flags = edited.flags;
            // Lowering a user stored at level 3 is refused when no other level-3 user exists.
            if (now.level != 3 && numberOf(row.first) == 3)
                refuseLastAdministrator(id);
            const QString memo = row.second.toString();
            // The first memo line runs up to the first CR, or is the whole memo when there is no
            // CR. Any level above 0 requires it to be non-empty.
            const int cr = memo.indexOf(kCR);
            const QString line1 = cr >= 0 ? memo.left(cr) : memo;
            if (now.level > 0 && line1.isEmpty())
                refuse(kNoPassword);
            dao::Recordset rs = gDatabase.OpenRecordset(
                QStringLiteral("SELECT TOP 1 [Memo],[No] FROM [SysInfo] WHERE [ID]=") + QString::number(id) +
                    QLatin1Char(';'),
                dao::dbOpenDynaset);
            RecordsetCloser closer(rs);
            rs.Edit();
            // Departments and flags share [Memo], so touching either one rewrites both lines from
            // now. For example, line1 "x", departs ["2","3"] and flags ["1","0"] give x, CR, 2;3,
            // CR, 1;0.
            if (touched[1] || touched[2])
                rs.Fields(0).setValue(line1 + kCR + now.departs.join(QLatin1Char(';')) + kCR +
                                      now.flags.join(QLatin1Char(';')));
            if (touched[0])
                rs.Fields(1).setValue(now.level);
            rs.Update();
            // stored now matches what was written, for the window update below.
            stored = now;
            return {};
        },
        confirm);
    // Afterwards the window shows the user as stored now and compares with that; a right the
    // user changed and did not save keeps what the window holds and what it compared with, so
    // it is asked about again.
    Rights next = stored, window = stored, seenNow = stored;
    const auto keep = [&](auto member) {
        next.*member = edited.*member;
        window.*member = shown.window.*member;
        seenNow.*member = shown.stored.*member;
    };
    // After a save, all three rights show and compare with what was stored.
    if (!saved && touched[0])
        keep(&Rights::level);
    if (!saved && touched[1])
        keep(&Rights::departs);
    if (!saved && touched[2])
        keep(&Rights::flags);
    shown = ShownRights{window, seenNow};
    if (show)
        *show = next;
    return saved;
}

} // namespace users
} // namespace ostrel
