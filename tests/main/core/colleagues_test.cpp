// Colleagues sharing one register, each a user of their own: one who may only read it
// browses at any time and makes no file beside it; opening writes nothing; whatever the
// order of opening, closing and dying, no commit is lost and nothing left stops anyone.
#include "main/core/clslogs.h"
#include "main/core/mdlmisc.h"
#include "platform/core/app.h"
#include "platform/core/errtext.h"
#include "platform/core/eventlog.h"
#include "platform/dao/claim.h"
#include "platform/core/sharedfile.h"
#include "platform/dao/closelock.h"
#include "platform/dao/transaction.h"
#include "tests/data/servicefixture.h"
#include "tests/common/raised.h"
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <random>
#include <vector>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ostrel;
using namespace Qt::StringLiterals;

namespace {

// The values of the rows the copies added, in order.
QString addedRows()
{
    QStringList out;
    dao::Recordset rs = gDatabase.OpenRecordset(
        u"SELECT [Value] FROM [SysInfo] WHERE [Type] LIKE 'c-*' ORDER BY [Value];"_s, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) out << rs.Fields(0).Value().toString();
    rs.Close();
    return out.join(u',');
}

const uid_t kOwner = 4, kWriter = 42, kReader = 1, kStranger = 5, kNobody = 65534;   // sync, _apt, daemon, games, nobody
const gid_t kShared = 65534, kOtherGroup = 60;   // nogroup (sync's, _apt's, nobody's), games

// A running copy of the program as a user, doing what it is told one line at a time:
// "open", "add <n>" (a row of its own through a new key), "hold <n>" (one added in a
// transaction left open, holding the write lock) and "commit", "read" (the rows added),
// "log" (a line in the event log and the import log), "events" (the database layer's last
// entry in the system's event log), "closing" (the closing lock taken and kept), "spoil"
// (every file beside the register emptied and removed where it may be), "close"; it answers
// "ok", the rows, what the logs said, what it spoiled, or the error's number and text.
class Copy {
public:
    Copy(uid_t as, gid_t group, mode_t umask = 022)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(in[1]), ::close(out[0]);
            ::umask(umask);
            const gid_t also = gid_t(as);
            if (::setgroups(1, &also) != 0 || ::setgid(group) != 0 || ::setuid(as) != 0) ::_exit(3);
            ::alarm(120);
            FILE* from = ::fdopen(in[0], "r");
            char line[256];
            while (::fgets(line, sizeof line, from)) {
                const QString said = QString::fromUtf8(line).trimmed();
                if (said == u"exit"_s) break;   // other copies hold this pipe too: no end of input
                QByteArray reply = run(said).toUtf8().replace('\n', ' ') + '\n';
                if (::write(out[1], reply.constData(), size_t(reply.size())) < 0) break;
            }
            ::_exit(0);
        }
        ::close(in[0]), ::close(out[1]);
        m_in = in[1], m_out = out[0];
    }
    ~Copy()
    {
        if (m_pid <= 0) return;
        if (!m_killed && ::write(m_in, "exit\n", 5) < 0) ADD_FAILURE() << "the copy is gone";
        ::close(m_in);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        if (!m_killed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy ended by signal " << WTERMSIG(status);
        }
        ::close(m_out);
    }
    QString ask(const QString& command) { return send(command) ? reply() : u"gone"_s; }
    bool send(const QString& command)
    {
        const QByteArray line = command.toUtf8() + '\n';
        return ::write(m_in, line.constData(), size_t(line.size())) >= 0;
    }
    QString reply()
    {
        QByteArray reply;
        char c;
        while (::read(m_out, &c, 1) == 1 && c != '\n') reply += c;
        return QString::fromUtf8(reply).trimmed();
    }
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        m_killed = true;
    }
    void signal(int sig) { ::kill(m_pid, sig); }   // SIGSTOP, SIGCONT: a machine asleep and awake

