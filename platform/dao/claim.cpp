#include "platform/dao/claim.h"
#include "platform/dao/internal.h"
#include "platform/core/errtext.h"
#include "platform/core/eventlog.h"
#include "platform/core/sharedfile.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dao::detail {

namespace {

int g_staleSeconds = 180;
int g_clockAhead = 0;
std::atomic<qint64> g_leaseAhead{0};   // ms
const int kReaderGraceSeconds = 600;   // a reader judging by its own clock
// A copy taking a claim over holds "<claim>-taking" for a moment; one left longer by a copy
// that died meanwhile goes.
const int kTakingMs = 10000, kTakingWaitMs = 2, kAttempts = 3000;
const QString kLogSource = QStringLiteral("DAO");

struct Identity {
    QString host, boot, ns;
};

Identity& identity()
{
    static Identity id = [] {
        Identity i;
        i.host = QSysInfo::machineHostName();
        if (i.host.isEmpty()) i.host = QStringLiteral("localhost");
        QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (boot.open(QIODevice::ReadOnly)) i.boot = QString::fromLatin1(boot.readAll()).trimmed();
        char ns[64];
        const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns);
        if (n > 0) i.ns = QString::fromLatin1(ns, int(n));
        return i;
    }();
    return id;
}

// The tokens of the claims this process holds.
QSet<QByteArray>& heldHere()
{
    static QSet<QByteArray> held;
    return held;
}

qint64 msOf(const struct timespec& t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

// Counts the time the machine slept.
qint64 leaseNow()
{
    struct timespec t;
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    return msOf(t) + g_leaseAhead;
}

QByteArray randomToken()
{
    QRandomGenerator* r = QRandomGenerator::system();
    return QByteArray::number(r->generate64(), 16).rightJustified(16, '0') +
           QByteArray::number(r->generate64(), 16).rightJustified(16, '0');
}

// What lies at the claim's name.
struct Seen {
    enum Kind { Absent, Claim, NotClaim, Folder, Unknown } kind = Absent;
    int err = 0;             // why it could not be looked at (Unknown)
    bool readable = false;
    bool stranger = false;   // its owner may not read and write the register
    struct stat st {};
    QByteArray text;
    QString host, boot, ns, user, since;
    QByteArray token;
    qint64 pid = 0;

    // "计算机“h”上的用户 u（uid）（进程 p），自 t 起"
    QString who() const
    {
        const QDateTime t = QDateTime::fromString(since, Qt::ISODate);
        return QStringLiteral("计算机“%1”上的%2（进程 %3），自 %4 起")
            .arg(host, user.isEmpty() ? QStringLiteral("用户（未知）") : user)
            .arg(pid)
            .arg(t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("（未知时间）"));
    }
    // "用户 x（42）的空文件"
    QString what() const
    {
        const QString thing = kind == Folder ? QStringLiteral("文件夹")
                       : S_ISLNK(st.st_mode) ? plat::foreignText(plat::Foreign::Link)
                       : S_ISFIFO(st.st_mode) ? plat::foreignText(plat::Foreign::Fifo)
                       : !S_ISREG(st.st_mode) ? plat::foreignText(plat::Foreign::Device)
                       : !readable ? QStringLiteral("本用户不能读取的文件")
                       : text.isEmpty() ? QStringLiteral("空文件")
                                        : QStringLiteral("不是占用标记的文件");
        return plat::userText(st.st_uid) + QStringLiteral("的") + thing;
    }
    // What it is, to know it again after it was moved: never its inode, which a new file
    // may be given once this one is gone.
    QByteArray print() const
    {
        return QByteArray::number(int(kind)) + ' ' + QByteArray::number(msOf(st.st_mtim)) + ' ' +
               QByteArray::number(qint64(st.st_size)) + ' ' + text;
    }
};

// Looks at the name afresh (a new open: on NFS, the server's file). reg: the register's
// access, for whether its owner may write it.
Seen look(const QByteArray& path, const plat::FileAccess* reg)
{
    Seen s;
    if (::lstat(path.constData(), &s.st) != 0) {
        s.err = errno;
        s.kind = s.err == ENOENT ? Seen::Absent : Seen::Unknown;
        return s;
    }
    s.stranger = reg && !reg->mayReadWrite(s.st.st_uid);
    s.kind = S_ISDIR(s.st.st_mode) ? Seen::Folder : Seen::NotClaim;
    if (!S_ISREG(s.st.st_mode)) return s;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        s.err = errno;
        if (s.err == ENOENT) s.kind = Seen::Absent;
        else if (s.err != EACCES && s.err != EPERM) s.kind = Seen::Unknown;
        return s;
    }
    char buf[4096];
    const ssize_t n = ::fstat(fd, &s.st) == 0 ? ::read(fd, buf, sizeof buf) : -1;
    s.err = errno;
    ::close(fd);
    if (n < 0) {
        s.kind = Seen::Unknown;
        return s;
    }
    s.readable = true;
    s.text = QByteArray(buf, int(n));
    for (const QByteArray& line : s.text.split('\n')) {
        const int eq = line.indexOf('=');
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (eq < 0) continue;
        if (key == "host") s.host = value;
        else if (key == "boot") s.boot = value;
        else if (key == "ns") s.ns = value;
        else if (key == "user") s.user = value;
        else if (key == "pid") s.pid = value.toLongLong();
        else if (key == "since") s.since = value;
        else if (key == "token") s.token = line.mid(eq + 1);
    }
    if (!s.host.isEmpty()) s.kind = Seen::Claim;
    return s;
}

