#include "platform/dao/claim.h"
#include "platform/dao/internal.h"
#include "platform/core/eventlog.h"
#include "platform/core/sharedfile.h"
#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dao::detail {

namespace {

int g_staleSeconds = 180;
int g_clockAhead = 0;
const QString kLogSource = QStringLiteral("DAO");

QSet<QByteArray>& heldHere()
{
    static QSet<QByteArray> held;
    return held;
}

QString hostName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

qint64 steadyMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// A claim found beside the register.
struct Seen {
    plat::FileAccess access;
    struct stat st {};
    QString host, user, since;
    qint64 pid = 0;

    // "计算机“h”上的用户 u（uid）（进程 p），自 t 起"
    QString who() const
    {
        const QDateTime t = QDateTime::fromString(since, Qt::ISODate);
        return QStringLiteral("计算机“%1”上的%2（进程 %3），自 %4 起")
            .arg(host.isEmpty() ? QStringLiteral("（未知）") : host, user.isEmpty() ? QStringLiteral("用户（未知）") : user)
            .arg(pid)
            .arg(t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("（未知时间）"));
    }
};

// The claim at path: 0, or the errno of opening it (ELOOP, ENXIO: no claim file lies there).
int readClaim(const QByteArray& path, Seen* out)
{
    const int fd = plat::openSharedFile(path.constData(), O_RDONLY);
    if (fd < 0) return errno;
    char buf[1024];
    const ssize_t n = out->access.read(fd) ? ::read(fd, buf, sizeof buf) : -1;
    out->st = out->access.st();
    ::close(fd);
    for (const QString& line : QString::fromUtf8(buf, int(std::max<ssize_t>(n, 0))).split(u'\n')) {
        const QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        if (key == u"host") out->host = value;
        else if (key == u"user") out->user = value;
        else if (key == u"pid") out->pid = value.toLongLong();
        else if (key == u"since") out->since = value;
    }
    return 0;
}

// The file server's present time: that of a file just made beside the register (this
// machine's clock where none can be made).
qint64 serverNow(const QByteArray& scratch)
{
    qint64 now = QDateTime::currentSecsSinceEpoch();
    ::unlink(scratch.constData());
    const int fd = plat::openSharedFile(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    struct stat st;
    if (fd >= 0) {
        if (::write(fd, "t", 1) == 1 && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0) now = st.st_mtime;
        ::close(fd);
        ::unlink(scratch.constData());
    }
    return now + g_clockAhead;
}

QString inUseText(const QString& registerPath, const QString& who)
{
    return QStringLiteral("数据库“%1”在网络文件夹中，正被其他程序（可能在其他计算机上）使用，暂时不能打开。%2"
                          "网络文件夹中的数据库一次只能由一个程序打开：不同计算机上的程序不能协调"
                          "对它的写入，同时写入会损坏它。请等那个程序关闭后再打开。")
        .arg(registerPath, who.isEmpty() ? QString() : QStringLiteral("使用它的是%1。").arg(who));
}

// Whether the claim's copy is gone from this machine: why, or "".
QString goneHere(const Seen& seen, const QByteArray& path)
{
    if (seen.host != hostName() || seen.pid <= 0) return QString();
    const bool gone = seen.pid == ::getpid() ? !heldHere().contains(path) : ::kill(pid_t(seen.pid), 0) != 0 && errno == ESRCH;
    return gone ? QStringLiteral("它的程序（进程 %1）已不在运行").arg(seen.pid) : QString();
}

// Why the claim is not live, or "" for a live one; scratch: a name of this copy's own to
// learn the file server's time with ("" reads this machine's clock).
QString notLive(const Seen& seen, const QByteArray& path, const QByteArray& scratch)
{
    const QString gone = goneHere(seen, path);
    if (!gone.isEmpty()) return gone;
    const qint64 age = (scratch.isEmpty() ? QDateTime::currentSecsSinceEpoch() + g_clockAhead : serverNow(scratch)) -
                       qint64(seen.st.st_mtime);
    return age > g_staleSeconds ? QStringLiteral("它已有 %1 秒未更新，那台计算机上的程序可能已停止运行").arg(age) : QString();
}

[[noreturn]] void refuseForeign(const QByteArray& path, int err)
{
    raise(err::CannotOpen, plat::sharedFileError(QFile::decodeName(path), err));
}

} // namespace

QString claimPath(const QString& databasePath) { return QFileInfo(databasePath).absoluteFilePath() + QStringLiteral("-claim"); }

void setClaimTiming(int staleSeconds, int clockAheadSeconds)
{
    g_staleSeconds = staleSeconds;
    g_clockAhead = clockAheadSeconds;
}

QString networkInUseText(const QString& registerPath) { return inUseText(registerPath, QString()); }

void Claim::refuseIfClaimed(const QString& registerPath)
{
    const QByteArray path = QFile::encodeName(claimPath(registerPath));
    Seen seen;
    const int err = readClaim(path, &seen);
    if (err == ENOENT) return;
    if (err) refuseForeign(path, err);
    if (notLive(seen, path, QByteArray()).isEmpty()) raise(err::InUse, inUseText(registerPath, seen.who()));
}

Claim::Claim(const QString& registerPath)
    : m_register(registerPath), m_path(QFile::encodeName(claimPath(registerPath)))
{
    plat::FileAccess reg;
    if (!reg.read(QFile::encodeName(registerPath).constData())) return;
    const QString host = hostName();
    // this copy's own name beside the claim: the file server's time, a claim taken away
    const QByteArray own = m_path + '-' + QFile::encodeName(QString(host).replace(u'/', u'_')) + '-' +
                           QByteArray::number(qint64(::getpid()));
    m_text = QStringLiteral("host=%1\nuser=%2\npid=%3\nsince=%4\n")
                 .arg(host, plat::userText(::geteuid()))
                 .arg(qint64(::getpid()))
                 .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                 .toUtf8();
    bool cleared = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = plat::openSharedFile(m_path.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            plat::takeRegisterAccess(fd, reg);
            m_fd = fd;
            heldHere().insert(m_path);
            rewrite();
            if (QAbstractEventDispatcher::instance()) {
                m_timer = std::make_unique<QTimer>();
                QObject::connect(m_timer.get(), &QTimer::timeout, [this] { rewrite(); });
                m_timer->start(std::max(1, g_staleSeconds / 6) * 1000);
            }
            return;
        }
        if (errno == EACCES || errno == EPERM || errno == EROFS) return;   // no file can be made here
        if (errno != EEXIST) refuseForeign(m_path, errno);
        Seen seen;
        const int err = readClaim(m_path, &seen);
        if (err == ENOENT) continue;   // removed meanwhile
        if (err) {
            // no claim lies there (a link, a FIFO ...): cleared once where the folder allows
            if (cleared || !plat::removeForeignName(m_path.constData(), plat::SecondNames)) refuseForeign(m_path, err);
            cleared = true;
            continue;
        }
        // a file whose owner may not use the register is no copy's claim
        const bool stranger = plat::besideRegister(seen.access, reg) == plat::Beside::Stranger;
        const QString why = stranger ? QStringLiteral("它的所有者无权读写数据库") : notLive(seen, m_path, own);
        if (why.isEmpty()) raise(err::InUse, inUseText(registerPath, seen.who()));
        // Taken away under a name of this copy's own: only the claim judged, never one a
        // copy elsewhere made in its place meanwhile (that one goes back).
        if (::rename(m_path.constData(), own.constData()) != 0) {
            if (errno == ENOENT) continue;
            raise(err::CannotOpen, QStringLiteral("数据库“%1”旁边的占用标记“%2”已失效（%3），但本用户不能删除它，因此不打开数据库。%4。")
                                       .arg(registerPath, QFile::decodeName(m_path), why, plat::removalAdvice(QFile::decodeName(m_path))));
        }
        struct stat moved;
        if (::lstat(own.constData(), &moved) != 0 || moved.st_ino != seen.st.st_ino || moved.st_dev != seen.st.st_dev) {
            ::rename(own.constData(), m_path.constData());
            continue;
        }
        ::unlink(own.constData());
        if (!stranger)
            plat::LogEvent(kLogSource, QStringLiteral("数据库“%1”的占用标记（%2）已失效：%3。计算机“%4”上的本程序已接管该数据库。")
                                           .arg(registerPath, seen.who(), why, host));
    }
    raise(err::InUse, inUseText(registerPath, QString()));
}

Claim::~Claim()
{
    if (m_fd < 0) return;
    m_timer.reset();
    heldHere().remove(m_path);
    // closed first: an NFS client keeps a file removed while open under another name
    const bool ours = plat::isFileAt(m_fd, AT_FDCWD, m_path.constData());
    ::close(m_fd);
    if (ours) ::unlink(m_path.constData());
}

void Claim::keepFresh()
{
    if (m_fd >= 0 && steadyMs() - m_rewritten >= std::max(1, g_staleSeconds / 6) * 1000) rewrite();
}

void Claim::rewrite()
{
    // written, not touched: the file server dates a write by its own clock
    m_rewritten = steadyMs();
    if (::pwrite(m_fd, m_text.constData(), size_t(m_text.size()), 0) == ssize_t(m_text.size())) ::fdatasync(m_fd);
    if (plat::isFileAt(m_fd, AT_FDCWD, m_path.constData())) return;
    plat::LogEvent(kLogSource, QStringLiteral("数据库“%1”的占用标记已被其他程序接管（本程序可能曾长时间停止运行），"
                                              "两个程序同时写入会损坏数据库。请关闭本程序。")
                                   .arg(m_register));
    if (m_timer) m_timer->stop();
    heldHere().remove(m_path);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace dao::detail