private:
    static QString run(const QString& command)
    {
        try {
            if (command == u"open"_s) OpenMainDatabase();
            else if (command == u"close"_s) gDatabase.Close();
            else if (command.startsWith(u"add "_s)) StoreSysInfo(u"c-"_s + command.mid(4), command.mid(4));
            else if (command == u"read"_s) return addedRows();
            else if (command.startsWith(u"hold "_s)) {
                dao::DBEngine::BeginTrans();
                StoreSysInfo(u"c-"_s + command.mid(5), command.mid(5));
            } else if (command == u"commit"_s) dao::DBEngine::CommitTrans();
            else if (command == u"log"_s) return logged();
            else if (command == u"events"_s) return plat::TakeLastEvent(u"DAO"_s);
            else if (command == u"closing"_s) closing().emplace(plat::appFile(u"Ostrel.mdb"_s), 0);
            else if (command == u"spoil"_s) return spoiled();
            else if (command.startsWith(u"machine "_s)) {   // another machine's host name, boot and namespace
                const QString m = command.mid(8);
                dao::detail::setClaimIdentity(u"m-"_s + m, u"boot-"_s + m, u"ns-"_s + m);
            } else if (command.startsWith(u"timing "_s)) {
                dao::detail::setClaimTiming(command.section(u' ', 1, 1).toInt(), command.section(u' ', 2, 2).toInt());
            } else if (command.startsWith(u"sleep "_s)) dao::detail::advanceLeaseClock(command.mid(6).toInt());
            else if (command == u"eio"_s) plat::failAccessReads(EIO, 1);
            return u"ok"_s;
        } catch (const vb::Error& e) {
            return QString::number(e.number()) + u' ' + e.description();
        }
    }
    static QString logged()
    {
        QString said = u"ok"_s;
        clsLogs event, import;
        for (clsLogs* log : {&event, &import})
            log->setTrouble([&](const QString& why) { said = why; });
        event.LogEvent(u"line"_s, clsLogs::kLogInfo);
        import.StartLogging(plat::appFile(u"导入日志.txt"_s), clsLogs::kLogReplace);
        return said;
    }
    static std::optional<dao::detail::CloseLock>& closing()
    {
        static std::optional<dao::detail::CloseLock> lock;
        return lock;
    }
    static QString spoiled()
    {
        QStringList done;
        for (const QString& name : {u"Ostrel.mdb-wal"_s, u"Ostrel.mdb-shm"_s, u"Ostrel.mdb-journal"_s, u"Ostrel.mdb-close"_s,
                                    u"EventLog.Log"_s, u"导入日志.txt"_s}) {
            const QByteArray path = QFile::encodeName(plat::appFile(name));
            const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0 && ::ftruncate(fd, 0) == 0) done << u"emptied "_s + name;
            if (fd >= 0) ::close(fd);
            if (::unlink(path.constData()) == 0) done << u"removed "_s + name;
        }
        return done.isEmpty() ? u"ok"_s : done.join(u',');
    }
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_killed = false;
};

// What the copies say to each of their commands, one after the other.
QString says(std::initializer_list<std::pair<Copy*, const char*>> steps)
{
    QStringList out;
    for (const auto& [copy, commands] : steps)
        for (const QString& command : QString::fromLatin1(commands).split(u',')) out << copy->ask(command);
    return out.join(u'|');
}

struct Colleagues : testutil::ServiceTest {
    QByteArray at(const char* tail = "") const { return QFile::encodeName(folder->file(u"Ostrel.mdb"_s)) + tail; }
    QByteArray dir() const { return QFile::encodeName(folder->path()); }
    // The register's owner, group and mode, and its folder's.
    void share(mode_t registerMode, mode_t folderMode, uid_t folderOwner = kOwner)
    {
        for (const QByteArray& path : {at(), dir()}) ::removexattr(path.constData(), "system.posix_acl_access");   // no access lists
        ASSERT_EQ(::chown(at().constData(), kOwner, kShared) | ::chmod(at().constData(), registerMode), 0);
        ASSERT_EQ(::chown(dir().constData(), folderOwner, kShared) | ::chmod(dir().constData(), folderMode), 0);
    }
    // The register sync:nogroup 0640 with an access list letting _apt write it: two writers,
    // and nobody, in its group, who may only read it (or the list given, none where empty);
    // its folder alike, for _apt or the writer given, where the group writes it.
    void list(bool folderToo, const QByteArray& given = "u::rw-,u:42:rw-,g::r--,m::rw-,o::---", uid_t folderWriter = kWriter)
    {
        for (const auto& [path, text] : {std::pair(at(), given), std::pair(folderToo ? dir() : QByteArray(),
                                         "u::rwx,u:" + QByteArray::number(folderWriter) + ":rwx,g::r-x,m::rwx,o::r-x")}) {
            acl_t acl = ::acl_from_text(text.constData());
            EXPECT_TRUE(path.isEmpty() || text.isEmpty() || ::acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl) == 0);
            ::acl_free(acl);
        }
    }
    // What lies beside the register.
    QStringList beside() const
    {
        QStringList out;
        for (const char* tail : {"-wal", "-shm", "-journal", "-close"})
            if (QFileInfo::exists(QFile::decodeName(at(tail)))) out << QString::fromLatin1(tail);
        return out;
    }
    // The rows added, read from the register's file alone (a copy of it, as root).
    QString inTheFileAlone()
    {
        const QString alone = folder->file(u"alone/Ostrel.mdb"_s);
        QDir().mkpath(QFileInfo(alone).path());
        QFile::remove(alone);
        EXPECT_TRUE(QFile::copy(QFile::decodeName(at()), alone));
        plat::setAppPath(QFileInfo(alone).path());
        const QString rows = testutil::inChild([] {
            OpenMainDatabase();
            return addedRows();
        });
        plat::setAppPath(folder->path());
        QDir(QFileInfo(alone).path()).removeRecursively();
        return rows;
    }
};