// The file server's present time, ms: that of a file just made beside the register; -1
// where none can be made.
qint64 serverNow(const QByteArray& scratch)
{
    const int fd = plat::openSharedFile(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return -1;
    struct stat st;
    qint64 now = -1;
    if (::write(fd, "t", 1) == 1 && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0) now = msOf(st.st_mtim);
    ::close(fd);
    ::unlink(scratch.constData());
    return now < 0 ? -1 : now + qint64(g_clockAhead) * 1000;
}

qint64 ownNow() { return QDateTime::currentMSecsSinceEpoch() + qint64(g_clockAhead) * 1000; }

// Whether the claim's copy is gone from this machine (the same boot, the same process
// namespace): why, or "". A claim from elsewhere is judged by its age alone.
QString goneHere(const Seen& seen)
{
    const Identity& id = identity();
    if (seen.kind != Seen::Claim || seen.host != id.host || seen.boot.isEmpty() || seen.boot != id.boot ||
        seen.ns != id.ns || seen.pid <= 0)
        return QString();
    const bool gone = seen.pid == ::getpid() ? !heldHere().contains(seen.token) : ::kill(pid_t(seen.pid), 0) != 0 && errno == ESRCH;
    return gone ? QStringLiteral("它的程序（进程 %1）已不在运行").arg(seen.pid) : QString();
}

// Why what lies at the name is stale by the time now (ms) with grace seconds, or "".
QString staleBy(const Seen& seen, qint64 now, int grace)
{
    const qint64 age = now - msOf(seen.st.st_mtim), limit = qint64(g_staleSeconds + grace) * 1000;
    if (age > limit) return QStringLiteral("它已有 %1 秒未更新，那台计算机上的程序可能已停止运行").arg(age / 1000);
    if (-age > limit)   // no copy's renewal is dated that way
        return QStringLiteral("它的修改时间比文件服务器的时钟晚 %1 秒，不是正在运行的程序更新的").arg(-age / 1000);
    return QString();
}

QString inUseText(const QString& registerPath, const QString& who)
{
    return QStringLiteral("数据库“%1”在网络文件夹中，正被其他程序（可能在其他计算机上）使用，暂时不能打开。%2"
                          "网络文件夹中的数据库一次只能由一个程序打开：不同计算机上的程序不能协调"
                          "对它的写入，同时写入会损坏它。请等那个程序关闭后再打开。")
        .arg(registerPath, who.isEmpty() ? QString() : QStringLiteral("使用它的是%1。").arg(who));
}

// A live claim, or something fresh that is none: 3045 naming its owner and what to do.
[[noreturn]] void refuseLive(const QString& registerPath, const QByteArray& path, const Seen& seen, qint64 now)
{
    if (seen.kind == Seen::Claim) raise(err::InUse, inUseText(registerPath, seen.who()));
    const qint64 left = std::max<qint64>(1, (msOf(seen.st.st_mtim) + qint64(g_staleSeconds) * 1000 - now) / 1000);
    raise(err::InUse, QStringLiteral("数据库“%1”旁边的占用标记名“%2”处是%3，不是可读的占用标记，它刚被改动过，可能是其他程序"
                                     "正在建立的占用标记，因此暂时不打开数据库。请约 %4 秒后再打开；若确认没有其他程序在用"
                                     "数据库，%5后再打开。")
                          .arg(registerPath, QFile::decodeName(path), seen.what())
                          .arg(left)
                          .arg(plat::removalAdvice(QFile::decodeName(path))));
}

} // namespace