// Whether a refusal to write is one the row allows: the register's read-only, or the
// folder names itself as what is missing.
bool refusedAsItMayBe(const QString& said, const QString& folder)
{
    return said.startsWith(u"3027 "_s) || (said.contains(folder) && said.contains(u"写入权限"_s) && !said.contains(u"-journal"_s));
}

// Whether the kernel lets user, in group, read the file.
bool mayRead(std::pair<uid_t, gid_t> user, const QByteArray& path)
{
    return testutil::inChild([&] { return QString::number(::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS)); },
                             user.first, user.second) == u"0"_s;
}

// One table over folders, the register's state and the order of opening, adding, dying
// and closing: the owner (o), a colleague who may write (w, with a second copy v beside it)
// and one who may only read (r), or not even that.
TEST_F(Colleagues, EveryOrderOfOpeningAndClosingKeepsEveryCommitAndLeavesNothingThatStopsAnyone)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    gDatabase.Close();
    const QByteArray saved = bytesOf(QFile::decodeName(at()));
    // steps: who, what; "k" kills the copy
    const char* orders[] = {
        "o open,o add,w open,v open,w add,v add,r open,r read,w close,o add,v add,r read,o close,v close,r close",
        "r open,r read,o open,o add,r read,w open,w add,v open,v add,w k,r read,v close,r close,o close",
        "w open,w add,w k,r spoil,r open,r read,o open,o add,o close,r read,r close",
    };
    enum State { Clean, CopiedWhileOpen, PreviousVersion, MarkBehind, ReadOnlyMedia, Listed, EmptyMask, OwnerReads };
    for (const mode_t folderMode : {02775, 01777, 0755})
        for (const State state : {Clean, CopiedWhileOpen, PreviousVersion, MarkBehind, ReadOnlyMedia, Listed, EmptyMask, OwnerReads})
            for (const char* order : orders) {
                SCOPED_TRACE(std::to_string(folderMode) + " state " + std::to_string(state) + ": " + order);
                QFile::remove(QFile::decodeName(at()));
                QFile file(QFile::decodeName(at()));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size());
                file.close();
                OpenMainDatabase();
                if (state == PreviousVersion) gDatabase.TableDefs().Delete(u"KeyMarks"_s);
                if (state == MarkBehind) exec(u"INSERT INTO [SysInfo] ([ID],[Type]) VALUES (900,'tool');"_s);
                if (state == CopiedWhileOpen) QFile::copy(QFile::decodeName(at()), folder->file(u"open-copy"_s));
                gDatabase.Close();
                if (state == CopiedWhileOpen) {   // put back alone: it still says it has a journal
                    ASSERT_TRUE(QFile::remove(QFile::decodeName(at())) && QFile::rename(folder->file(u"open-copy"_s), QFile::decodeName(at())));
                }
                const bool media = state == ReadOnlyMedia;
                // an empty mask leaves games (named) to everyone's bits, which let it write, and
                // nobody to the group's, which let it do nothing; with 0460 the owner only reads
                std::map<char, std::pair<uid_t, gid_t>> users{{'o', {kOwner, kShared}}, {'w', {kWriter, kShared}}, {'r', {kReader, kReader}}};
                if (state == Listed) users['r'] = {kNobody, kNobody};   // its group, the same number
                if (state == EmptyMask) users['w'] = {kStranger, kOtherGroup}, users['r'] = {kNobody, kShared};
                if (state == OwnerReads) users['o'] = {kNobody, kShared}, users['r'] = {kOwner, kShared};
                users['v'] = users['w'];
                share(media ? 0444 : state == OwnerReads ? 0460 : 0664, media ? 0555 : folderMode, folderMode == 01777 ? 0 : users['o'].first);
                if (state == Listed) list(folderMode == 02775);
                if (state > Listed) list(folderMode == 02775, state == EmptyMask ? "u::rw-,u:5:rw-,g::r--,m::---,o::rw-" : "", users['w'].first);
                const bool reads = mayRead(users['r'], at());
                std::map<char, std::unique_ptr<Copy>> copies;
                for (const auto& [who, user] : users) copies[who] = std::make_unique<Copy>(user.first, user.second);
                QStringList committed;
                std::set<char> out;   // refused at its open as the row allows
                int n = 0;
                for (const QString& step : QString::fromLatin1(order).split(u',')) {
                    const char who = step[0].toLatin1();
                    const QString what = step.mid(2);
                    Copy& copy = *copies[who];
                    if (what == u"k"_s) {
                        copy.kill();
                        continue;
                    }
                    if (out.count(who) && what != u"open"_s) {
                        if (what == u"close"_s || copy.ask(u"open"_s) != u"ok"_s) continue;
                        out.erase(who);
                    }
                    const QString command = what == u"add"_s ? u"add %1"_s.arg(++n, 3, 10, QChar(u'0')) : what;
                    const QString said = copy.ask(command);
                    SCOPED_TRACE(step.toStdString() + " said " + said.toStdString());
                    if (what == u"add"_s) {
                        if (said == u"ok"_s) {
                            committed << command.mid(4);
                        } else {
                            EXPECT_TRUE(who == 'r' || media || refusedAsItMayBe(said, folder->path()));
                        }
                    } else if (what == u"read"_s) {
                        EXPECT_EQ(said, committed.join(u','));
                    } else if (what == u"open"_s && said != u"ok"_s) {
                        // the opens the engine cannot serve without making a file: say so, make nothing
                        const bool reader = who == 'r' && state == CopiedWhileOpen && said.contains(u"能写入数据库的用户打开一次"_s);
                        const bool folderOnly = (who == 'w' || who == 'v') && folderMode == 0755 && refusedAsItMayBe(said, folder->path());
                        EXPECT_TRUE(reader || folderOnly || (who == 'r' && !reads)) << said.toStdString();
                        if (reader) {
                            EXPECT_EQ(beside(), QStringList());
                        }
                        out.insert(who);
                    } else {
                        EXPECT_EQ(said, u"ok"_s);
                    }
                }
                copies.clear();
                // nothing beside holds a commit, nor stops anyone; the next writer to close leaves one file
                EXPECT_EQ(inTheFileAlone(), committed.join(u','));
                if (!media) {
                    EXPECT_EQ(Copy(users['r'].first, users['r'].second).ask(u"open"_s) == u"ok"_s, reads);
                    Copy owner(users['o'].first, users['o'].second);
                    EXPECT_EQ(owner.ask(u"open"_s), u"ok"_s);
                    EXPECT_EQ(owner.ask(u"read"_s), committed.join(u','));
                    EXPECT_EQ(owner.ask(u"close"_s), u"ok"_s);
                    if (folderMode != 01777) {
                        EXPECT_EQ(beside(), QStringList());
                    }
                }
                ASSERT_EQ(::chmod(dir().constData(), 0700), 0);
                for (const char* tail : {"-wal", "-shm", "-close"}) QFile::remove(QFile::decodeName(at(tail)));
            }
    gDatabase = dao::Database();
}

// What FileAccess says each user may do is what the kernel lets a child with that user's
// credentials do (faccessat), over random owners, modes and access lists: named users (the
// owner among them now and then) and groups, a mask made by the list, empty, or at random;
// users it names in their groups, others in random ones. A file made beside such a
// register by each user it lets write, and by root, is trusted there and gives no one more.
TEST_F(Colleagues, EachVerdictIsTheKernelsAndAFileMadeBesideGivesNoOneMore)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    const uid_t users[] = {0, kOwner, kWriter, kStranger, kReader, 2, kNobody}, unnamed[] = {3, 6, 7};
    const gid_t groups[] = {kShared, kOtherGroup, 1, 2, 3};
    const QByteArray reg = at("-reg");
    ASSERT_EQ(::chmod(dir().constData(), 01777), 0);
    const auto as = [](uid_t user, const std::vector<gid_t>& in, const std::function<QString()>& f) {
        return testutil::inChild([&] { return ::setgroups(in.size(), in.data()) | ::setgid(in[0]) | ::setuid(user) ? u"no"_s : f(); });
    };
    std::mt19937 rng(69);
    const auto bits = [&rng] { return QByteArray("-----x-w--wxr--r-xrw-rwx").mid(3 * int(rng() % 8), 3); };
    for (int round = 0; round < 150; ++round) {
        const uid_t owner = users[1 + rng() % 6];
        const bool listed = rng() % 4, masked = rng() % 3;
        QByteArray text = "u::" + bits() + ",g::" + bits() + ",o::" + bits();
        for (int i = 1; listed && i < 7; ++i) text += rng() % 3 ? QByteArray() : ",u:" + QByteArray::number(users[i]) + ':' + bits();
        for (int i = 0; listed && i < 5; ++i) text += rng() % 3 ? QByteArray() : ",g:" + QByteArray::number(groups[i]) + ':' + bits();
        if (listed && masked) text += ",m::" + (rng() % 2 ? QByteArray("---") : bits());
        SCOPED_TRACE(text.toStdString() + " owner " + std::to_string(owner));
        QFile(QFile::decodeName(reg)).open(QIODevice::WriteOnly);
        acl_t acl = ::acl_from_text(text.constData());
        ASSERT_TRUE(acl && (!listed || masked || ::acl_calc_mask(&acl) == 0) && ::chown(reg.constData(), owner, groups[rng() % 5]) == 0 &&
                    ::acl_set_file(reg.constData(), ACL_TYPE_ACCESS, acl) == 0);
        ::acl_free(acl);
        plat::FileAccess access;
        ASSERT_TRUE(access.read(reg.constData()));
        std::vector<QByteArray> paths{reg};
        for (const uid_t maker : users) {
            if (maker && !access.lets(maker, 6)) continue;
            const QByteArray path = paths.emplace_back(reg + QByteArray::number(maker));
            EXPECT_EQ(as(maker, maker ? plat::groupsOf(maker) : std::vector<gid_t>{0}, [&] {
                const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
                plat::FileAccess file;
                const bool made = fd >= 0 && plat::takeRegisterAccess(fd, access) && file.read(fd) &&
                                  ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0;
                return made && plat::besideRegister(file, access) == plat::Beside::Trusted ? u"trusted"_s : u"not"_s;
            }).toStdString(), "trusted") << "made by " << maker;
        }
        std::vector<std::pair<uid_t, std::vector<gid_t>>> probes;
        for (const uid_t user : users) if (user) probes.emplace_back(user, plat::groupsOf(user));
        for (const uid_t user : unnamed) {
            probes.emplace_back(user, std::vector<gid_t>{groups[rng() % 5]});
            for (const gid_t group : groups) if (rng() % 2) probes.back().second.push_back(group);
        }
        for (const auto& [user, in] : probes) {
            const QString kernel = as(user, in, [&] {
                QString out;
                for (const QByteArray& path : paths)
                    for (const int mode : {R_OK, W_OK, R_OK | W_OK}) out += ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) ? u'0' : u'1';
                return out;
            });
            QString ours;
            for (const int want : {4, 2, 6}) ours += access.lets(user, in, want) ? u'1' : u'0';
            EXPECT_EQ(kernel.left(3).toStdString(), ours.toStdString()) << "user " << user;
            for (qsizetype i = 3; i < kernel.size(); ++i)
                EXPECT_FALSE(kernel[i] == u'1' && kernel[i % 3] == u'0') << "user " << user << " gets more from " << paths[size_t(i / 3)].toStdString();
        }
        for (const QByteArray& path : paths) ::unlink(path.constData());
    }
}