QString claimPath(const QString& databasePath) { return QFileInfo(databasePath).absoluteFilePath() + QStringLiteral("-claim"); }

void setClaimTiming(int staleSeconds, int clockAheadSeconds)
{
    g_staleSeconds = staleSeconds;
    g_clockAhead = clockAheadSeconds;
}

void setClaimIdentity(const QString& host, const QString& bootId, const QString& pidSpace)
{
    identity() = Identity{host, bootId, pidSpace};
}

void advanceLeaseClock(int seconds) { g_leaseAhead += qint64(seconds) * 1000; }

QString networkInUseText(const QString& registerPath) { return inUseText(registerPath, QString()); }

void Claim::refuseIfClaimed(const QString& registerPath)
{
    const QByteArray path = QFile::encodeName(claimPath(registerPath));
    plat::FileAccess reg;
    const bool known = reg.read(QFile::encodeName(registerPath).constData());
    const Seen seen = look(path, known ? &reg : nullptr);
    // a file whose owner may not write the register, or a folder, is no copy's claim
    if (seen.kind == Seen::Absent || seen.kind == Seen::Folder || seen.stranger) return;
    if (seen.kind == Seen::Unknown) raise(err::CannotOpen, plat::sharedFileError(QFile::decodeName(path), seen.err));
    if (!goneHere(seen).isEmpty()) return;
    // the file server's clock where this user may make a file there; its own, with grace, where not
    qint64 now = serverNow(path + '-' + randomToken() + "-time");
    const int grace = now < 0 ? kReaderGraceSeconds : 0;
    if (now < 0) now = ownNow();
    if (staleBy(seen, now, grace).isEmpty()) refuseLive(registerPath, path, seen, now);
}