// A writer opening, adding and closing again and again while the reader opens, reads and
// refreshes: every open of the writer succeeds, every read the reader makes too, and
// nothing is left once both have closed.
TEST_F(Colleagues, AReaderReadsBesideAWriterAndLocksItOutOfNothing)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    gDatabase.Close();
    for (const mode_t folderMode : {02775, 01777}) {
        share(0664, folderMode, folderMode == 01777 ? 0 : kOwner);
        const int pass = folderMode == 01777 ? 2 : 1;
        testutil::Child writer([pass] {
            for (int i = 0; i < 40; ++i) {
                OpenMainDatabase();
                StoreSysInfo(u"c-%1-%2"_s.arg(pass).arg(i), u"x"_s);
                gDatabase.Close();
            }
            return QString();
        }, kWriter, kShared);
        const QString read = testutil::inChild([] {
            for (int i = 0; i < 40; ++i) {
                OpenMainDatabase();
                for (int refresh = 0; refresh < 3; ++refresh)
                    ServiceTest::rows(u"SELECT * FROM [SysInfo];"_s);
                gDatabase.Close();
            }
            return QString();
        }, kNobody, kNobody);
        EXPECT_EQ(writer.said(), u""_s);
        EXPECT_EQ(read.toStdString(), "");
        // what the reader, closing last, may not fold back is in the file all the same
        EXPECT_EQ(inTheFileAlone().count(u'x'), 40 * pass);
        EXPECT_EQ(Copy(kReader, kReader).ask(u"open"_s), u"ok"_s);
    }
    gDatabase = dao::Database();
}

// What lies beside the register serves every colleague who may write it: a first open goes
// on beside a writer holding the lock; the logs take whoever made them; a stranger's close
// lock is not used, and a journal left by a colleague who since left the group is refused
// saying how to keep its commits; in a network folder one copy at a time has the register.
TEST_F(Colleagues, WhatLiesBesideTheRegisterServesEveryColleague)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    gDatabase.TableDefs().Delete(u"KeyMarks"_s);   // as the previous version made it
    gDatabase.Close();
    share(0664, 02775);
    {
        Copy writer(kWriter, kShared), owner(kOwner, kShared), reader(kReader, kReader);
        EXPECT_EQ(says({{&writer, "open,hold 001"}, {&owner, "open"}, {&reader, "open,read"}}), u"ok|ok|ok|ok|"_s);
        EXPECT_EQ(says({{&writer, "commit"}, {&owner, "add 002"}, {&reader, "read,close"}}), u"ok|ok|001,002|ok"_s);
        EXPECT_EQ(says({{&writer, "close"}, {&owner, "close"}}), u"ok|ok"_s);
    }

    const QByteArray logs[] = {QFile::encodeName(folder->file(u"EventLog.Log"_s)), QFile::encodeName(folder->file(u"导入日志.txt"_s))};
    const std::pair<uid_t, mode_t> makers[] = {{kOwner, 022}, {kWriter, 077}, {kWriter, 002}, {0, 022}};
    for (const bool listed : {false, true})
        for (const auto& [maker, mask] : makers) {
            SCOPED_TRACE("made by " + std::to_string(maker) + " umask " + std::to_string(mask) + (listed ? " listed" : ""));
            share(0660, 01777, 0);
            if (listed) list(false);
            for (const QByteArray& made : {logs[0], logs[1], at("-close")}) ::unlink(made.constData());
            Copy first(maker, maker ? kShared : 0, mask), owner(kOwner, kShared), writer(kWriter, kShared);
            EXPECT_EQ(says({{&first, "log,closing"}, {&owner, "log"}, {&writer, "log"}}), u"ok|ok|ok|ok"_s);
            EXPECT_EQ(bytesOf(QFile::decodeName(logs[0])).count("line,4"), 3);
            EXPECT_EQ(Copy(listed ? kNobody : kReader, listed ? kNobody : kReader).ask(u"spoil"_s), u"ok"_s);
            for (const QByteArray& log : logs) {
                struct stat st;
                ASSERT_EQ(::stat(log.constData(), &st), 0);
                EXPECT_TRUE(listed || (st.st_gid == kShared && (st.st_mode & 0117) == 0)) << st.st_gid << " " << std::oct << st.st_mode;
            }
        }
    // what the reader of a register with an access list leaves at those names is a stranger's
    for (const char* tail : {"-journal", "-wal", "-shm", ""}) {
        const QByteArray planted = *tail ? at(tail) : logs[0];
        for (const QByteArray& made : {logs[0], logs[1], at("-close")}) ::unlink(made.constData());
        testutil::inChild([&] {
            const int fd = ::open(planted.constData(), O_CREAT | O_WRONLY, 0644);
            return QString::number(::write(fd, "planted!", 8) + ::close(fd));
        }, kNobody, kNobody);
        const QString said = Copy(kWriter, kShared).ask(*tail ? u"open"_s : u"log"_s);
        EXPECT_TRUE(said.contains(u"用户 nobody（65534）的文件"_s) && said.contains(u"无权读写数据库"_s) && !said.contains(u"chmod"_s))
            << tail << ": " << said.toStdString();
        ::unlink(planted.constData());
    }

    share(0664, 02775);
    const int held = ::open(at("-close").constData(), O_CREAT | O_RDWR, 0644);
    struct stat theirs, now;
    ASSERT_EQ(::fchown(held, kStranger, kOtherGroup) | ::flock(held, LOCK_SH) | ::fstat(held, &theirs), 0);
    {
        Copy writer(kWriter, kShared);
        EXPECT_EQ(says({{&writer, "open,add 003,close"}}), u"ok|ok|ok"_s);
        EXPECT_TRUE(::stat(at("-close").constData(), &now) != 0 || now.st_ino != theirs.st_ino);   // not used
        ::close(held);
        EXPECT_EQ(says({{&writer, "open,add 004"}}), u"ok|ok"_s);
        writer.kill();
    }
    ASSERT_EQ(::chown(at().constData(), kOwner, kOtherGroup), 0);   // the writer left the group
    const QString said = Copy(kOwner, kShared).ask(u"open"_s);
    EXPECT_TRUE(said.contains(u"可能含有已提交"_s) && said.contains(u"chown sync:games"_s)) << said.toStdString();
    for (const char* tail : {"-wal", "-shm"}) ::chown(at(tail).constData(), kOwner, kOtherGroup);
    Copy owner(kOwner, kShared);
    EXPECT_EQ(says({{&owner, "open,read,close"}}), u"ok|001,002,003,004|ok"_s);

    share(0664, 02775);
    plat::setFileSystemType(0x6969);   // NFS
    {
        Copy first(kOwner, kShared), second(kWriter, kShared);
        EXPECT_EQ(says({{&first, "open,add 005"}}), u"ok|ok"_s);
        EXPECT_TRUE(second.ask(u"open"_s).startsWith(u"3045 "_s));
        Copy reader(kReader, kReader);   // beside a reader on this machine, a writer is refused too
        EXPECT_EQ(says({{&first, "close"}, {&reader, "open"}}), u"ok|ok"_s);
        EXPECT_TRUE(second.ask(u"open"_s).startsWith(u"3045 "_s));
        EXPECT_EQ(says({{&reader, "close"}, {&second, "open,read,close"}}), u"ok|ok|001,002,003,004,005|ok"_s);
    }
    plat::setFileSystemType(0);
    EXPECT_EQ(inTheFileAlone(), u"001,002,003,004,005"_s);
    gDatabase = dao::Database();
}