Claim::Claim(const QString& registerPath)
    : m_register(registerPath), m_path(QFile::encodeName(claimPath(registerPath))), m_token(randomToken())
{
    const QString name = QFile::decodeName(m_path);
    const auto cannot = [&](int err) {
        const QString folder = err == EACCES || err == EPERM || err == EROFS
                                   ? QStringLiteral("请文件夹的所有者或管理员让能写入数据库的用户都能在这个文件夹中建立文件。")
                                   : QString();
        return QStringLiteral("不能在数据库“%1”旁边建立占用标记“%2”（%3），不能确认只有本程序写入数据库，因此不打开数据库。%4")
            .arg(registerPath, name, plat::errnoText(err), folder);
    };
    plat::FileAccess reg;
    if (!reg.read(QFile::encodeName(registerPath).constData())) {
        const int err = errno;
        raise(err::CannotOpen, QStringLiteral("不能读取数据库“%1”的访问权限（%2），因此不能在它旁边建立占用标记，不能确认只有"
                                              "本程序写入数据库，所以不打开数据库。请检查磁盘或网络连接后再打开。")
                                   .arg(registerPath, plat::errnoText(err)));
    }
    const Identity& id = identity();
    m_text = QStringLiteral("host=%1\nboot=%2\nns=%3\npid=%4\nuser=%5\nsince=%6\ntoken=")
                 .arg(id.host, id.boot, id.ns)
                 .arg(qint64(::getpid()))
                 .arg(plat::userText(::geteuid()), QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                 .toUtf8() +
             m_token + '\n';
    // written whole, with the register's access, under this copy's own name
    m_own = m_path + '-' + m_token;
    const QByteArray moved = m_own + "-old", scratch = m_own + "-time", taking = m_path + "-taking";
    m_fd = plat::openSharedFile(m_own.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (m_fd < 0) raise(err::CannotOpen, cannot(errno));
    const auto giveUp = [&] {
        ::close(m_fd);
        ::unlink(m_own.constData());
    };
    // a claim other users cannot read would be judged by its date alone
    if (!plat::takeRegisterAccess(m_fd, reg)) {
        const int err = errno;
        giveUp();
        raise(err::CannotOpen, cannot(err));
    }
    const ssize_t written = ::pwrite(m_fd, m_text.constData(), size_t(m_text.size()), 0);
    if (written != ssize_t(m_text.size()) || ::fdatasync(m_fd) != 0) {
        const int err = written >= 0 && written < ssize_t(m_text.size()) ? ENOSPC : errno;
        giveUp();
        raise(err::CannotOpen, cannot(err));
    }
    bool held = false;
    for (int attempt = 0; attempt < kAttempts && !held; ++attempt) {
        const qint64 at = leaseNow();
        if (::link(m_own.constData(), m_path.constData()) == 0) {
            // read back: a copy taking a stale claim over may have moved this one meanwhile
            held = look(m_path, nullptr).token == m_token;
            m_confirmed = at;
            continue;
        }
        if (errno != EEXIST) {
            const int err = errno;
            giveUp();
            raise(err::CannotOpen, cannot(err));
        }
        const Seen seen = look(m_path, &reg);
        if (seen.kind == Seen::Absent) continue;
        if (seen.kind == Seen::Claim && seen.token == m_token) {   // put back by a copy that moved it
            held = true;
            m_confirmed = at;
            continue;
        }
        if (seen.kind == Seen::Folder) {
            if (plat::removeForeignName(m_path.constData(), plat::EmptyFolders)) continue;
            giveUp();
            raise(err::CannotOpen, QStringLiteral("数据库“%1”旁边的占用标记名“%2”处是%3，它不是空的或本用户不能删除它，"
                                                  "因此不打开数据库。%4后再打开。")
                                       .arg(registerPath, name, seen.what(), plat::removalAdvice(name)));
        }
        if (seen.kind == Seen::Unknown) {
            giveUp();
            raise(err::CannotOpen, plat::sharedFileError(name, seen.err));
        }
        QString why = seen.stranger ? QStringLiteral("它的所有者无权读写数据库") : goneHere(seen);
        qint64 now = serverNow(scratch);
        if (now < 0) now = ownNow();
        if (why.isEmpty()) why = staleBy(seen, now, 0);
        if (why.isEmpty()) {
            giveUp();
            refuseLive(registerPath, m_path, seen, now);
        }
        // One copy at a time takes over: one moving what another just put there would let a
        // third in while it puts that back.
        const int lock = plat::openSharedFile(taking.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (lock < 0) {
            const int err = errno;
            struct stat st;
            const bool stuck = err == EEXIST && ::lstat(taking.constData(), &st) == 0 && now - msOf(st.st_mtim) > kTakingMs;
            if ((err != EEXIST && err != ENOENT) || (stuck && ::unlink(taking.constData()) != 0)) {
                giveUp();
                raise(err::CannotOpen, QStringLiteral("数据库“%1”旁边的“%2”是其他程序接管占用标记时留下的（%3），本用户不能删除它，"
                                                      "因此不打开数据库。%4后再打开。")
                                           .arg(registerPath, QFile::decodeName(taking), plat::errnoText(stuck ? errno : err),
                                                plat::removalAdvice(QFile::decodeName(taking))));
            }
            ::usleep(kTakingWaitMs * 1000);
            continue;
        }
        ::close(lock);
        const struct Release {
            const QByteArray& path;
            ~Release() { ::unlink(path.constData()); }
        } release{taking};
        // Taken away under a name of this copy's own, and known again by what it holds:
        // one another copy put there meanwhile goes back, replacing nothing.
        if (look(m_path, &reg).print() != seen.print()) continue;
        if (::rename(m_path.constData(), moved.constData()) != 0) {
            const int err = errno;
            if (err == ENOENT) continue;
            giveUp();
            raise(err::CannotOpen, QStringLiteral("数据库“%1”旁边的占用标记名“%2”处是%3，它已失效（%4），但本用户不能移走它（%5），"
                                                  "因此不打开数据库。%6后再打开。")
                                       .arg(registerPath, name, seen.kind == Seen::Claim ? seen.who() : seen.what(), why,
                                            plat::errnoText(err), plat::removalAdvice(name)));
        }
        if (look(moved, &reg).print() != seen.print()) {
            ::link(moved.constData(), m_path.constData());   // where it fails, its copy finds its claim gone
            ::unlink(moved.constData());
            continue;
        }
        ::unlink(moved.constData());
        if (seen.kind == Seen::Claim && !seen.stranger)
            plat::LogEvent(kLogSource, QStringLiteral("数据库“%1”的占用标记（%2）已失效：%3。计算机“%4”上的本程序已接管该数据库。")
                                           .arg(registerPath, seen.who(), why, id.host));
    }
    ::unlink(m_own.constData());
    if (!held) {
        ::close(m_fd);
        raise(err::InUse, inUseText(registerPath, QString()));
    }
    heldHere().insert(m_token);
    m_renewer = std::thread([this] { renewing(); });
}

Claim::~Claim()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_renewer.joinable()) m_renewer.join();
    // while the lease is current no other copy judges the claim stale: it is still this one
    QString why;
    const bool ours = mayWrite(&why);
    heldHere().remove(m_token);
    ::close(m_fd);   // first: an NFS client keeps a file removed while open under another name
    if (ours) ::unlink(m_path.constData());
}

bool Claim::mayWrite(QString* why)
{
    const qint64 half = qint64(g_staleSeconds) * 500;
    if (!m_lost && leaseNow() - m_confirmed < half) return true;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_lost && leaseNow() - m_confirmed < half) return true;
    return renew(why);
}

bool Claim::renew(QString* why)
{
    if (m_lost) {
        *why = m_lostText;
        return false;
    }
    // written, not touched: the file server dates a write by its own clock
    const qint64 at = leaseNow();
    const ssize_t written = ::pwrite(m_fd, m_text.constData(), size_t(m_text.size()), 0);
    const int err = written < 0 || ::fdatasync(m_fd) != 0 ? errno : written < m_text.size() ? ENOSPC : 0;
    const Seen seen = look(m_path, nullptr);
    if (seen.kind == Seen::Unknown || (err && seen.token == m_token)) {
        *why = QStringLiteral("数据库“%1”在网络文件夹中，本程序未能更新它旁边的占用标记“%2”（%3），不能确认仍只有本程序写入它，"
                              "因此这次更改未保存。请检查磁盘或网络连接；若仍不能保存，请关闭数据库后再打开。")
                   .arg(m_register, QFile::decodeName(m_path), plat::errnoText(err ? err : seen.err));
        return false;
    }
    if (seen.kind == Seen::Claim && seen.token == m_token) {
        m_confirmed = at;
        return true;
    }
    m_lost = true;
    const QString now = seen.kind == Seen::Claim ? QStringLiteral("现在使用它的是%1").arg(seen.who())
                        : seen.kind == Seen::Absent ? QStringLiteral("它旁边的占用标记已被删除")
                                                    : QStringLiteral("占用标记名处现在是%1").arg(seen.what());
    m_lostText = QStringLiteral("数据库“%1”在网络文件夹中，本程序对它的占用已失效（本程序可能曾长时间停止运行，或与文件服务器"
                                "断开过），%2。为免两个程序同时写入损坏数据库，本程序不再写入它，这次更改未保存。"
                                "请关闭数据库后再打开。")
                     .arg(m_register, now);
    plat::LogEvent(kLogSource, m_lostText);
    *why = m_lostText;
    return false;
}

void Claim::renewing()
{
    const auto period = std::chrono::milliseconds(std::max(1, g_staleSeconds) * 1000 / 6);
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_wake.wait_for(lock, period, [this] { return m_stopping; })) {
        QString why;
        renew(&why);
        if (m_lost) break;
    }
}

} // namespace dao::detail