// Where the file system carries no locks between machines (the engine's locks reaching no
// other copy), the claim beside a network register lets one copy at a time have it: a second
// is refused at once saying who has it; a killed copy's claim is taken at once; another
// machine's only once it has gone stale by the test's clock, saying so in the event log.
TEST_F(Colleagues, ANetworkRegisterIsClaimedByOneCopyOnAnyMachine)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    gDatabase.Close();
    share(0664, 02775);
    plat::setFileSystemType(0x65735546);   // FUSE
    dao::detail::setEngineLocksPrivate(true);
    const QString claim = QFile::decodeName(at("-claim"));
    {
        Copy first(kOwner, kShared), second(kWriter, kShared);
        EXPECT_EQ(says({{&first, "open,add 001"}}), u"ok|ok"_s);
        const QString said = second.ask(u"open"_s);
        for (const QString& part : {u"3045 数据库“"_s, u"计算机“"_s + QSysInfo::machineHostName(), u"用户 sync（4）"_s, u"自 20"_s})
            EXPECT_TRUE(said.contains(part)) << said.toStdString();
        struct stat st;   // the register's access, as the journals beside it
        EXPECT_TRUE(::stat(at("-claim").constData(), &st) == 0 && st.st_gid == kShared && (st.st_mode & 0777) == 0664);
        first.kill();
    }
    EXPECT_TRUE(QFileInfo::exists(claim));
    {
        Copy second(kWriter, kShared), third(kOwner, kShared);
        EXPECT_EQ(says({{&second, "open,read"}, {&third, "open"}}).left(12), u"ok|001|3045 "_s);
        second.kill();
    }
    {
        QFile other(claim);   // another machine's, written now
        ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write("host=elsewhere\nuser=x\npid=1\nsince=2026-01-01T12:00:00Z\n") > 0);
    }
    for (const int ahead : {0, 61}) {
        dao::detail::setClaimTiming(60, ahead);
        Copy next(kWriter, kShared);
        const QString said = next.ask(u"open"_s);
        EXPECT_EQ(said.contains(u"计算机“elsewhere”上的x（进程 1），自 2026-01-01"_s), ahead == 0) << said.toStdString();
        if (ahead == 61) {
            EXPECT_EQ(said + u'|' + says({{&next, "read,close"}}), u"ok|001|ok"_s);
            EXPECT_TRUE(next.ask(u"events"_s).contains(u"“elsewhere”上的x"_s));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(claim));
    dao::detail::setClaimTiming(180);

    // What lies at the claim's name: a claim of this host name under another boot or in
    // another process namespace is live while fresh; what is no claim, or stale, lets the
    // writer and the reader in.
    const auto plant = [&](const QByteArray& text, uid_t owner, mode_t mode, int age) {
        QDir().rmdir(claim), QFile::remove(claim);
        QFile file(claim);
        ASSERT_TRUE(mode ? file.open(QIODevice::WriteOnly) && file.write(text) == text.size() : ::mkdir(at("-claim"), 0755) == 0);
        file.close();
        ASSERT_EQ(::chown(at("-claim").constData(), owner, kShared) | ::chmod(at("-claim").constData(), mode ? mode : 0755), 0);
        const struct timeval when[2] = {{::time(nullptr) + age, 0}, {::time(nullptr) + age, 0}};
        ASSERT_EQ(::utimes(at("-claim").constData(), when), 0);
    };
    char ns[64] = {};
    QFile bootId(u"/proc/sys/kernel/random/boot_id"_s);
    ASSERT_TRUE(::readlink("/proc/self/ns/pid", ns, sizeof ns - 1) > 0 && bootId.open(QIODevice::ReadOnly));
    const QByteArray boot = bootId.readAll().trimmed(), here = "host=" + QSysInfo::machineHostName().toUtf8() + "\nuser=x\npid=999999\n";
    const struct { QByteArray text; uid_t owner; mode_t mode; int age; } planted[] = {
        {here + "boot=another\nns=" + ns, kOwner, 0664, 0},
        {here + "boot=" + boot + "\nns=pid:[1]", kOwner, 0664, 0},
        {"", kOwner, 0600, -3600},   // a copy killed while making it
        {"", kOwner, 0, 0},          // an empty folder
        {"host=x\n", kReader, 0644, 0},
        {"host=elsewhere\nuser=x\npid=1\n", kOwner, 0664, 86400},   // dated tomorrow
    };
    for (const auto& p : planted)
        for (const uid_t who : {kWriter, kReader}) {
            SCOPED_TRACE(p.text.toStdString() + " mode " + std::to_string(p.mode) + " as " + std::to_string(who));
            plant(p.text, p.owner, p.mode, p.age);
            Copy copy(who, who == kWriter ? kShared : who);
            const QString said = copy.ask(u"open"_s);
            if (p.text.startsWith(here)) {
                EXPECT_TRUE(said.startsWith(u"3045 "_s) && said.contains(u"上的x（进程 999999）"_s)) << said.toStdString();
            } else {
                EXPECT_EQ(said.toStdString(), "ok");
                EXPECT_EQ(copy.ask(u"close"_s), u"ok"_s);
            }
        }
    QDir().rmdir(claim), QFile::remove(claim);

    // A machine asleep past the interval while another takes the register over writes
    // nothing once awake: each write is refused naming the other, and the event log says so.
    QStringList rows{u"001"_s};
    {
        Copy a(kOwner, kShared), b(kWriter, kShared);
        EXPECT_EQ(says({{&a, "machine a,open,add 101"}, {&b, "machine b,timing 180 181"}}), u"ok|ok|ok|ok|ok"_s);
        a.signal(SIGSTOP);
        EXPECT_EQ(says({{&b, "open,add 102"}}), u"ok|ok"_s);
        a.signal(SIGCONT);
        EXPECT_EQ(a.ask(u"sleep 200"_s), u"ok"_s);
        for (int n = 103; n < 108; ++n) {
            const QString said = a.ask(u"add %1"_s.arg(n));
            EXPECT_TRUE(said.startsWith(u"3045 "_s) && said.contains(u"计算机“m-b”"_s) && said.contains(u"关闭数据库后再打开"_s))
                << said.toStdString();
        }
        EXPECT_TRUE(a.ask(u"events"_s).contains(u"计算机“m-b”"_s));
        EXPECT_EQ(says({{&a, "close"}, {&b, "add 108,close"}}), u"ok|ok|ok"_s);
        rows << u"101"_s << u"102"_s << u"108"_s;
    }
    // A copy holding a transaction while its window thread waits keeps its claim past the
    // interval: its own thread renews it.
    {
        Copy a(kOwner, kShared), b(kWriter, kShared);
        EXPECT_EQ(says({{&a, "machine a,timing 3 0,open,hold 201"}, {&b, "machine b,timing 3 0"}}), u"ok|ok|ok|ok|ok|ok"_s);
        const auto renewed = [&] { return QFileInfo(claim).lastModified().toMSecsSinceEpoch(); };
        const qint64 made = renewed();
        for (int i = 0; i < 600 && renewed() < made + 4000; ++i) ::usleep(100000);
        ASSERT_GE(renewed(), made + 4000);
        EXPECT_TRUE(b.ask(u"open"_s).startsWith(u"3045 "_s));
        EXPECT_EQ(says({{&a, "commit,close"}}), u"ok|ok"_s);
        rows << u"201"_s;
    }
    // Four machines opening at once a register whose claim is an hour old: one gets in.
    {
        std::vector<std::unique_ptr<Copy>> machines;
        for (int m = 0; m < 4; ++m) {
            machines.push_back(std::make_unique<Copy>(m % 2 ? kWriter : kOwner, kShared));
            EXPECT_EQ(machines.back()->ask(u"machine %1"_s.arg(m)), u"ok"_s);
        }
        for (int round = 0; round < 20; ++round) {
            plant("host=gone\nuser=x\npid=1\n", kOwner, 0664, -3600);
            for (auto& m : machines) m->send(u"open"_s);
            std::vector<Copy*> in;
            for (auto& m : machines) {
                const QString said = m->reply();
                if (said == u"ok"_s) in.push_back(m.get());
                else EXPECT_TRUE(said.startsWith(u"3045 "_s)) << said.toStdString();
            }
            ASSERT_EQ(in.size(), 1u) << "round " << round;
            rows << QString::number(400 + round);
            EXPECT_EQ(says({{in[0], ("add " + rows.last().toStdString() + ",close").c_str()}}), u"ok|ok"_s);
            EXPECT_FALSE(QFileInfo::exists(claim));
        }
    }
    // A copy that cannot read the register's access makes no claim and does not write.
    {
        Copy a(kOwner, kShared), b(kWriter, kShared);
        EXPECT_EQ(says({{&a, "open,add 501"}, {&b, "eio"}}), u"ok|ok|ok"_s);
        const QString said = b.ask(u"open"_s);
        EXPECT_TRUE(said.startsWith(u"3044 "_s) && said.contains(plat::errnoText(EIO))) << said.toStdString();
        EXPECT_EQ(says({{&a, "add 502,close"}, {&b, "open,add 503,close"}}), u"ok|ok|ok|ok|ok"_s);
        rows << u"501"_s << u"502"_s << u"503"_s;
    }
    EXPECT_FALSE(QFileInfo::exists(claim));
    EXPECT_EQ(inTheFileAlone().toStdString(), rows.join(u',').toStdString());
    dao::detail::setEngineLocksPrivate(false);
    plat::setFileSystemType(0);
    gDatabase = dao::Database();
}

} // namespace
